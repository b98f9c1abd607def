#pragma once
#include <windows.h>

#include <functional>

#include "window.h"

namespace tandor::vcl {

// A window timer on its own message-only window; ticks come through the
// message loop of the thread that made it. An exception of OnTimer is shown
// in the standard box and the timer goes on as OnTimer left it.
class TTimer : private TWindow {
 public:
  explicit TTimer(UINT interval = 1000, bool enabled = true);
  ~TTimer() override;
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  UINT Interval() const { return interval_; }
  // A running timer starts its period anew.
  void SetInterval(UINT interval);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  std::function<void()> OnTimer;

 protected:
  void WndProc(TMessage& message) override;

 private:
  void Update();

  UINT interval_;
  bool enabled_;
};

}  // namespace tandor::vcl
