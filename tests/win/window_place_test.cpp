// Where a window with a stored place opens: the place rules on plain rectangles.
#include "window_place.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>

namespace tandor::vcl {

// Prints a rectangle as its corner and size, such as 100,237 620x747, in failed comparisons and in
// the monitor check below; the four bare edges would be harder to compare with the table.
std::ostream& operator<<(std::ostream& out, const PlaceRect& r) {
  return out << r.left << "," << r.top << " " << r.Width() << "x" << r.Height();
}

namespace {

// Turns a size into edges: At(660, 237, 620, 747) has right 1280 and bottom 984, which are exactly
// the far edges of kScreen1280.
PlaceRect At(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

// The settings window's layout at 100 % and at 150 %; the grid gives up
// height above its four visible rows.
constexpr PlaceNeeds k96 = {620, 747, 200};
// Each value is 1.5 times its k96 counterpart; 747 gives 1120.5, rounded up to 1121.
constexpr PlaceNeeds k144 = {930, 1121, 300};
const PlaceRect kScreen1280 = At(0, 0, 1280, 984);  // 1280x1024, taskbar below
const PlaceRect kLaptop = At(0, 0, 1366, 728);      // 1366x768

TEST(WindowPlaceTest, OpensWholeOnTheWorkAreaAndNeverBelowTheLayout) {
  struct Case {
    const char* what;
    PlaceRect applied;
    PlaceRect work_area;
    PlaceNeeds needs;
    PlaceRect place;
    // Height missing from the layout, capped by the third value of needs. At 144 dpi 1121 - 1040 =
    // 81; on kLaptop 747 - 728 = 19. With 500 available 247 are missing but 200 is the cap, so the
    // window stays 547 high and overhangs the bottom by 47.
    int given_up;
  };
  // A place too far right or down is moved back by its size: 1280 - 620 = 660 and 984 - 747 = 237.
  // Where the window cannot fit, left and top win over right and bottom.
  const Case cases[] = {
      {"on screen and large enough: kept", At(100, 100, 700, 800), kScreen1280, k96, At(100, 100, 700, 800),
       0},
      {"off-screen left", At(-900, 100, 620, 747), kScreen1280, k96, At(0, 100, 620, 747), 0},
      {"off-screen right", At(1200, 50, 620, 747), kScreen1280, k96, At(660, 50, 620, 747), 0},
      {"off-screen below", At(100, 900, 620, 747), kScreen1280, k96, At(100, 237, 620, 747), 0},
      {"title bar above the screen", At(100, -30, 620, 747), kScreen1280, k96, At(100, 0, 620, 747), 0},
      {"second monitor gone", At(3000, 2500, 620, 747), kScreen1280, k96, At(660, 237, 620, 747), 0},
      {"on a monitor left of the main one", At(-1000, 100, 620, 747), At(-1280, 0, 1280, 1024), k96,
       At(-1000, 100, 620, 747), 0},
      {"300x200 stored, 96 dpi", At(100, 100, 300, 200), kScreen1280, k96, At(100, 100, 620, 747), 0},
      {"300x200 stored, 144 dpi, 1920x1080", At(100, 100, 300, 200), At(0, 0, 1920, 1040), k144,
       At(100, 0, 930, 1040), 81},
      {"low work area: the grid gives up height", At(100, 20, 620, 747), kLaptop, k96, At(100, 0, 620, 728),
       19},
      {"low work area, stored too small", At(3000, 2500, 300, 200), kLaptop, k96, At(746, 0, 620, 728), 19},
      {"lower than four rows allow: the top stays on screen", At(100, 300, 620, 747), At(0, 0, 800, 500), k96,
       At(100, 0, 620, 547), 200},
      {"narrower than the layout: the left edge stays on screen", At(300, 0, 620, 747), At(0, 0, 500, 984),
       k96, At(0, 0, 620, 747), 0},
      {"larger than the work area: shrunk to it", At(-50, -50, 2000, 1500), kScreen1280, k96, kScreen1280, 0},
  };
  // EXPECT lets the remaining rows run after a mismatch, and c.what names the row that failed.
  for (const auto& c : cases) {
    const WindowPlace got = PlaceOnWorkArea(c.applied, c.work_area, c.needs);
    EXPECT_EQ(got.rect, c.place) << c.what;
    EXPECT_EQ(got.grid_given_up, c.given_up) << c.what;
  }
}

// The monitor is found for a place where no monitor is.
TEST(WindowPlaceTest, APlaceOffEveryMonitorLandsOnTheNearestWorkArea) {
  // The needs are smaller than the stored 300x200, so the size has to come back unchanged and only
  // the position may move.
  const WindowPlace got = PlaceOnNearestMonitor(At(30000, 25000, 300, 200), {200, 150, 0});
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  const POINT corner{got.rect.left, got.rect.top};
  // With MONITOR_DEFAULTTONULL a corner off every monitor gives null; the nearest-monitor default
  // would return a monitor for any point.
  const HMONITOR monitor = MonitorFromPoint(corner, MONITOR_DEFAULTTONULL);
  ASSERT_NE(monitor, nullptr) << got.rect;
  MONITORINFO info{};
  // GetMonitorInfoW requires the size to be set before the call.
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
  EXPECT_GE(got.rect.left, info.rcWork.left);
  EXPECT_GE(got.rect.top, info.rcWork.top);
  // Right and bottom lie one past the last pixel, so touching the work area's edge still counts as
  // inside.
  EXPECT_LE(got.rect.right, info.rcWork.right);
  EXPECT_LE(got.rect.bottom, info.rcWork.bottom);
  EXPECT_EQ(got.rect.Width(), 300);
  EXPECT_EQ(got.rect.Height(), 200);
}

}  // namespace
}  // namespace tandor::vcl
