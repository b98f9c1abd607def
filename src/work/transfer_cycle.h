#pragma once
#include "pending_work.h"
#include "setting_table.h"
#include "tick_steps.h"

namespace tandor {

inline constexpr int kFirstTickIntervalMs = 1000;
inline constexpr int kTickIntervalMs = 10000;

// What the cycle controls besides the link: its timer and the window.
class CycleWindow {
 public:
  virtual ~CycleWindow() = default;
  virtual void StopTimer() = 0;
  virtual void StartTimer() = 0;
  virtual void SetInterval(int ms) = 0;
  virtual void HideWindow() = 0;
};

// The unattended cycle. Create one per process: FirstTick is never set back.
class TransferCycle {
 public:
  TransferCycle(CycleWindow& window, const SettingsSource& settings, TickSteps& link, PendingWork& pending)
      : window_(window), settings_(settings), link_(link), pending_(pending) {}

  // Pending outputs come first, before the listener and the poll; both wait
  // while the paths are not usable, the listener and the text channel do not. The timer
  // is stopped while a tick runs, so the next tick comes one interval
  // after this one ended. A failure that leaves a step ends the tick and
  // leaves it once the timer runs again: the gate around the tick shows it,
  // one box at a time, while the ticks go on.
  void RunTick();

  bool FirstTick() const { return first_tick_; }

 private:
  void RunSteps();

  CycleWindow& window_;
  const SettingsSource& settings_;
  TickSteps& link_;
  PendingWork& pending_;
  bool first_tick_ = true;
};

}  // namespace tandor
