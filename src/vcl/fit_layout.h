#pragma once
#include <windows.h>

#include <vector>

namespace tandor::vcl {

// One control of a container, for the fit rule's layout.
struct FitBox {
  RECT design{};  // its designed place, scaled to the current dpi
  SIZE need{};    // the size it needs, never below the design's
  RECT place{};   // where it goes: the result
};

// Places the children of one container and returns the container's size.
//
// Each box keeps its designed top-left corner and takes its needed size. A box
// that grows must not cover a neighbour it was designed clear of: boxes are
// taken in columns of the same designed left edge (within tolerance), left to
// right; a column whose member would be covered by a box left of it moves
// right by as much as the worst case needs, keeping the designed gap, and its
// members move together so that what was aligned stays aligned. The same pass
// then runs top to bottom over rows of the same designed top edge. Pairs that
// overlap by design (controls that take turns in one place) never push each
// other. A box that reaches into the container's padding (the narrowest
// designed margin to its right or bottom edge) grows the container by as much;
// it never shrinks below designed.
SIZE FitLayout(std::vector<FitBox>& boxes, SIZE designed_container, int tolerance);

}  // namespace tandor::vcl
