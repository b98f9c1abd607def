#pragma once
#include <windows.h>

#include <vector>

namespace tandor::vcl {

// One control of a container, for the fit rule's layout.
struct FitBox {
  RECT design{};  // its designed place, scaled to the current dpi
  SIZE need{};    // the size it needs, never below the design's
  RECT place{};   // where it goes: the result
  // Its share of the room the container has beyond the layout's need, along
  // each axis, as a flex box's grow factor; 0 keeps the needed size.
  int grow_x = 0;
  int grow_y = 0;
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
//
// A room larger than that need goes to the boxes with a grow weight. Along an
// axis, boxes follow one another where one lies before the other and their
// places overlap across it; along every such chain the weighted boxes share the
// room its last box leaves to the container's padding, by weight, and what
// follows a grown box moves along. Where some box takes room along an axis, a
// box designed against the container's far padding keeps to it. So weighted
// boxes that end at the padding all end there, wherever the fit rule pushed
// them. Returns the need, not the room.
SIZE FitLayout(std::vector<FitBox>& boxes, SIZE designed_container, int tolerance, SIZE room = {});

}  // namespace tandor::vcl
