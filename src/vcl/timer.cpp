#include "timer.h"

#include "application.h"
#include "control.h"

namespace tandor::vcl {
namespace {
constexpr UINT_PTR kTimerId = 1;
constexpr wchar_t kTimerClass[] = L"TandorTimer";
}  // namespace

TTimer::TTimer(UINT interval, bool enabled) : interval_(interval), enabled_(enabled) {
  window_.reset(CreateToolkitWindow(kTimerClass, &TTimer::Proc, 0, 0, L"", 0, 0, 0, 0, HWND_MESSAGE, this));
  Update();
}

TTimer::~TTimer() {
  if (window_) {
    KillTimer(window_.get(), kTimerId);
    SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
  }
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
  KillTimer(window_.get(), kTimerId);
  if (enabled_ && interval_ > 0) SetTimer(window_.get(), kTimerId, interval_, nullptr);
}

LRESULT CALLBACK TTimer::Proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  TTimer* timer = WrapperOf<TTimer>(window, msg, lparam);
  if (msg == WM_TIMER && wparam == kTimerId && timer) {
    Guarded([&] {
      if (timer->OnTimer) timer->OnTimer();
    });
    return 0;
  }
  return DefWindowProcW(window, msg, wparam, lparam);
}

}  // namespace tandor::vcl
