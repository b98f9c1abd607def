#pragma once
#include <exception>
#include <string>

#include "library_abi.h"

namespace tandor {

inline constexpr int kFirstTickIntervalMs = 1000;
inline constexpr int kTickIntervalMs = 10000;

// What a tick needs from the main window. Meldungen() is asked anew each time.
class TransferCycleHost {
 public:
  virtual ~TransferCycleHost() = default;
  virtual void StopTimer() = 0;
  virtual void StartTimer() = 0;
  virtual void SetInterval(int ms) = 0;
  virtual void HideWindow() = 0;
  virtual Handle32 ListenerHandle() = 0;
  virtual bool Meldungen() = 0;
  virtual void RegisterWlanListener() = 0;
  virtual void Button2Click() = 0;
  virtual void OpenTextChannel() = 0;
  // The toolkit's standard error box; returns when it is closed.
  virtual void ShowFailure(const std::exception_ptr& failure) = 0;
  // The text that box would show.
  virtual std::wstring FailureText(const std::exception_ptr& failure) = 0;
};

// The unattended cycle. Create one per process: FirstTick is never set back.
class TransferCycle {
 public:
  // The timer is stopped while a tick runs, so the next tick comes one interval
  // after this one ended. A failure that leaves a step ends the tick, restarts
  // the timer and is shown in the toolkit's error box; while that box is open,
  // later failures of the cycle leave only a trace.
  void Timer1Timer(TransferCycleHost& host);

  bool FirstTick() const { return first_tick_; }

 private:
  void ReportFailure(TransferCycleHost& host, const std::exception_ptr& failure);

  bool first_tick_ = true;
  bool failure_box_open_ = false;
};

}  // namespace tandor
