/*
 * Collects the moves of child windows and carries them out in the destructor, first as one
 * deferred batch and, if that fails, one by one. Windows already in place are never queued.
 */
#include "move_batch.h"

#include "trace.h"

namespace tandor::vcl {
namespace {

constexpr UINT kMoveFlags = SWP_NOZORDER | SWP_NOACTIVATE;

bool MoveAll(const auto& moves) {
  HDWP batch = BeginDeferWindowPos(static_cast<int>(moves.size()));
  for (const auto& m : moves) {
    if (!batch) return false;
    // Each call may return a different handle, which must replace the old one. Null means the
    // batch is lost and must not be ended.
    batch = DeferWindowPos(batch, m.window, nullptr, m.place.left, m.place.top, m.place.right - m.place.left,
                           m.place.bottom - m.place.top, kMoveFlags);
  }
  return batch && EndDeferWindowPos(batch);
}

}  // namespace

RECT PlaceInParent(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  // Treats the rectangle as two points, converted from screen to parent coordinates.
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void TMoveBatch::Move(HWND window, const RECT& place) {
  if (!window) return;
  const RECT now = PlaceInParent(window);
  if (!EqualRect(&now, &place)) moves_.push_back({window, place});
}

TMoveBatch::~TMoveBatch() {
  if (moves_.empty() || MoveAll(moves_)) return;
  // A failed batch is dropped whole (and may have moved some): each one alone.
  TraceLastError(L"DeferWindowPos");
  // Places are absolute, so repeating a move that already happened does no harm.
  for (const Pending& m : moves_)
    SetWindowPos(m.window, nullptr, m.place.left, m.place.top, m.place.right - m.place.left,
                 m.place.bottom - m.place.top, kMoveFlags);
}

}  // namespace tandor::vcl
