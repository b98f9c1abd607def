/*
 * Compares digests with published values, for text handed over in pieces and for a file on disk. A
 * Sha256 object takes its input through Update in order and gives the digest with one Finish at
 * the end, so each run here uses a new object.
 */
#include "sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "scratch_dir.h"

namespace tandor {
namespace {

std::string Hex(const Sha256Digest& d) {
  std::string out;
  // Two hex digits and the zero that snprintf puts behind them.
  char byte[3];
  for (auto b : d) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    out += byte;
  }
  return out;
}

// FIPS 180-4 examples, fed whole and in awkward pieces across block ends.
TEST(Sha256, KnownDigestsInAnyPieces) {
  struct Case {
    std::string text;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // Sizes 1 and 7 leave a 64-byte block partly filled between calls, and 7 also crosses its end:
    // ten pieces make 70 bytes. 64 meets the end exactly, and 1 << 20 takes even the million
    // letters in one call.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1} << 20}) {
      Sha256 sha;
      // The empty text never enters this loop, so Finish must work without any Update.
      for (std::size_t i = 0; i < c.text.size(); i += piece)
        sha.Update(std::string_view(c.text).substr(i, piece));
      EXPECT_EQ(Hex(sha.Finish()), c.hex) << c.text.size() << " bytes in pieces of " << piece;
    }
  }
}

TEST(Sha256, DigestOfAFileHoldsItsSize) {
  test::ScratchDir dir;
  test::WriteBytes("data.txt", "abc");
  const auto digest = DigestOfFile("data.txt");
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest->size, 3u);
  EXPECT_EQ(Hex(digest->sha256), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_FALSE(DigestOfFile("missing.txt"));
}

}  // namespace
}  // namespace tandor
