/*
 * The stream converter must give the same UTF-8 however the text is cut and whichever way it
 * works. Each case is first checked against the conversion of the whole text, then fed in pieces
 * of several sizes.
 */
#include "ansi_utf8_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "ansi.h"

namespace tandor {
namespace {

using Way = AnsiUtf8Stream::Way;

// The text handed over in pieces of `piece` bytes.
std::string InPieces(Way way, std::string_view text, std::size_t piece) {
  AnsiUtf8Stream stream(way);
  std::string out;
  // The last piece may be shorter, as substr stops at the end of the text.
  for (std::size_t at = 0; at < text.size(); at += piece) out.append(stream.Put(text.substr(at, piece)));
  out.append(stream.Finish());
  return out;
}

// This build's ANSI code page is Latin-1: each byte is the code point.
TEST(AnsiUtf8Stream, EitherWayInPiecesOfAnySizeGivesTheUtf8OfTheWhole) {
  struct Case {
    const char* what;
    std::string ansi;
    std::string utf8;
  };
  // Some literals are split before an e because a hex escape takes in every hex digit that
  // follows. In the long run the high byte is at offset 27: it begins a piece of 9 but ends a
  // piece of 7.
  const Case cases[] = {
      {"ASCII only", "Artikel;Menge\r\n4711;3\r\n", "Artikel;Menge\r\n4711;3\r\n"},
      {"umlauts and sharp s",
       "M\xfcller;K\xf6ln;Stra\xdf"
       "e\r\n\xc4\xd6\xdc\xe4\xf6\xfc\xdf\r\n",
       "M\xc3\xbcller;K\xc3\xb6ln;Stra\xc3\x9f"
       "e\r\n\xc3\x84\xc3\x96\xc3\x9c\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\r\n"},
      {"a long ASCII run, then a high byte", "0123456789abcdefghijklmnopq\xe9r\n",
       "0123456789abcdefghijklmnopq\xc3\xa9r\n"},
      {"bare CR, bare LF, no break at the end", "a\xe4\rb\xf6\nc\xfc", "a\xc3\xa4\rb\xc3\xb6\nc\xc3\xbc"},
      {"the highest and the lowest high bytes", "\x80\xa0\xff", "\xc2\x80\xc2\xa0\xc3\xbf"},
      {"nothing", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(AnsiToUtf8(c.ansi), c.utf8);
    for (const Way way : {Way::kTable, Way::kLines}) {
      // Pieces of 1 part every CR from its LF; 1000 is longer than any case, so the text goes in
      // whole.
      for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                      std::size_t{9}, std::size_t{1000}}) {
        EXPECT_EQ(InPieces(way, c.ansi, piece), c.utf8)
            << (way == Way::kTable ? "table" : "lines") << ", pieces of " << piece;
      }
    }
  }
}

TEST(AnsiUtf8Stream, TakesTheTableWhereTheCodePageHasOneBytePerCharacter) {
  EXPECT_TRUE(AnsiIsSingleByte());
  EXPECT_EQ(AnsiUtf8Stream().way(), Way::kTable);
}

}  // namespace
}  // namespace tandor
