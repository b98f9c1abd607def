#include "window_place.h"

#include <windows.h>

#include <algorithm>
#include <optional>

namespace tandor::vcl {
namespace {

std::optional<PlaceRect> work_area_for_testing;

// The place along one axis: inside [low, high) when it fits, else at low.
int Onto(int from, int size, int low, int high) {
  return size <= high - low ? std::clamp(from, low, high - size) : low;
}

}  // namespace

WindowPlace PlaceOnWorkArea(const PlaceRect& applied, const PlaceRect& work_area, const PlaceNeeds& needs) {
  const int work_width = std::max(work_area.Width(), 0);
  const int work_height = std::max(work_area.Height(), 0);
  const int spare = std::max(needs.grid_spare, 0);
  // A low work area takes height from the grid before the window leaves it.
  const int least_height = needs.min_height - std::clamp(needs.min_height - work_height, 0, spare);
  const int width = std::clamp(applied.Width(), needs.min_width, std::max(needs.min_width, work_width));
  const int height = std::clamp(applied.Height(), least_height, std::max(least_height, work_height));
  const int left = Onto(applied.left, width, work_area.left, work_area.left + work_width);
  const int top = Onto(applied.top, height, work_area.top, work_area.top + work_height);
  return {{left, top, left + width, top + height}, std::max(needs.min_height - height, 0)};
}

WindowPlace PlaceOnNearestMonitor(const PlaceRect& applied, const PlaceNeeds& needs) {
  if (work_area_for_testing) return PlaceOnWorkArea(applied, *work_area_for_testing, needs);
  const RECT rect{applied.left, applied.top, applied.right, applied.bottom};
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info)) {
    // No monitor to ask: keep the place, but never below the layout.
    return PlaceOnWorkArea(applied, applied, {needs.min_width, needs.min_height, 0});
  }
  const RECT& w = info.rcWork;
  return PlaceOnWorkArea(applied, {w.left, w.top, w.right, w.bottom}, needs);
}

void SetWorkAreaForTesting(const PlaceRect* work_area) {
  work_area_for_testing.reset();
  if (work_area) work_area_for_testing = *work_area;
}

}  // namespace tandor::vcl
