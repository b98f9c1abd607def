#include "layout_text.h"

#include <gtest/gtest.h>

namespace tandor {
namespace {

TEST(LayoutText, SplitsAtEveryKindOfLineBreak) {
  struct Case {
    const wchar_t* text;
    std::vector<std::wstring> lines;
  };
  const Case cases[] = {
      {L"", {}},
      {L"a", {L"a"}},
      {L"a\r\n", {L"a"}},
      {L"a\r\nb\rc\nd", {L"a", L"b", L"c", L"d"}},
      {L"a\n\rb", {L"a", L"", L"b"}},
      {L"\r\n\r\n", {L"", L""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << "text: " << c.text;
}

TEST(LayoutText, RoundTripsRowsAsNameEqualsLengthLines) {
  const std::vector<LayoutRow> rows = {{L"Artikel", L"8"}, {L"Menge", L"5"}, {L"Lager", L"4"}};
  EXPECT_EQ(FormatLayoutText(rows), L"Artikel=8\r\nMenge=5\r\nLager=4\r\n");
  EXPECT_EQ(ParseLayoutText(FormatLayoutText(rows)), rows);
}

// The one empty row of an empty grid, or one left between fields, is no
// field; a row with only a name or only a length still is.
TEST(LayoutText, NeverStoresARowWithoutNameAndLength) {
  struct Case {
    std::vector<LayoutRow> rows;
    const wchar_t* text;
  };
  const Case cases[] = {
      {{{L"", L""}}, L""},
      {{{L"", L""}, {L"Artikel", L"8"}}, L"Artikel=8\r\n"},
      {{{L"Artikel", L"8"}, {L"", L""}, {L"Menge", L"5"}, {L"", L""}}, L"Artikel=8\r\nMenge=5\r\n"},
      {{{L"Artikel", L""}, {L"", L"5"}}, L"Artikel=\r\n=5\r\n"},
      {{{L" ", L""}}, L" =\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLayoutText(c.rows), c.text);
}

TEST(LayoutText, SplitsAtTheFirstEqualsSign) {
  const std::vector<LayoutRow> expected = {{L"a", L"b=c"}, {L"", L"12"}, {L"", L""}, {L"x", L""}};
  EXPECT_EQ(ParseLayoutText(L"a=b=c\n12\n=\nx="), expected);
}

}  // namespace
}  // namespace tandor
