#pragma once
#include <exception>
#include <optional>
#include <string>

#include "setting_table.h"
#include "library_abi.h"
#include "pending_work.h"

namespace tandor {

inline constexpr int kFirstTickIntervalMs = 1000;
inline constexpr int kTickIntervalMs = 10000;

// What the cycle controls besides the link: its timer, the window and the
// toolkit's error box.
class CycleWindow {
 public:
  virtual ~CycleWindow() = default;
  virtual void StopTimer() = 0;
  virtual void StartTimer() = 0;
  virtual void SetInterval(int ms) = 0;
  virtual void HideWindow() = 0;
  // The toolkit's standard error box; returns when it is closed.
  virtual void ShowFailure(const std::exception_ptr& failure) = 0;
  // The text that box would show.
  virtual std::wstring FailureText(const std::exception_ptr& failure) = 0;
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

// At most one of something open at a time: Open() gives a token while none is,
// and the token's end lets the next one open.
class OneAtATime {
 public:
  class Token {
   public:
    explicit Token(bool& open) : open_(open) { open_ = true; }
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() { open_ = false; }

   private:
    bool& open_;
  };
  // Empty while a token lives.
  std::optional<Token> Open() {
    if (open_) return std::nullopt;
    return std::optional<Token>(std::in_place, open_);
  }

 private:
  bool open_ = false;
};

// The unattended cycle. Create one per process: FirstTick is never set back.
class TransferCycle {
 public:
  TransferCycle(CycleWindow& window, const SettingsSource& settings, TickSteps& link, PendingWork& pending)
      : window_(window), settings_(settings), link_(link), pending_(pending) {}

  // Pending outputs come first, before the listener and the poll; both wait
  // while the paths are not usable, the listener and the text channel do not. The timer
  // is stopped while a tick runs, so the next tick comes one interval
  // after this one ended. A failure that leaves a step ends the tick, restarts
  // the timer and is shown in the toolkit's error box; while that box is open,
  // later failures of the cycle leave only a trace.
  void RunTick();

  bool FirstTick() const { return first_tick_; }

 private:
  void ReportFailure(const std::exception_ptr& failure);

  CycleWindow& window_;
  const SettingsSource& settings_;
  TickSteps& link_;
  PendingWork& pending_;
  bool first_tick_ = true;
  OneAtATime failure_box_;
};

}  // namespace tandor
