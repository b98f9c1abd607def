#include "ansi.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tandor {
namespace {

TEST(AnsiWin, RoundTripsWesternCodePage) {
  const std::string bytes = "Feldl\xE4nge \xDC\xFC";
  EXPECT_EQ(ToAnsi(FromAnsi(bytes)), bytes);
  EXPECT_EQ(FromAnsi(bytes), L"Feldl\u00E4nge \u00DC\u00FC");
}

// Wine's and a Western Windows' ANSI code page is 1252: best fit would make
// "Ł" an "L" and the fullwidth backslash a path separator.
TEST(AnsiWin, ExactConversionRefusesWhatOnlyBestFitCouldHold) {
  struct Case {
    const wchar_t* text;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {L"C:\\\u0141ager\\", std::nullopt},
      {L"C:\\Lager\uFF3C", std::nullopt},
      {L"C:\\Lager\\", "C:\\Lager\\"},
      {L"C:\\Gr\u00F6\u00DFe\\",
       "C:\\Gr\xF6\xDF"
       "e\\"},
      {L"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << ToUtf8(c.text));
    EXPECT_EQ(ToAnsiExact(c.text), c.expected);
  }
}

}  // namespace
}  // namespace tandor
