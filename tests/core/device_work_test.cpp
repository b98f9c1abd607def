#include "device_work.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "backup_retention.h"
#include "delivery_journal.h"
#include "fake_communication.h"
#include "fake_settings.h"
#include "recording_activity_log.h"
#include "recording_messages.h"
#include "scripted_terminal.h"
#include "transfer.h"
#include "transfer_cycle.h"
#include "work_gate.h"

namespace tandor {
namespace {

// The tick's steps, the timer and the pending work in one; a step may fail.
class Steps final : public CycleWindow, public TickSteps, public PendingWork {
 public:
  bool fail = false;
  void StopTimer() override {}
  void StartTimer() override {}
  void SetInterval(int) override {}
  void HideWindow() override {}
  Handle32 ListenerHandle() const override { return 0x90; }
  void RegisterWlanListener() override {}
  void PollTerminals() override {
    if (fail) throw std::runtime_error("TD_Prepare failed");
  }
  bool PathsUsable() override { return true; }
  void OpenTextChannel() override {}
  void RetryPendingOutputs() override {}
};

// Nothing of the system is needed by a tick whose steps are faked.
class NoSystem final : public LinkSystem {
 public:
  test::FakeCommunication comm;
  CommunicationLibrary& Communication() override { return comm; }
  std::uint32_t WindowHandle32() override { return 0; }
  std::unique_ptr<DataEvent> CreateDataEvent() override { return nullptr; }
  void StartTextWorker(Handle32, std::unique_ptr<DataEvent>) override {}
};

// Each box with the retention runs seen when it opened.
class Boxes final : public BoxDisplay {
 public:
  explicit Boxes(const int& retention_runs) : retention_runs_(retention_runs) {}
  bool Show(Kind, const std::wstring& text) override {
    shown.push_back(text + L" after " + std::to_wstring(retention_runs_) + L" retention");
    return true;
  }
  std::vector<std::wstring> shown;

 private:
  const int& retention_runs_;
};

std::wstring Describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    const std::string what = e.what();
    return std::wstring(what.begin(), what.end());
  }
}

struct Work {
  test::ScriptedTerminal terminal;  // unscripted: a tick here never reaches it
  test::FakeSettings settings{[] {
    SettingsSnapshot s;
    s.Meldungen = false;
    s.Sicherung_Tage = 0;  // the retention deletes nothing
    return s;
  }()};
  test::RecordingMessages messages;
  test::RecordingActivityLog log;
  StateLines states{log, {}};
  DeliveryJournal journal{{}, log, {}};
  Transfer transfer{
      TransferPorts{terminal, settings, messages, log, journal, states, [] { return LocalTime{}; }}};
  NoSystem system;
  DeviceLink link{LinkPorts{terminal, settings, messages, log, states, system, transfer}};
  Steps steps;
  TransferCycle cycle{steps, settings, steps, steps};
  int retention_runs = 0;
  BackupRetention retention{settings, journal, log,
                            [this] {
                              ++retention_runs;
                              return LocalTime{2024, 5, retention_runs, 12, 0, 0};
                            },
                            [] { return std::int64_t{0}; }};
  Boxes boxes{retention_runs};
  WorkGate gate{boxes, log, &Describe};
  DeviceWork device{gate, cycle, link, transfer, settings, log, &retention};
};

// A failed tick must not keep the old backups: the retention runs after it
// as after any tick, and the failure's box comes once both have run.
TEST(DeviceWork, TheRetentionRunsAfterEveryTickAndBeforeItsBox) {
  struct Case {
    const char* name;
    bool tick_fails;
    std::vector<std::wstring> boxes;
  };
  const Case cases[] = {
      {"the tick succeeds", false, {}},
      {"the tick fails", true, {L"TD_Prepare failed after 2 retention"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Work w;
    w.device.RunTick();  // past the first tick
    w.steps.fail = c.tick_fails;
    w.device.RunTick();
    EXPECT_EQ(w.retention_runs, 2);
    EXPECT_EQ(w.boxes.shown, c.boxes);
    EXPECT_FALSE(w.device.FirstTick());
  }
}

}  // namespace
}  // namespace tandor
