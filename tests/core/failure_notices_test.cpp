/*
 * Failures and texts go through a WorkGate here, and the tests check whether they end up in the
 * notification area, in a box or in the log. The gate hands failures to FailureNotices, which
 * decides from the setting and the clock; both sinks merely record what they are given. Time is a
 * plain variable that the tests move forward by hand, so the quiet interval is checked to the
 * millisecond without waiting. What is recorded accumulates over a test unless the test clears it.
 */
#include "failure_notices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_settings.h"
#include "recording_activity_log.h"
#include "work_gate.h"

namespace tandor {
namespace {

using namespace std::chrono_literals;
using Kind = BoxDisplay::Kind;
using Strings = std::vector<std::wstring>;

class Boxes final : public BoxDisplay {
 public:
  // The "! " prefix puts the kind into the recorded string, so one comparison checks both the text
  // and whether it was the error box.
  bool Show(Kind kind, const std::wstring& text) override {
    shown.push_back((kind == Kind::kFailure ? L"! " : L"") + text);
    // The callback is moved out and cleared before it runs, because it may open another box
    // through the gate and re-enter Show. It therefore fires for one box only.
    if (on_open) {
      auto run = std::move(on_open);
      on_open = nullptr;
      run();
    }
    return true;
  }
  Strings shown;
  // Runs before Show returns, which stands for work that arrives while the box is still open.
  std::function<void()> on_open;
};

// The notification area as the notices use it.
class Area final : public NoticeSink {
 public:
  // The text is recorded even when `accepts` is false, so `notified` lists attempts, not
  // successes.
  bool Notify(const std::wstring& text) override {
    notified.push_back(text);
    return accepts;
  }
  void Warn(const std::wstring& newest) override { warnings.push_back(newest); }
  void WakeAfter(std::chrono::milliseconds wait) override { wakes.push_back(wait); }
  Strings notified;
  Strings warnings;
  std::vector<std::chrono::milliseconds> wakes;
  bool accepts = true;
};

// Widens byte by byte, which is enough for the ASCII messages thrown in these tests.
std::wstring Describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    const std::string what = e.what();
    return std::wstring(what.begin(), what.end());
  }
}

class FailureNoticesTest : public ::testing::Test {
 protected:
  FailureNoticesTest() {
    settings.value.Hinweise_Infobereich = true;
    gate.RouteFailures(&notices);
  }
  bool Logged(const std::wstring& line) const {
    return std::find(log.lines.begin(), log.lines.end(), line) != log.lines.end();
  }

  // The order of these members matters: the notices take the area, log and settings, and the gate
  // is given a pointer to the notices. Declared last, the gate is destroyed first.
  Boxes boxes;
  Area area;
  test::RecordingActivityLog log;
  test::FakeSettings settings;
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  FailureNotices notices{area, log, settings, [this] { return now; }};
  WorkGate gate{boxes, log, &Describe};
};

// What reaches the gate, with the notices on and off: failures become
// notices, texts for a person stay boxes; off, everything is a box as before.
TEST_F(FailureNoticesTest, FailuresBecomeNoticesAndTextsStayBoxes) {
  struct Case {
    const char* what;
    std::function<void(WorkGate&)> raise;
    bool failure;
    std::wstring text;
    // Has no effect on a failure while notices are on, since no box opens then.
    bool error_box;  // the toolkit's error box when shown as a box
  };
  const Case cases[] = {
      {"a failure message", [](WorkGate& g) { g.Run([&] { g.ShowMessage(L"CSV gesperrt"); }); }, true,
       L"CSV gesperrt", false},
      {"a failure message outside work", [](WorkGate& g) { g.ShowMessage(L"CSV gesperrt"); }, true,
       L"CSV gesperrt", false},
      {"the error box", [](WorkGate& g) { g.ShowFailure(L"TD_Prepare kaputt"); }, true, L"TD_Prepare kaputt",
       true},
      {"what leaves the work",
       [](WorkGate& g) { g.Run([] { throw std::runtime_error("Bibliothek kaputt"); }); }, true,
       L"Bibliothek kaputt", true},
      {"a terminal's text", [](WorkGate& g) { g.Run([&] { g.ShowText(L"4012345678901"); }); }, false,
       L"4012345678901", false},
      {"a text of the channel", [](WorkGate& g) { g.Run([&] { g.ShowThen(L"4012345678901", nullptr); }); },
       false, L"4012345678901", false},
  };
  for (const bool on : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (on ? ", notices on" : ", notices off"));
      settings.value.Hinweise_Infobereich = on;
      boxes.shown.clear();
      area.notified.clear();
      // All rounds share one fixture and one clock. Without this step the second failure would be
      // held back and `notified` would stay empty.
      now += 1h;  // out of the quiet interval of the case before
      c.raise(gate);
      if (on && c.failure) {
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(area.notified, Strings{c.text});
      } else {
        EXPECT_EQ(boxes.shown, Strings{(c.error_box ? L"! " : L"") + c.text});
        EXPECT_TRUE(area.notified.empty());
      }
    }
  }
}

