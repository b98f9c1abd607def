// The fit rule's layout on plain rectangles.
#include "fit_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandor::vcl {
namespace {

// Turns a position and size into edges. A need of 0 stands for the designed size, so Box(10, 10,
// 50, 20, 90) spans 10 to 60 by design and needs 90x20.
FitBox Box(LONG left, LONG top, LONG width, LONG height, LONG need_width = 0, LONG need_height = 0) {
  FitBox box;
  box.design = {left, top, left + width, top + height};
  box.need = {need_width ? need_width : width, need_height ? need_height : height};
  return box;
}

// Takes the box by value and returns the copy with its weights set. A weight of 0 keeps the box
// out of the sharing on that axis.
FitBox Grown(FitBox box, int x, int y) {
  box.grow_x = x;
  box.grow_y = y;
  return box;
}

// Writes each place as "left,top widthxheight; " in the order of the vector, so one string
// comparison covers a whole layout and a failure prints it.
std::string Places(const std::vector<FitBox>& boxes) {
  std::string text;
  for (const FitBox& b : boxes) {
    text += std::to_string(b.place.left) + "," + std::to_string(b.place.top) + " " +
            std::to_string(b.place.right - b.place.left) + "x" +
            std::to_string(b.place.bottom - b.place.top) + "; ";
  }
  return text;
}

// The container keeps its narrowest designed margin to the right and bottom.
TEST(FitLayoutTest, AGrownControlPushesWhatItWouldCoverAndTheContainerGrowsWithIt) {
  struct Case {
    const char* what;
    std::vector<FitBox> boxes;
    SIZE container;
    const char* places;
    SIZE size;
  };
  // In the covered case the first box ends at 100 instead of 60. The designed gap of 10 puts its
  // neighbour at 110, ending at 150, and the designed right margin of 200 - 110 = 90 makes the
  // container 240 wide.
  const Case cases[] = {
      {"room enough: nothing moves",
       {Box(10, 10, 50, 20, 60), Box(80, 10, 40, 20)},
       {200, 100},
       "10,10 60x20; 80,10 40x20; ",
       {200, 100}},
      {"covered: the neighbour keeps the designed gap",
       {Box(10, 10, 50, 20, 90), Box(70, 10, 40, 20)},
       {200, 100},
       "10,10 90x20; 110,10 40x20; ",
       {240, 100}},
      {"its column moves with it, aligned",
       {Box(10, 10, 50, 20, 90), Box(70, 10, 40, 20), Box(70, 40, 40, 20)},
       {200, 100},
       "10,10 90x20; 110,10 40x20; 110,40 40x20; ",
       {240, 100}},
      {"another row is not pushed",
       {Box(10, 10, 50, 20, 90), Box(70, 40, 40, 20)},
       {200, 100},
       "10,10 90x20; 70,40 40x20; ",
       {200, 100}},
      {"taller: the row below moves down",
       {Box(10, 10, 50, 20, 50, 35), Box(10, 30, 50, 20)},
       {200, 100},
       "10,10 50x35; 10,45 50x20; ",
       {200, 115}},
      {"sharing a place by design: no push",
       {Box(10, 10, 50, 20, 90), Box(10, 10, 80, 60)},
       {200, 100},
       "10,10 90x20; 10,10 80x60; ",
       {210, 100}},
      {"past the padding: the container grows",
       {Box(8, 8, 100, 20, 130), Box(8, 40, 104, 20)},
       {120, 70},
       "8,8 130x20; 8,40 104x20; ",
       {146, 70}},
  };
  for (const Case& c : cases) {
    // FitLayout writes the places into the boxes it is given, so it works on a copy of the
    // constant case.
    std::vector<FitBox> boxes = c.boxes;
    const SIZE size = FitLayout(boxes, c.container, 2);
    EXPECT_EQ(Places(boxes), c.places) << c.what;
    EXPECT_EQ(size.cx, c.size.cx) << c.what;
    EXPECT_EQ(size.cy, c.size.cy) << c.what;
  }
}

// Room beyond the need goes to the weighted boxes; the need stays what the
// fit rule found.
TEST(FitLayoutTest, WeightedBoxesTakeTheRoomAndWhatFollowsMovesAlong) {
  struct Case {
    const char* what;
    std::vector<FitBox> boxes;
    SIZE container;
    SIZE room;
    const char* places;
    SIZE size;
  };
  // Sharing example: 30 spare rows with weights 1 and 2 give 10 and 20, so the heights become 30
  // and 40 and the second box starts at 50. The box beside them has no partner in its column and
  // takes all 30. In the pushed case the empty room counts as no less than the need of 190, and
  // the lower box still stretches to end at 180. In the last case nothing stands to the right in
  // the first box's row, so it runs to 270 - 10 = 260.
  const Case cases[] = {
      {"no weight: the room changes nothing",
       {Box(10, 10, 50, 20), Box(80, 10, 40, 20)},
       {200, 100},
       {300, 200},
       "10,10 50x20; 80,10 40x20; ",
       {200, 100}},
      {"the width to the weighted box, its neighbour moves along",
       {Grown(Box(10, 10, 100, 20), 1, 0), Box(120, 10, 40, 20)},
       {170, 40},
       {270, 40},
       "10,10 200x20; 220,10 40x20; ",
       {170, 40}},
      {"one after another the weights share the room, beside them one takes it whole",
       {Grown(Box(10, 10, 100, 20), 0, 1), Grown(Box(10, 40, 100, 20), 0, 2),
        Grown(Box(120, 10, 40, 50), 0, 1)},
       {170, 70},
       {170, 100},
       "10,10 100x30; 10,50 100x40; 120,10 40x80; ",
       {170, 70}},
      {"a weighted box the fit rule pushed ends where the others end",
       {Box(10, 10, 40, 20, 60), Grown(Box(60, 10, 100, 20), 1, 0), Grown(Box(10, 40, 150, 20), 1, 0)},
       {170, 70},
       {},
       "10,10 60x20; 80,10 100x20; 10,40 170x20; ",
       {190, 70}},
      {"a box against the far padding keeps to it",
       {Grown(Box(10, 10, 100, 20), 1, 0), Box(120, 40, 40, 20)},
       {170, 70},
       {270, 70},
       "10,10 250x20; 220,40 40x20; ",
       {170, 70}},
  };
  for (const Case& c : cases) {
    std::vector<FitBox> boxes = c.boxes;
    const SIZE size = FitLayout(boxes, c.container, 2, c.room);
    EXPECT_EQ(Places(boxes), c.places) << c.what;
    // The size is the need, not the room: in the second case it stays 170 although the places
    // reach 260.
    EXPECT_EQ(size.cx, c.size.cx) << c.what;
    EXPECT_EQ(size.cy, c.size.cy) << c.what;
  }
}

}  // namespace
}  // namespace tandor::vcl
