#include "transfer_cycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_settings.h"
#include "recording_activity_log.h"
#include "work_gate.h"

namespace tandor {
namespace {

// A timer as the toolkit's: it fires one interval after it was started and
// not while stopped. The clock moves only when a step takes time.
class SimulatedWindow : public CycleWindow, public TickSteps, public PendingWork {
 public:
  std::vector<std::string> calls;
  std::int64_t now = 0;
  int interval = kFirstTickIntervalMs;
  bool enabled = true;
  std::int64_t started_at = 0;
  Handle32 listener = 0;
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
    // A new interval restarts a running timer only. The first tick sets it while the timer is
    // stopped, so there the count begins with StartTimer.
    if (enabled) started_at = now;
  }
  void HideWindow() override { calls.push_back("Hide"); }
  Handle32 ListenerHandle() const override { return listener; }
  // The cycle reads only Meldungen; off, as the window's first start is not.
  test::FakeSettings settings{[] {
    SettingsSnapshot s;
    s.Meldungen = false;
    return s;
  }()};
  void RegisterWlanListener() override {
    calls.push_back("Register");
    on_register();
  }
  void PollTerminals() override {
    calls.push_back("Poll");
    on_poll();
  }
  void OpenTextChannel() override { calls.push_back("Channel"); }
  bool paths_usable = true;
  bool PathsUsable() override {
    calls.push_back(paths_usable ? "Paths" : "Paths refused");
    return paths_usable;
  }
  void RetryPendingOutputs() override { calls.push_back("Pending"); }
};

// The gate's boxes, modal as the toolkit's: the timer fires while one is open,
// and its tick runs through the gate as the window's does.
class ModalBoxes final : public BoxDisplay {
 public:
  std::vector<std::wstring> shown;
  int open = 0;
  int most_open = 0;
  std::function<void()> while_open = [] {};
  bool Show(Kind, const std::wstring& text) override {
    shown.push_back(text);
    most_open = std::max(most_open, ++open);
    while_open();
    --open;
    return true;
  }
};

std::wstring Describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    const std::string what = e.what();
    return std::wstring(what.begin(), what.end());
  }
}

struct Gate {
  ModalBoxes boxes;
  test::RecordingActivityLog log;
  WorkGate gate{boxes, log, &Describe};
};

// Runs the timer until `until`, each tick through the gate; returns when each
// tick began.
std::vector<std::int64_t> RunUntil(SimulatedWindow& w, TransferCycle& cycle, WorkGate& gate,
                                   std::int64_t until) {
  std::vector<std::int64_t> starts;
  while (w.enabled && w.started_at + w.interval <= until) {
    w.now = w.started_at + w.interval;
    starts.push_back(w.now);
    gate.Run([&] { cycle.RunTick(); });
  }
  return starts;
}

TEST(TransferCycle, FirstTickHidesAndSwitchesToTenSeconds) {
  SimulatedWindow w;
  TransferCycle cycle{w, w.settings, w, w};
  cycle.RunTick();
  cycle.RunTick();
  // The second tick has neither Hide nor Interval: both belong to the first tick alone.
  EXPECT_EQ(w.calls, (std::vector<std::string>{"Stop", "Hide", "Interval 10000", "Paths", "Pending",
                                               "Register", "Poll", "Start", "Stop", "Paths", "Pending",
                                               "Register", "Poll", "Start"}));
  EXPECT_FALSE(cycle.FirstTick());
}

