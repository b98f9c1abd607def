/*
 * Calls OnTimer for WM_TIMER messages that reach a hidden window of the timer's own. The
 * constructor and both setters store the new state and leave it to Update to stop or start the
 * system timer.
 */
#include "timer.h"

#include "application.h"

namespace tandor::vcl {
namespace {
constexpr UINT_PTR kTimerId = 1;
constexpr wchar_t kTimerClass[] = L"TandorTimer";
}  // namespace

TTimer::TTimer(UINT interval, bool enabled) : interval_(interval), enabled_(enabled) {
  CreateOwn(kTimerClass, MessageOnly());
  Update();
}

TTimer::~TTimer() {
  if (Handle()) KillTimer(Handle(), kTimerId);
  DestroyHandle();
}

void TTimer::SetInterval(UINT interval) {
  if (interval == interval_) return;
  interval_ = interval;
  Update();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

void TTimer::Update() {
  // Stopped first in every case, so disabling or an interval of 0 leaves nothing running.
  KillTimer(Handle(), kTimerId);
  if (enabled_ && interval_ > 0) SetTimer(Handle(), kTimerId, interval_, nullptr);
}

void TTimer::WndProc(TMessage& m) {
  if (m.Msg == WM_TIMER && m.WParam == kTimerId) {
    m.Result = 0;
    if (OnTimer) OnTimer();
    return;
  }
  TWindow::WndProc(m);
}

}  // namespace tandor::vcl
