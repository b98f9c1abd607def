#pragma once

namespace tandor::vcl {

// A rectangle in screen pixels, right and bottom exclusive.
struct PlaceRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const PlaceRect&) const = default;
};

// What a window needs at the current scale.
struct PlaceNeeds {
  int min_width = 0;  // the layout's minimum
  int min_height = 0;
  // Height the field grid can give up, down to four visible rows, when the
  // work area is lower than the layout.
  int grid_spare = 0;
};

struct WindowPlace {
  PlaceRect rect;
  int grid_given_up = 0;  // taken from the grid's height, below the layout's minimum
};

// Where a window goes after its stored place was applied: never smaller than
// its layout (the grid giving up height first when the work area is too low
// for it), no larger than the work area where the layout allows, and moved
// onto the work area so its title bar is inside and as much of it as fits.
// Beyond that its top stays on screen.
WindowPlace PlaceOnWorkArea(const PlaceRect& applied, const PlaceRect& work_area, const PlaceNeeds& needs);

// The same on the work area of the monitor nearest to the applied place.
WindowPlace PlaceOnNearestMonitor(const PlaceRect& applied, const PlaceNeeds& needs);

// Tests stand in a work area for every monitor's; nullptr goes back to the
// system's.
void SetWorkAreaForTesting(const PlaceRect* work_area);

}  // namespace tandor::vcl