// The count is of failures, not of different texts: the repeated message counts twice, giving 3,
// while the terminal's text is not counted and opens its box at once.
TEST_F(FailureNoticesTest, FailuresOfOneWorkMakeOneNotificationWithTheirCount) {
  Strings during_work;
  gate.Run([&] {
    gate.ShowMessage(L"Fehler bei der Erstellung der Daten-Datei!");
    gate.ShowText(L"4012345678901");
    gate.ShowMessage(L"Datei konnte auf dem Gerät nicht gelöscht werden!");
    gate.ShowMessage(L"Fehler bei der Erstellung der Daten-Datei!");
    // Copied inside the work, because by the time Run returns the notification has already been
    // made.
    during_work = area.notified;
  });
  EXPECT_TRUE(during_work.empty()) << "nothing before the work has ended";
  EXPECT_EQ(area.notified, Strings{L"3 Fehler, zuletzt: Fehler bei der Erstellung der Daten-Datei!"});
  EXPECT_EQ(boxes.shown, Strings{L"4012345678901"});
  // Each one warns at once, naming itself, and is in the log.
  EXPECT_EQ(area.warnings, (Strings{L"Fehler bei der Erstellung der Daten-Datei!",
                                    L"Datei konnte auf dem Gerät nicht gelöscht werden!",
                                    L"Fehler bei der Erstellung der Daten-Datei!"}));
  EXPECT_TRUE(Logged(L"Hinweis: Datei konnte auf dem Gerät nicht gelöscht werden!"));
  EXPECT_TRUE(
      Logged(L"Hinweis im Infobereich: 3 Fehler, zuletzt: Fehler bei der Erstellung der Daten-Datei!"));
  EXPECT_EQ(notices.Held(), 0u);
}

// At most one notification in ten seconds: what fails in between waits for
// the end of the quiet interval and then comes as one, with its count.
TEST_F(FailureNoticesTest, WithinTheQuietIntervalFailuresAreFoldedIntoTheNextNotification) {
  gate.Run([&] { gate.ShowMessage(L"eins"); });
  ASSERT_EQ(area.notified, Strings{L"eins"});

  now += 3s;
  gate.Run([&] { gate.ShowMessage(L"zwei"); });
  now += 4s;
  gate.ShowFailure(L"drei");
  EXPECT_EQ(area.notified, Strings{L"eins"});
  // "zwei" comes 3 s after "eins" and leaves 10 - 3 = 7 s to wait; "drei" comes at 7 s and leaves
  // 3 s.
  EXPECT_EQ(notices.Held(), 2u);
  // Each asks to be woken when the interval is over, counted from "eins".
  EXPECT_EQ(area.wakes, (std::vector<std::chrono::milliseconds>{7000ms, 3000ms}));

  // 3 s + 4 s + 2.999 s = 9.999 s since "eins", so the flush must do nothing. One millisecond
  // later exactly 10 s have passed, and that is enough.
  now += 2999ms;
  gate.FlushNotices();
  EXPECT_EQ(area.notified.size(), 1u) << "one millisecond too early";
  now += 1ms;
  gate.FlushNotices();
  EXPECT_EQ(area.notified, (Strings{L"eins", L"2 Fehler, zuletzt: drei"}));

  // A wake that comes while work runs leaves the notification to its end.
  now += 20s;
  // The interval is long over here, so only the running work can hold the notification back.
  gate.Run([&] {
    gate.ShowMessage(L"vier");
    gate.FlushNotices();
    EXPECT_EQ(area.notified.size(), 2u);
  });
  EXPECT_EQ(area.notified.back(), L"vier");
}

// The inner Run starts while the outer one is still inside its box. Its failure must be notified
// when the inner work ends, or it would wait for someone to close the box.
TEST_F(FailureNoticesTest, WorkInsideATextsBoxNotifiesAtItsOwnEnd) {
  Strings while_open;
  boxes.on_open = [&] {
    gate.Run([&] { gate.ShowMessage(L"CSV gesperrt"); });
    while_open = area.notified;
  };
  gate.Run([&] { gate.ShowText(L"4012345678901"); });
  EXPECT_EQ(boxes.shown, Strings{L"4012345678901"});
  EXPECT_EQ(while_open, Strings{L"CSV gesperrt"}) << "not held back until the text's box is closed";
}

// The first failure is taken as a notice while the setting is on and is still notified at the end
// of the work, although the setting is off by then.
TEST_F(FailureNoticesTest, TheSettingIsReadWhenTheFailureComes) {
  gate.Run([&] {
    gate.ShowMessage(L"als Hinweis");
    settings.value.Hinweise_Infobereich = false;
    gate.ShowMessage(L"als Meldung");
  });
  EXPECT_EQ(boxes.shown, Strings{L"als Meldung"});
  EXPECT_EQ(area.notified, Strings{L"als Hinweis"});

  // Without a route the setting no longer counts: it is on again, yet the failure opens a box.
  gate.RouteFailures(nullptr);
  settings.value.Hinweise_Infobereich = true;
  gate.ShowMessage(L"ohne Weg");
  EXPECT_EQ(boxes.shown, (Strings{L"als Meldung", L"ohne Weg"}));
}

// A refusal does not fall back to a box; the log line records that the notice was not displayed.
TEST_F(FailureNoticesTest, ANotificationTheShellRefusedIsLoggedAsSuch) {
  area.accepts = false;
  gate.ShowMessage(L"CSV gesperrt");
  EXPECT_TRUE(Logged(L"Hinweis nicht im Infobereich angezeigt: CSV gesperrt"));
  EXPECT_TRUE(boxes.shown.empty()) << "the icon and the log still hold it";
}

}  // namespace
}  // namespace tandor
