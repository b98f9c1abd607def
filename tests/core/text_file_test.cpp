/*
 * Checks how text is cut into lines, whole by LineReader and piecewise by LineBlocks, and how
 * LoadTextFile keeps a file in one buffer. CR LF, a lone CR and a lone LF each end a line, and a
 * zero byte ends the text. The block tests take LineReader's answer for the whole text as the
 * expected one, so they are only as good as the tables for LineReader that come first.
 */
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "scratch_dir.h"

namespace tandor {
namespace {

using test::ScratchDir;
using test::WriteBytes;

std::vector<std::string> ReadAllLines(std::string_view text) {
  std::vector<std::string> lines;
  LineReader r(text);
  for (std::string_view line; r.Next(line);) lines.emplace_back(line);
  return lines;
}

TEST(LineReader, EndsLinesAtCrLfLoneCrAndLoneLf) {
  struct Case {
    std::string_view text;
    std::vector<std::string> lines;
  };
  // LF CR is two breaks with an empty line between them, and a break at the end opens no further
  // line. Text before a zero byte still counts as a line unless it is empty. Rows with a zero byte
  // give their length, since a plain literal would be cut there.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\r\nb\r", {"a", "", "b"}},
      {"a\n\r", {"a", ""}},
      {"\r\n\r\nx", {"", "", "x"}},
      {"no break at all", {"no break at all"}},
      {std::string_view("a\0b", 3), {"a"}},
      {std::string_view("\0abc", 4), {}},
      {std::string_view("a\r\0\nb", 5), {"a"}},
      {std::string_view("a\r\n\0\r\n", 6), {"a"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadAllLines(c.text), c.lines) << "text: " << ::testing::PrintToString(c.text);
}

// The search looks at several bytes at once: put every kind of break at every
// offset and compare with a byte-by-byte reading.
TEST(LineReader, FindsBreaksAtAnyOffsetInLongText) {
  const std::string_view breaks[] = {"\r\n", "\r", "\n", "\n\r", std::string_view("\0", 1)};
  for (const auto brk : breaks) {
    for (std::size_t a = 0; a < 70; a += (a < 20 ? 1 : 7)) {
      for (std::size_t b = 0; b < 140; b += (b < 20 ? 1 : 3)) {
        const std::string first(a, 'x');
        const std::string second(b, static_cast<char>(0xAA));  // high bit set, as in umlauts
        const std::string text = first + std::string(brk) + second + "\r\n" + first;
        std::vector<std::string> expected;
        // A zero byte hides everything behind it, so only the first part can remain, and with a =
        // 0 there is no line at all.
        if (brk[0] == '\0') {
          if (!first.empty()) expected = {first};
        } else {
          expected = {first};
          if (brk == "\n\r") expected.push_back("");
          expected.push_back(second);
          // The last part has no break behind it. When it is empty, the text ends with the CR LF
          // and gives no extra line.
          if (!first.empty()) expected.push_back(first);
        }
        EXPECT_EQ(ReadAllLines(text), expected)
            << "break " << ::testing::PrintToString(brk) << " a=" << a << " b=" << b;
      }
    }
  }
}

// The lines of a text handed out in blocks, read as the conversion reads them:
// every block with its own LineReader, stopping at a zero byte.
std::vector<std::string> ReadLinesInBlocks(std::string_view text, std::size_t chunk,
                                           std::size_t most_per_read) {
  std::size_t pos = 0;
  LineBlocks blocks(
      [&](char* buffer, std::size_t size) -> std::optional<std::size_t> {
        // At the end of the text this becomes 0, which means finished; a failed read is nullopt
        // instead.
        const std::size_t n = std::min({size, most_per_read, text.size() - pos});
        std::copy_n(text.data() + pos, n, buffer);
        pos += n;
        return n;
      },
      chunk);
  std::vector<std::string> lines;
  for (std::string_view block; blocks.Next(block);) {
    LineReader r(block);
    for (std::string_view line; r.Next(line);) lines.emplace_back(line);
    // The zero byte ends the whole text, not just this block. Without this stop, lines from later
    // blocks would be added.
    if (r.stopped_at_zero()) break;
  }
  EXPECT_FALSE(blocks.failed());
  return lines;
}

// Every text of up to seven bytes from letters and the three break bytes, in
// chunks of every small size and with short reads: CR and LF of one break in
// different chunks, LF CR across a boundary, a zero byte in a later chunk,
// lines longer than a chunk.
TEST(LineBlocks, GiveTheLinesOfTheWholeTextForEveryChunkSize) {
  constexpr char kBytes[] = {'a', '\r', '\n', '\0'};
  for (std::size_t length = 0; length <= 7; ++length) {
    std::size_t count = 1;
    // Four possible bytes at each place give 4^length texts, up to 16384 for length 7.
    for (std::size_t i = 0; i < length; ++i) count *= 4;
    for (std::size_t code = 0; code < count; ++code) {
      std::string text;
      // Reads code as a number in base 4, lowest digit first: code 6 at length 2 gives digits 2
      // and 1, which is LF CR.
      for (std::size_t c = code, i = 0; i < length; ++i, c /= 4) text.push_back(kBytes[c % 4]);
      const auto whole = ReadAllLines(text);
      for (const std::size_t chunk : {1, 2, 3, 5, 8}) {
        // One byte per read makes every read short; 64 is more than any chunk here, so the chunk
        // size sets the bound.
        for (const std::size_t most : {std::size_t{1}, std::size_t{64}}) {
          ASSERT_EQ(ReadLinesInBlocks(text, chunk, most), whole)
              << ::testing::PrintToString(text) << " chunk " << chunk << " most per read " << most;
        }
      }
    }
  }
}

TEST(LineBlocks, ALineLongerThanTheChunkGrowsTheBuffer) {
  // Far longer than the chunk of 16 and read 7 bytes at a time, yet it has to arrive as one line
  // and not in chunk-sized parts.
  const std::string long_line(1000, 'x');
  const std::string text = "a\r\n" + long_line + "\r\nb";
  EXPECT_EQ(ReadLinesInBlocks(text, 16, 7), (std::vector<std::string>{"a", long_line, "b"}));
}

TEST(LineBlocks, AFailedReadEndsTheBlocks) {
  int reads = 0;
  LineBlocks blocks(
      [&](char* buffer, std::size_t size) -> std::optional<std::size_t> {
        if (++reads > 1) return std::nullopt;
        const std::string_view part = "first\r\nsecond";
        const std::size_t n = std::min(size, part.size());
        std::copy_n(part.data(), n, buffer);
        return n;
      },
      64);
  std::string_view block;
  ASSERT_TRUE(blocks.Next(block));
  // "second" has no break yet and might go on, so it is held back until more is read. When that
  // read fails it is not handed out as if it were a complete last line.
  EXPECT_EQ(block, "first\r\n");
  EXPECT_FALSE(blocks.failed());
  EXPECT_FALSE(blocks.Next(block));
  EXPECT_TRUE(blocks.failed());
  // The failure lasts: asking again gives no block.
  EXPECT_FALSE(blocks.Next(block));
}

TEST(LoadTextFile, TextEndsAtTheFirstZeroByteAndLinesViewTheOneBuffer) {
  ScratchDir dir;
  WriteBytes("in.txt", std::string_view("HEAD\r\nAB\0CD\r\nEF\r\n", 18));
  const auto file = LoadTextFile("in.txt");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->text(), "HEAD\r\nAB");
  const auto lines = file->Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "AB");
  // The lines point into the file's own buffer and are not copies, so they must not be used after
  // it is gone. The second begins at 6, after four letters and CR LF.
  EXPECT_EQ(lines[0].data(), file->text().data());
  EXPECT_EQ(lines[1].data(), file->text().data() + 6);
}

TEST(LoadTextFile, KeepsEveryByteValue) {
  ScratchDir dir;
  std::string bytes;
  // Zero is left out because it would end the text. Byte 26 is among the rest, where reading in
  // text mode on Windows would stop.
  for (int c = 1; c < 256; ++c) {
    if (c != '\r' && c != '\n') bytes.push_back(static_cast<char>(c));
  }
  WriteBytes("in.txt", bytes);
  const auto file = LoadTextFile("in.txt");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->text(), bytes);
}

TEST(LoadTextFile, FailsWhenTheFileCannotBeOpenedOrRead) {
  ScratchDir dir;
  EXPECT_FALSE(LoadTextFile("missing.txt").has_value());
  EXPECT_FALSE(LoadTextFile("").has_value());
  // Some systems let a folder be opened like a file, so a successful open alone must not count as
  // a loaded file.
  std::filesystem::create_directory("folder");
  EXPECT_FALSE(LoadTextFile("folder").has_value()) << "opens, but reading fails";
}

TEST(LoadTextFile, AnEmptyFileHasNoLines) {
  ScratchDir dir;
  WriteBytes("in.txt", "");
  const auto file = LoadTextFile("in.txt");
  // An empty file is a success without lines, unlike a missing one, which gives no value.
  ASSERT_TRUE(file.has_value());
  EXPECT_TRUE(file->Lines().empty());
}

}  // namespace
}  // namespace tandor
