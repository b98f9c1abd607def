#pragma once
#include <windows.h>

#include <functional>

#include "handles.h"

namespace tandor::vcl {

// A window timer on its own message-only window; ticks come through the
// message loop of the thread that made it. An exception of OnTimer is shown
// in the standard box and the timer goes on as OnTimer left it.
class TTimer {
 public:
  explicit TTimer(UINT interval = 1000, bool enabled = true);
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  UINT Interval() const { return interval_; }
  // A running timer starts its period anew.
  void SetInterval(UINT interval);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  std::function<void()> OnTimer;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);
  void Update();

  UniqueHwnd window_;
  UINT interval_;
  bool enabled_;
};

}  // namespace tandor::vcl
