#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "sha256.h"

namespace tandor {

// Deliveries whose delete on the terminal failed: while the program runs, the
// same bytes downloaded again from the same terminal path are known as
// delivered already. Small and bounded; the oldest entry goes first.
class UndeletedDeliveries {
 public:
  bool Contains(const std::string& remote_path, const FileDigest& digest) const;
  void Remember(const std::string& remote_path, const FileDigest& digest);
  void Forget(const std::string& remote_path, const FileDigest& digest);
  std::size_t size() const { return entries_.size(); }

  static constexpr std::size_t kMaxEntries = 64;

 private:
  struct Entry {
    std::string remote_path;
    FileDigest digest;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> entries_;
};

}  // namespace tandor
