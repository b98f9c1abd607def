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

// The boxes by designed near edge on an axis, as indices.
template <typename Lead>
std::vector<size_t> ByLead(const std::vector<FitBox>& boxes, Lead lead) {
  std::vector<size_t> order(boxes.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return lead(boxes[a].design) < lead(boxes[b].design); });
  return order;
}

// The pass along one axis. Lead/Trail read a rectangle's near and far edge on
// that axis, Side its span across it; Move shifts it along the axis.
template <typename Lead, typename Trail, typename SideBegin, typename SideEnd, typename Move>
void Push(std::vector<FitBox>& boxes, int tolerance, Lead lead, Trail trail, SideBegin side_begin,
          SideEnd side_end, Move move) {
  const std::vector<size_t> order = ByLead(boxes, lead);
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

// Hands out the room up to end along one axis (see FitLayout). fitted: the
// places before any box took room, which decide who follows whom. Weight
// reads a box's grow weight on the axis; Move shifts a place along it and
// Extend moves its far edge.
template <typename Lead, typename Trail, typename SideBegin, typename SideEnd, typename Weight, typename Move,
          typename Extend>
void Stretch(std::vector<FitBox>& boxes, const std::vector<RECT>& fitted, LONG end, LONG designed_end,
             int tolerance, Lead lead, Trail trail, SideBegin side_begin, SideEnd side_end, Weight weight,
             Move move, Extend extend) {
  if (std::none_of(boxes.begin(), boxes.end(), [&](const FitBox& b) { return weight(b) > 0; })) return;
  const std::vector<size_t> order = ByLead(boxes, lead);
  const size_t n = order.size();
  // follows[i]: the boxes right before order[i] on its chains, as positions in order.
  std::vector<std::vector<size_t>> follows(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t b = order[i];
    for (size_t j = 0; j < i; ++j) {
      const size_t a = order[j];
      if (DesignedToOverlap(boxes[a], boxes[b]) || trail(boxes[a].design) > lead(boxes[b].design)) continue;
      if (!Overlap(side_begin(fitted[a]), side_end(fitted[a]), side_begin(fitted[b]), side_end(fitted[b])))
        continue;
      follows[i].push_back(j);
    }
  }
  // The heaviest chain up to and from each box, and the least room its chains
  // leave at their far ends.
  std::vector<long long> before(n), after(n);
  std::vector<LONG> slack(n);
  for (size_t i = 0; i < n; ++i) {
    const int w = weight(boxes[order[i]]);
    before[i] = w;
    for (const size_t j : follows[i]) before[i] = std::max(before[i], before[j] + w);
    after[i] = w;
    slack[i] = std::max(0L, end - trail(fitted[order[i]]));
  }
  for (size_t i = n; i-- > 0;) {
    for (const size_t j : follows[i]) {
      after[j] = std::max(after[j], after[i] + weight(boxes[order[j]]));
      slack[j] = std::min(slack[j], slack[i]);
    }
  }
  // How far each far edge moves: a weighted box's by its part of its chains'
  // room, counted from the chain's start so shares add up without rounding
  // drift; every box at least as far as what it follows.
  std::vector<LONG> moved(n);
  for (size_t i = 0; i < n; ++i) {
    FitBox& box = boxes[order[i]];
    LONG shift = 0;
    for (const size_t j : follows[i]) shift = std::max(shift, moved[j]);
    LONG reach = shift;
    if (const int w = weight(box); w > 0) {
      const long long chain = before[i] + after[i] - w;
      reach = std::max(reach, static_cast<LONG>(slack[i] * before[i] / chain));
    } else if (trail(box.design) >= designed_end - tolerance) {
      reach = std::max(reach, slack[i]);
      shift = reach;
    }
    move(box.place, shift);
    extend(box.place, reach - shift);
    moved[i] = reach;
  }
}

}  // namespace

SIZE FitLayout(std::vector<FitBox>& boxes, SIZE designed_container, int tolerance, SIZE room) {
  for (FitBox& box : boxes) {
    box.place = {box.design.left, box.design.top, box.design.left + box.need.cx,
                 box.design.top + box.need.cy};
  }
  const auto left = [](const RECT& r) { return r.left; };
  const auto right = [](const RECT& r) { return r.right; };
  const auto top = [](const RECT& r) { return r.top; };
  const auto bottom = [](const RECT& r) { return r.bottom; };
  Push(boxes, tolerance, left, right, top, bottom, [](RECT& r, LONG by) { OffsetRect(&r, by, 0); });
  Push(boxes, tolerance, top, bottom, left, right, [](RECT& r, LONG by) { OffsetRect(&r, 0, by); });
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
  std::vector<RECT> fitted(boxes.size());
  std::transform(boxes.begin(), boxes.end(), fitted.begin(), [](const FitBox& b) { return b.place; });
  Stretch(
      boxes, fitted, std::max(room.cx, size.cx) - pad_x, designed_container.cx - pad_x, tolerance, left,
      right, top, bottom, [](const FitBox& b) { return b.grow_x; },
      [](RECT& r, LONG by) { OffsetRect(&r, by, 0); }, [](RECT& r, LONG by) { r.right += by; });
  Stretch(
      boxes, fitted, std::max(room.cy, size.cy) - pad_y, designed_container.cy - pad_y, tolerance, top,
      bottom, left, right, [](const FitBox& b) { return b.grow_y; },
      [](RECT& r, LONG by) { OffsetRect(&r, 0, by); }, [](RECT& r, LONG by) { r.bottom += by; });
  return size;
}

}  // namespace tandor::vcl
