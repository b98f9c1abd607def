#include "ansi.h"

#include <gtest/gtest.h>

namespace tandor {
namespace {

TEST(Ansi, RoundTripsEightBitText) {
  const std::string bytes = "Feldl\xE4nge \xDC\xFC";
  EXPECT_EQ(ToAnsi(FromAnsi(bytes)), bytes);
  EXPECT_EQ(FromAnsi(bytes), L"Feldl\u00E4nge \u00DC\u00FC");
}

}  // namespace
}  // namespace tandor
