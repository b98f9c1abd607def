#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "delivery_journal.h"
#include "sha256.h"

namespace tandor {

// What a file downloaded from a terminal is to the journal.
struct RepeatCheck {
  enum class Kind {
    kNew,      // a new delivery
    kSame,     // the bytes of a delivery whose delete is not confirmed: that delivery
    kExtends,  // begins with exactly those bytes: only what follows is new
  };
  Kind kind = Kind::kNew;
  std::uint64_t number = 0;  // the earlier delivery
  // Undeleted deliveries of this terminal and path whose bytes the terminal no
  // longer holds: gone from it.
  std::vector<std::uint64_t> gone;
};

// The file at remote on terminal, downloaded to backup with digest, against
// the deliveries still undeleted. Its own terminal's delivery comes first;
// one of another terminal (the same terminal back at another USB index)
// counts unless taken already in this poll (then two terminals hold the same
// bytes and both are deliveries).
RepeatCheck CheckRepeat(const DeliveryJournal& journal, const std::string& remote, std::wstring_view terminal,
                        const FileDigest& digest, const std::string& backup,
                        const std::function<bool(std::uint64_t)>& taken_in_this_poll);

}  // namespace tandor
