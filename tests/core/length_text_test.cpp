/*
 * Pins down which typed lengths are read as 32-bit numbers and how rows of name and length become
 * a field layout. ReadLengthText is checked alone with a table of accepted and a table of refused
 * texts. The ReadFieldLayout tests build on it: one refused length refuses the whole layout, and
 * too many rows give a reason of their own.
 */
#include "length_text.h"

#include <gtest/gtest.h>

#include <limits>

#include "field_layout.h"

namespace tandor {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(LengthText, AcceptsBlanksSignAndDigits) {
  struct Case {
    const wchar_t* text;
    std::int32_t value;
  };
  // Leading spaces, then at most one sign, then decimal digits, or hexadecimal ones after $, x or
  // 0x. Hexadecimal digits fill the 32 bits as they are: $FFFFFFFF is -1, and a minus before it
  // gives 1. Leading zeros do not count towards the size.
  const Case cases[] = {
      {L"8", 8},
      {L"  8", 8},
      {L"+8", 8},
      {L"-8", -8},
      {L" -8", -8},
      {L"0", 0},
      {L"-0", 0},
      {L"007", 7},
      {L"2147483647", kMax},
      {L"-2147483648", kMin},
      {L"00000000000002147483647", kMax},
      {L"$10", 16},
      {L"x1f", 31},
      {L"X1F", 31},
      {L"0x10", 16},
      {L"0XaB", 171},
      {L"-$10", -16},
      {L" +0x7FFFFFFF", kMax},
      {L"$FFFFFFFF", -1},
      {L"$80000000", kMin},
      {L"-$FFFFFFFF", 1},
      {L"$000000010", 16},
  };
  for (const auto& c : cases) {
    const auto v = ReadLengthText(c.text);
    // Ends the test here on an empty result, because the next line dereferences it.
    ASSERT_TRUE(v.has_value()) << "text: '" << c.text << "'";
    EXPECT_EQ(*v, c.value) << "text: '" << c.text << "'";
  }
}

TEST(LengthText, RefusesEverythingElse) {
  const wchar_t* const cases[] = {
      L"",
      L"   ",
      L"8 ",
      L"8x",
      L"8.5",
      L"1e3",
      L"+",
      L"-",
      L"+-8",
      L"- 8",
      L"\t8",
      L"8\r",
      L"$",
      L"0x",
      L"x",
      L"$-1",
      L"$ 1",
      L"$1G",
      L"$100000000",
      L"2147483648",
      L"-2147483649",
      L"99999999999999999999",
      L"\uFF18",
      L"0x1 ",
  };
  for (const wchar_t* text : cases)
    EXPECT_FALSE(ReadLengthText(text).has_value()) << "text: '" << text << "'";
}

TEST(FieldLayout, TakesNamesAsAnsiAndLengthsAsNumbers) {
  const auto layout = ReadFieldLayout({{L"Artikel", L"8"}, {L"Gr\u00f6\u00dfe", L" -3"}, {L"", L"0"}});
  ASSERT_TRUE(layout.has_value());
  // Each umlaut becomes one byte, F6 and DF. The literal is split before the "e" because a hex
  // escape would otherwise take it as a further digit.
  const std::vector<Field> expected = {{"Artikel", 8},
                                       {"Gr\xf6\xdf"
                                        "e",
                                        -3},
                                       {"", 0}};
  EXPECT_EQ(layout->fields, expected);
}

TEST(FieldLayout, RefusesAnyRefusedLengthAndLayoutsWithoutRoomInTheTables) {
  EXPECT_FALSE(ReadFieldLayout({}).has_value());
  EXPECT_FALSE(ReadFieldLayout({{L"", L""}}).has_value()) << "the one empty row of an empty list";
  EXPECT_FALSE(ReadFieldLayout({{L"a", L"8"}, {L"b", L"8x"}, {L"c", L"4"}}).has_value());

  // Set to the other reason first, so that kLength below must come from the call.
  LayoutRefusal why = LayoutRefusal::kTooManyFields;
  EXPECT_FALSE(ReadFieldLayout({{L"a", L"8"}, {L"b", L"8x"}}, &why).has_value());
  EXPECT_EQ(why, LayoutRefusal::kLength);
  EXPECT_FALSE(ReadFieldLayout({}, &why).has_value());
  EXPECT_EQ(why, LayoutRefusal::kLength);

  // Exactly kMaxLayoutFields rows still fit; the one pushed next is refused although its length is
  // valid.
  std::vector<LayoutRow> rows(kMaxLayoutFields, LayoutRow{L"f", L"1"});
  EXPECT_TRUE(ReadFieldLayout(rows).has_value());
  rows.push_back({L"g", L"1"});
  EXPECT_FALSE(ReadFieldLayout(rows, &why).has_value());
  EXPECT_EQ(why, LayoutRefusal::kTooManyFields);
}

}  // namespace
}  // namespace tandor
