#include "fit_layout.h"

#include <algorithm>
#include <numeric>

namespace tandor::vcl {
namespace {

bool Overlap(LONG a_begin, LONG a_end, LONG b_begin, LONG b_end) {
  return a_begin < b_end && b_begin < a_end;
}

bool DesignedToOverlap(const FitBox& a, const FitBox& b) {
  return Overlap(a.design.left, a.design.right, b.design.left, b.design.right) &&
         Overlap(a.design.top, a.design.bottom, b.design.top, b.design.bottom);
}

// The pass along one axis. Lead/Trail read a rectangle's near and far edge on
// that axis, Side its span across it; Move shifts it along the axis.
template <typename Lead, typename Trail, typename SideBegin, typename SideEnd, typename Move>
void Push(std::vector<FitBox>& boxes, int tolerance, Lead lead, Trail trail, SideBegin side_begin,
          SideEnd side_end, Move move) {
  std::vector<size_t> order(boxes.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return lead(boxes[a].design) < lead(boxes[b].design); });
  for (size_t first = 0; first < order.size();) {
    size_t last = first;
    while (last < order.size() &&
           lead(boxes[order[last]].design) - lead(boxes[order[first]].design) <= tolerance)
      ++last;
    LONG shift = 0;
    for (size_t i = first; i < last; ++i) {
      const FitBox& b = boxes[order[i]];
      for (size_t j = 0; j < first; ++j) {
        const FitBox& a = boxes[order[j]];
        if (DesignedToOverlap(a, b) || trail(a.design) > lead(b.design)) continue;
        if (!Overlap(side_begin(a.place), side_end(a.place), side_begin(b.place), side_end(b.place)))
          continue;
        if (trail(a.place) <= lead(b.place)) continue;
        const LONG gap = lead(b.design) - trail(a.design);
        shift = std::max(shift, trail(a.place) + gap - lead(b.place));
      }
    }
    for (size_t i = first; i < last; ++i) move(boxes[order[i]].place, shift);
    first = last;
  }
}

}  // namespace

SIZE FitLayout(std::vector<FitBox>& boxes, SIZE designed_container, int tolerance) {
  for (FitBox& box : boxes) {
    box.place = {box.design.left, box.design.top, box.design.left + box.need.cx,
                 box.design.top + box.need.cy};
  }
  Push(
      boxes, tolerance, [](const RECT& r) { return r.left; }, [](const RECT& r) { return r.right; },
      [](const RECT& r) { return r.top; }, [](const RECT& r) { return r.bottom; },
      [](RECT& r, LONG by) { OffsetRect(&r, by, 0); });
  Push(
      boxes, tolerance, [](const RECT& r) { return r.top; }, [](const RECT& r) { return r.bottom; },
      [](const RECT& r) { return r.left; }, [](const RECT& r) { return r.right; },
      [](RECT& r, LONG by) { OffsetRect(&r, 0, by); });
  // The container's padding is the narrowest designed margin between a child
  // and its right (bottom) edge; a child that grows into it grows the container.
  LONG pad_x = designed_container.cx;
  LONG pad_y = designed_container.cy;
  for (const FitBox& box : boxes) {
    pad_x = std::min(pad_x, std::max(0L, designed_container.cx - box.design.right));
    pad_y = std::min(pad_y, std::max(0L, designed_container.cy - box.design.bottom));
  }
  SIZE size = designed_container;
  for (const FitBox& box : boxes) {
    size.cx = std::max(size.cx, box.place.right + pad_x);
    size.cy = std::max(size.cy, box.place.bottom + pad_y);
  }
  return size;
}

}  // namespace tandor::vcl
