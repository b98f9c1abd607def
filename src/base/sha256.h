#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tandor {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 (FIPS 180-4), fed in pieces of any size.
class Sha256 {
 public:
  Sha256();
  void Update(std::string_view bytes);
  Sha256Digest Finish();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pending_size_ = 0;
  std::uint64_t total_ = 0;
};

// The digest of a whole file and its size; nullopt when it cannot be read.
// Others may hold the file open for reading or writing meanwhile.
struct FileDigest {
  std::uint64_t size = 0;
  Sha256Digest sha256{};
  bool operator==(const FileDigest&) const = default;
};
std::optional<FileDigest> DigestOfFile(const std::string& path);
// The digest of the first size bytes of a file; nullopt when it is shorter
// or cannot be read.
std::optional<Sha256Digest> DigestOfFileStart(const std::string& path, std::uint64_t size);

}  // namespace tandor
