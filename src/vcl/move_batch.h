#pragma once
#include <windows.h>

#include <vector>

namespace tandor::vcl {

// Moves children of one parent in one batch (BeginDeferWindowPos), so the
// parent repaints once; a window already at its place is left alone. The moves
// happen when the batch goes.
class TMoveBatch {
 public:
  TMoveBatch() = default;
  ~TMoveBatch();
  TMoveBatch(const TMoveBatch&) = delete;
  TMoveBatch& operator=(const TMoveBatch&) = delete;

  // place: in pixels of the parent's client area.
  void Move(HWND window, const RECT& place);

 private:
  struct Pending {
    HWND window;
    RECT place;
  };
  std::vector<Pending> moves_;
};

// The window's place in pixels of its parent's client area.
RECT PlaceInParent(HWND window);

}  // namespace tandor::vcl
