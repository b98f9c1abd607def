#pragma once
#include <memory>
#include <optional>

#include "Unit1.h"
#include "activity_log.h"
#include "backup_retention.h"
#include "delivery_history.h"
#include "delivery_journal.h"
#include "device_hosts.h"
#include "device_link.h"
#include "device_work.h"
#include "failure_notices.h"
#include "library_loader.h"
#include "message_sink.h"
#include "process_log.h"
#include "setting_table.h"
#include "state_lines.h"
#include "transfer.h"
#include "transfer_cycle.h"
#include "tray_notices.h"
#include "work_gate.h"

namespace tandor {

class TerminalLibrary;
class CommunicationLibrary;

// The composition root: the terminal libraries, the settings snapshot, the
// gate, the transfer, the link and the cycle, and the window over them.
// Building it runs the start-up sequence: with a library file missing, or one
// that cannot be loaded, it shows the message, terminates the application
// and leaves everything else undone; Started() is then false.
class Station {
 public:
  struct Parts {
    // Shows the boxes; the toolkit's plain boxes when none.
    MessageSink* boxes = nullptr;
    LibraryLoader* libraries = nullptr;
    // Must outlive the text channel's worker, which writes to it until the
    // process ends.
    ActivityLog* log = nullptr;
    // Kept in memory only when none.
    DeliveryJournal* journal = nullptr;
    // The process's gate, which the worker uses until the process ends; the
    // station makes its own over boxes when none.
    WorkGate* gate = nullptr;
    // Where each event of a delivery is recorded; kept nowhere when none.
    DeliveryHistory* history = nullptr;
  };
  explicit Station(Parts parts);
  Station(MessageSink* boxes = nullptr, LibraryLoader* libraries = nullptr, ActivityLog* log = nullptr,
          DeliveryJournal* journal = nullptr)
      : Station(Parts{boxes, libraries, log, journal, nullptr}) {}
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  TDorir& Form() { return *form_; }
  bool Started() const { return started_; }
  // Loaded by the start-up check and kept until the process ends; only once
  // Started().
  TerminalLibrary& Terminal() { return *terminal_; }
  CommunicationLibrary& Communication() { return *communication_; }
  WorkGate& Gate() { return *gate_; }
  const CurrentSettings& Settings() const { return settings_; }
  // The snapshot the layers below read, taken from the controls now.
  void TakeSettings();
  // The snapshot in effect with the values of "Weitere Einstellungen" alone
  // taken from the window.
  void TakeMoreSettings();
  DeliveryHistory& History() { return history_; }
  // The log the transfer and the poll write to; a delivered file also shows
  // in the tray icon's tooltip.
  ActivityLog& Log() { return tray_log_; }
  // The link's connections; all 0 before the start has succeeded.
  LinkState Link() const { return link_ ? link_->State() : LinkState{}; }

 private:
  // Hands each line on and puts each delivered file into the tooltip.
  class TrayLog final : public ActivityLog {
   public:
    explicit TrayLog(Station& station) : station_(station) {}
    void Write(const std::wstring& line) override { station_.log_.Write(line); }
    void Delivered(const std::string& file) override;
    void Attention(const std::wstring& text) override;

   private:
    Station& station_;
  };

  // Shows why the start ends and ends it.
  void StopStart(const std::wstring& message);

  MessageSink& boxes_;
  ActivityLog& log_;
  TrayLog tray_log_{*this};
  std::optional<GateDisplay> own_display_;
  std::optional<WorkGate> own_gate_;
  WorkGate* gate_;
  CurrentSettings settings_;
  DeliveryJournal memory_journal_{{}, tray_log_, &LocalClock};
  DeliveryJournal& journal_;
  DeliveryHistory memory_history_{{}, &LocalClock};
  DeliveryHistory& history_;
  StateLines states_{tray_log_, &LocalClock};
  std::unique_ptr<TDorir> form_;
  // Not owned: never unloaded, not even when the station goes (LibraryLoader).
  TerminalLibrary* terminal_ = nullptr;
  CommunicationLibrary* communication_ = nullptr;
  std::optional<DorirLinkSystem> link_system_;
  std::optional<DorirCycleWindow> cycle_window_;
  std::optional<Transfer> transfer_;
  std::optional<DeviceLink> link_;
  std::optional<TransferCycle> cycle_;
  std::optional<BackupRetention> retention_;
  std::optional<DeviceWork> work_;
  // Routed from the gate while the station exists.
  std::optional<TrayNotices> tray_notices_;
  std::optional<FailureNotices> notices_;
  bool started_ = false;
};

}  // namespace tandor
