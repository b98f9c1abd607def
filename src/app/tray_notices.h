#pragma once
#include <chrono>
#include <functional>
#include <string>

#include "failure_notices.h"
#include "timer.h"

namespace tandor {

class TDorir;

// Notices at the window's tray icon: its balloon, its warning picture and
// tooltip, and a timer for the notification that waits out the quiet interval.
class TrayNotices final : public NoticeSink {
 public:
  explicit TrayNotices(TDorir& form);
  bool Notify(const std::wstring& text) override;
  void Warn(const std::wstring& newest) override;
  void WakeAfter(std::chrono::milliseconds wait) override;

  // When the wait asked for is over.
  std::function<void()> OnWake;

 private:
  TDorir& form_;
  vcl::TTimer wake_{1000, false};
};

}  // namespace tandor