TEST(TransferCycle, StepsFollowListenerAndCheckBox) {
  struct Case {
    const char* name;
    Handle32 listener;
    bool meldungen;
    bool poll_checks_the_box;
    std::vector<std::string> expected;
    bool paths_usable = true;
  };
  const Case cases[] = {
      // Pending outputs come first on every tick, before the listener and the poll.
      {"unregistered, polling", 0, false, false, {"Stop", "Paths", "Pending", "Register", "Poll", "Start"}},
      {"registered, polling", 0x90, false, false, {"Stop", "Paths", "Pending", "Poll", "Start"}},
      {"text messages", 0x90, true, false, {"Stop", "Paths", "Pending", "Channel", "Start"}},
      {"box checked during the poll",
       0x90,
       false,
       true,
       {"Stop", "Paths", "Pending", "Poll", "Channel", "Start"}},
      // Paths that cannot be used stop what writes files, not the listener or the texts.
      {"paths refused, polling", 0, false, false, {"Stop", "Paths refused", "Register", "Start"}, false},
      {"paths refused, text messages",
       0x90,
       true,
       false,
       {"Stop", "Paths refused", "Channel", "Start"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedWindow w;
    TransferCycle cycle{w, w.settings, w, w};
    // The first tick adds Hide and Interval to the calls; running it here and clearing the list
    // lets the rows give the steps of an ordinary tick.
    cycle.RunTick();  // past the first tick
    w.calls.clear();
    w.listener = c.listener;
    w.settings.value.Meldungen = c.meldungen;
    // The setting changes in the middle of the tick, so the row passes only if the cycle looks at
    // Meldungen again after the poll.
    if (c.poll_checks_the_box) w.on_poll = [&w] { w.settings.value.Meldungen = true; };
    w.paths_usable = c.paths_usable;
    cycle.RunTick();
    EXPECT_EQ(w.calls, c.expected);
  }
}

TEST(TransferCycle, AFailureEndsTheTickAndLeavesItWithTheTimerRestarted) {
  for (bool in_register : {false, true}) {
    SCOPED_TRACE(in_register);
    SimulatedWindow w;
    TransferCycle cycle{w, w.settings, w, w};
    auto fail = [] { throw std::runtime_error("USB transfer failed"); };
    if (in_register) {
      w.on_register = fail;
    } else {
      w.on_poll = fail;
    }
    w.settings.value.Meldungen = false;
    try {
      cycle.RunTick();
      ADD_FAILURE() << "the failure did not leave the tick";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "USB transfer failed");
    }
    const std::vector<std::string> tail = {in_register ? "Register" : "Poll", "Start"};
    EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), w.calls.rbegin())) << "no step after the failure";
    EXPECT_TRUE(w.enabled);
    EXPECT_EQ(w.interval, kTickIntervalMs);
    EXPECT_FALSE(cycle.FirstTick());
  }
}

// Ticks go on while a failure's box is open; each failure gets its own box,
// shown after the one open, never inside it.
TEST(TransferCycle, ATickThatAlwaysFailsShowsItsBoxesOneAtATime) {
  SimulatedWindow w;
  TransferCycle cycle{w, w.settings, w, w};
  Gate g;
  int ticks = 0;
  w.on_register = [&] { throw std::runtime_error("TD_Prepare failed " + std::to_string(++ticks)); };
  std::vector<bool> timer_during_box;
  g.boxes.while_open = [&] {
    timer_during_box.push_back(w.enabled);
    // The first box sees three more ticks fail; the later boxes see none.
    for (int i = 0; i < 3 && ticks < 4; ++i) {
      w.now = w.started_at + w.interval;
      g.gate.Run([&] { cycle.RunTick(); });
      EXPECT_TRUE(w.enabled);
    }
  };
  g.gate.Run([&] { cycle.RunTick(); });

  EXPECT_EQ(ticks, 4);
  EXPECT_EQ(g.boxes.shown, (std::vector<std::wstring>{L"TD_Prepare failed 1", L"TD_Prepare failed 2",
                                                      L"TD_Prepare failed 3", L"TD_Prepare failed 4"}));
  EXPECT_EQ(g.boxes.most_open, 1);
  EXPECT_EQ(timer_during_box, std::vector<bool>(4, true));
  EXPECT_FALSE(g.gate.BoxOpen());

  // Once the boxes are closed, the next failure is shown again.
  g.boxes.while_open = [] {};
  g.gate.Run([&] { cycle.RunTick(); });
  EXPECT_EQ(g.boxes.shown.size(), 5u);
}

TEST(TransferCycle, TicksComeOneIntervalAfterThePreviousTickEnded) {
  SimulatedWindow w;
  TransferCycle cycle{w, w.settings, w, w};
  int tick = 0;
  w.on_poll = [&] {
    ++tick;
    if (tick == 2) w.now += 60000;  // a message box left open for a minute
    if (tick == 3) {
      w.now += 500;
      throw std::runtime_error("USB transfer failed");
    }
  };
  Gate g;
  const auto starts = RunUntil(w, cycle, g.gate, 120000);
  EXPECT_EQ(starts, (std::vector<std::int64_t>{1000, 11000, 81000, 91500, 101500, 111500}));
  EXPECT_EQ(g.boxes.shown, std::vector<std::wstring>{L"USB transfer failed"});
}

}  // namespace
}  // namespace tandor
