/*
 * Computes SHA-256 digests of byte sequences and of files read in chunks. Update cuts its input
 * into 64-byte blocks, keeps an unfinished rest in pending_ for the next call and gives full
 * blocks to Block, which mixes them into state_. Finish pads through the same Update and writes
 * out the state, so it comes last. The two file functions feed this from a shared read handle and
 * return nullopt when the file cannot be opened or a read fails.
 */
#include "sha256.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "exclusive_file.h"

namespace tandor {
namespace {

// SHA-256's fixed constants, entry i for round i. A changed digit would still give digests, but
// none that another implementation agrees with.
constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31, since a shift by 32 is undefined for a 32-bit value.
constexpr std::uint32_t Rotr(std::uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

// A multiple of 64, so full chunks go to Block straight from the read buffer.
constexpr std::size_t kFileChunk = std::size_t{1} << 16;

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {
}

void Sha256::Block(const std::uint8_t* block) {
  std::array<std::uint32_t, 64> w{};
  for (int i = 0; i < 16; ++i) {
    // Words are read with the highest byte first on any machine: 61 62 63 80 becomes 0x61626380.
    w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
           std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
  }
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  // A copy, not a reference: state_ must keep its old values until they are added at the end.
  auto [a, b, c, d, e, f, g, h] = state_;
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t t1 =
        h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The order matters: going from h down, each variable takes its neighbour's value before that
    // is overwritten.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  const std::array<std::uint32_t, 8> add{a, b, c, d, e, f, g, h};
  for (int i = 0; i < 8; ++i) state_[i] += add[i];
}

void Sha256::Update(std::string_view bytes) {
  total_ += bytes.size();
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t n = bytes.size();
  if (pending_size_ > 0) {
    // With 60 bytes pending and 10 arriving, 4 complete the block and the other 6 become the new
    // rest.
    const std::size_t take = std::min(n, pending_.size() - pending_size_);
    std::memcpy(pending_.data() + pending_size_, p, take);
    pending_size_ += take;
    p += take;
    n -= take;
    // Still short of a block, so the whole input has been taken in and nothing is left to handle.
    if (pending_size_ < pending_.size()) return;
    Block(pending_.data());
    pending_size_ = 0;
  }
  for (; n >= 64; p += 64, n -= 64) Block(p);
  if (n > 0) std::memcpy(pending_.data(), p, n);
  pending_size_ = n;
}

Sha256Digest Sha256::Finish() {
  // Taken before the padding, because Update adds the padding bytes to total_ as well.
  const std::uint64_t bits = total_ * 8;
  const char one = static_cast<char>(0x80);
  Update(std::string_view(&one, 1));
  const char zero[64] = {};
  // Zeros up to 8 bytes before a block's end, leaving room for the length. A 3-byte message has 4
  // pending and gets 52; a 60-byte one has 61 pending, so 59 zeros run on into a second block.
  Update(std::string_view(zero, (pending_size_ <= 56 ? 56 : 120) - pending_size_));
  char length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<char>(bits >> (56 - 8 * i));
  Update(std::string_view(length, sizeof length));
  Sha256Digest digest{};
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
  }
  return digest;
}

std::optional<FileDigest> DigestOfFile(const std::string& path) {
  // Shared, so that a virus scanner looking at a fresh file does not make it unreadable.
  auto file = fs::ExclusiveInputFile::Open(path, fs::InputSharing::kReadWrite);
  if (!file) return std::nullopt;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kFileChunk);
  Sha256 sha;
  FileDigest digest;
  for (;;) {
    const auto got = file->Read(buffer.get(), kFileChunk);
    if (!got) return std::nullopt;
    if (*got == 0) break;
    sha.Update(std::string_view(buffer.get(), *got));
    // Counted from the bytes hashed, so size and digest describe the same content even if the file
    // grows meanwhile.
    digest.size += *got;
  }
  digest.sha256 = sha.Finish();
  return digest;
}

// Covers exactly size bytes: a shorter file gives nullopt, and size 0 the digest of no bytes. For
// 100000 bytes the requests start at 65536 and never go beyond what is left.
std::optional<Sha256Digest> DigestOfFileStart(const std::string& path, std::uint64_t size) {
  auto file = fs::ExclusiveInputFile::Open(path, fs::InputSharing::kReadWrite);
  if (!file) return std::nullopt;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kFileChunk);
  Sha256 sha;
  for (std::uint64_t left = size; left > 0;) {
    const auto got =
        file->Read(buffer.get(), static_cast<std::size_t>(std::min<std::uint64_t>(left, kFileChunk)));
    if (!got || *got == 0) return std::nullopt;
    sha.Update(std::string_view(buffer.get(), *got));
    left -= *got;
  }
  return sha.Finish();
}

}  // namespace tandor
