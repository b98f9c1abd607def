#pragma once
#include "setting_table.h"
#include "library_abi.h"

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

// The steps of a tick; DeviceLink runs them.
class TickSteps {
 public:
  virtual ~TickSteps() = default;
  virtual Handle32 ListenerHandle() const = 0;
  virtual void RegisterWlanListener() = 0;
  virtual void PollTerminals() = 0;
  // False when the settings name PC paths that no transfer may use now.
  virtual bool PathsUsable() = 0;
  virtual void OpenTextChannel() = 0;
};

// Work left by earlier ticks, done first on every tick.
class PendingWork {
 public:
  virtual ~PendingWork() = default;
  virtual void RetryPendingOutputs() = 0;
  // False while no terminal may be served (the journal cannot be written).
  virtual bool ReadyForWork() { return true; }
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
