#include "transfer_cycle.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandor {
namespace {

// A timer as the toolkit's: it fires one interval after it was started and
// not while stopped. The clock moves only when a step takes time.
class SimulatedWindow : public TransferCycleHost {
 public:
  std::vector<std::string> calls;
  std::int64_t now = 0;
  int interval = kFirstTickIntervalMs;
  bool enabled = true;
  std::int64_t started_at = 0;
  Handle32 listener = 0;
  bool meldungen = false;
  std::function<void()> on_poll = [] {};
  std::function<void()> on_register = [] {};

  void StopTimer() override {
    calls.push_back("Stop");
    enabled = false;
  }
  void StartTimer() override {
    calls.push_back("Start");
    enabled = true;
    started_at = now;
  }
  void SetInterval(int ms) override {
    calls.push_back("Interval " + std::to_string(ms));
    interval = ms;
    if (enabled) started_at = now;
  }
  void HideWindow() override { calls.push_back("Hide"); }
  Handle32 ListenerHandle() override { return listener; }
  bool Meldungen() override { return meldungen; }
  void RegisterWlanListener() override {
    calls.push_back("Register");
    on_register();
  }
  void Button2Click() override {
    calls.push_back("Poll");
    on_poll();
  }
  void OpenTextChannel() override { calls.push_back("Channel"); }
};

// Runs the timer until `until`; returns when each tick began.
std::vector<std::int64_t> RunUntil(SimulatedWindow& w, TransferCycle& cycle, std::int64_t until,
                                   int* failures) {
  std::vector<std::int64_t> starts;
  while (w.enabled && w.started_at + w.interval <= until) {
    w.now = w.started_at + w.interval;
    starts.push_back(w.now);
    try {
      cycle.Timer1Timer(w);
    } catch (const std::exception&) {
      ++*failures;
    }
  }
  return starts;
}

TEST(TransferCycle, FirstTickHidesAndSwitchesToTenSeconds) {
  SimulatedWindow w;
  TransferCycle cycle;
  cycle.Timer1Timer(w);
  cycle.Timer1Timer(w);
  EXPECT_EQ(w.calls, (std::vector<std::string>{"Stop", "Hide", "Interval 10000", "Register", "Poll", "Start",
                                               "Stop", "Register", "Poll", "Start"}));
  EXPECT_FALSE(cycle.FirstTick());
}

TEST(TransferCycle, StepsFollowListenerAndCheckBox) {
  struct Case {
    const char* name;
    Handle32 listener;
    bool meldungen;
    bool poll_checks_the_box;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"unregistered, polling", 0, false, false, {"Stop", "Register", "Poll", "Start"}},
      {"registered, polling", 0x90, false, false, {"Stop", "Poll", "Start"}},
      {"text messages", 0x90, true, false, {"Stop", "Channel", "Start"}},
      {"box checked during the poll", 0x90, false, true, {"Stop", "Poll", "Channel", "Start"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedWindow w;
    TransferCycle cycle;
    cycle.Timer1Timer(w);  // past the first tick
    w.calls.clear();
    w.listener = c.listener;
    w.meldungen = c.meldungen;
    if (c.poll_checks_the_box) w.on_poll = [&w] { w.meldungen = true; };
    cycle.Timer1Timer(w);
    EXPECT_EQ(w.calls, c.expected);
  }
}

TEST(TransferCycle, FailureEndsTheTickRestartsTheTimerAndPassesOn) {
  for (bool in_register : {false, true}) {
    SCOPED_TRACE(in_register);
    SimulatedWindow w;
    TransferCycle cycle;
    auto fail = [] { throw std::runtime_error("USB transfer failed"); };
    if (in_register) {
      w.on_register = fail;
    } else {
      w.on_poll = fail;
    }
    w.meldungen = false;
    EXPECT_THROW(cycle.Timer1Timer(w), std::runtime_error);
    EXPECT_EQ(w.calls.back(), "Start");
    EXPECT_TRUE(w.enabled);
    EXPECT_EQ(w.interval, kTickIntervalMs);
    EXPECT_FALSE(cycle.FirstTick());
  }
}

TEST(TransferCycle, TicksComeOneIntervalAfterThePreviousTickEnded) {
  SimulatedWindow w;
  TransferCycle cycle;
  int tick = 0;
  w.on_poll = [&] {
    ++tick;
    if (tick == 2) w.now += 60000;  // a message box left open for a minute
    if (tick == 3) {
      w.now += 500;
      throw std::runtime_error("USB transfer failed");
    }
  };
  int failures = 0;
  const auto starts = RunUntil(w, cycle, 120000, &failures);
  EXPECT_EQ(starts, (std::vector<std::int64_t>{1000, 11000, 81000, 91500, 101500, 111500}));
  EXPECT_EQ(failures, 1);
}

}  // namespace
}  // namespace tandor
