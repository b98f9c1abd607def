/*
 * Checks that 8-bit and UTF-8 text survive the way to wide text and back, and that malformed UTF-8
 * is replaced rather than refused.
 */
#include "ansi.h"

#include <gtest/gtest.h>

#include <string>

namespace tandor {
namespace {

TEST(Ansi, RoundTripsEightBitText) {
  const std::string bytes = "Feldl\xE4nge \xDC\xFC";
  EXPECT_EQ(ToAnsi(FromAnsi(bytes)), bytes);
  EXPECT_EQ(FromAnsi(bytes), L"Feldl\u00E4nge \u00DC\u00FC");
}

TEST(Utf8, ReadsBackWhatItWroteAndReplacesWhatIsNoUtf8) {
  const std::wstring text = L"Gr\u00FC\u00DFe \u2013 \u00C4 \U0001F600 x";
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  struct Case {
    const char* what;
    std::string bytes;
    std::wstring text;
  };
  // A broken sequence yields one U+FFFD however many bytes it has: F4 90 80 80 gives a single one,
  // and the b behind the cut-off E2 80 is kept.
  const Case cases[] = {
      {"a lone continuation byte",
       "a\x80"
       "b",
       L"a\uFFFDb"},
      {"a sequence cut off at the end", "a\xC3", L"a\uFFFD"},
      {"a sequence cut off by ASCII",
       "\xE2\x80"
       "b",
       L"\uFFFDb"},
      {"an overlong encoding", "\xC0\xAF", L"\uFFFD"},
      {"an encoded surrogate", "\xED\xA0\x80", L"\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD"},
      {"a byte that starts nothing", "\xFF", L"\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FromUtf8(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace tandor
