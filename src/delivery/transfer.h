#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "activity_log.h"
#include "conversion_options.h"
#include "csv_step.h"
#include "delivery_history.h"
#include "delivery_journal.h"
#include "message_sink.h"
#include "naming.h"
#include "pending_work.h"
#include "state_lines.h"
#include "terminal_library.h"
#include "terminal_service.h"

namespace tandor {

// What a transfer works with: the terminal, the settings it reads and where
// its side effects go. Nothing here continues the flow elsewhere.
struct TransferPorts {
  using Conversion =
      std::function<CsvOutcome(const std::string& local, const CsvOptions& options, ActivityLog& log)>;

  TerminalLibrary& library;
  // The settings in effect; each transfer reads the snapshot it started with.
  const SettingsSource& settings;
  MessageSink& messages;
  ActivityLog& log;
  // What outlasts the process: deliveries not deleted on their terminal and
  // outputs not yet written.
  DeliveryJournal& journal;
  // Lines that would come every tick.
  StateLines& states;
  // The local wall clock.
  std::function<LocalTime()> now;
  // The conversion step; tests may stand in for it.
  Conversion convert = &tandor::WriteCsvOutput;
  // Where each event of a delivery is told; none keeps no history.
  HistorySink* history = nullptr;
};

// What became of writing a delivery's output again.
struct RewriteOutcome {
  bool written = false;
  bool waiting = false;  // owed until the file of its name has been taken
  std::string output;    // the file it was to write
  std::wstring reason;   // why not, in words for the user
};

inline constexpr wchar_t kConversionFailedMessage[] = L"Fehler bei der Erstellung der Daten-Datei!";
inline constexpr wchar_t kCopyFailedMessage[] = L"Fehler beim Kopieren der Daten-Datei!";
inline constexpr wchar_t kDeleteFailedMessage[] = L"Datei konnte auf dem Gerät nicht gelöscht werden!";

// The device transfer. Serves one open connection: file check, download into
// the backup folder, delete on the terminal, copy or conversion, lookup
// upload; the boxes come after all of it. Neither opens nor closes the
// connection. Exceptions of the steps pass to the caller. A failed download
// leaves nothing at the backup name. A delivery whose delete failed is told
// once, and the same bytes downloaded again are not delivered again (only the
// delete is retried, and the new backup removed). A copy or CSV file that
// could not be written stays pending in the journal and is tried again on
// every tick until it is written.
class Transfer final : public TerminalService, public PendingWork {
 public:
  explicit Transfer(TransferPorts ports) : ports_(std::move(ports)) {}

  void Serve(Handle32 handle, const std::wstring& terminal) override { TransferFromDevice(handle, terminal); }
  void TransferFromDevice(Handle32 handle, std::wstring_view terminal = {});
  // Sends the lookup file when Lockup is on and the file is there and nobody
  // is writing it; deletes it on the PC only after a successful upload, and
  // only the file that was sent.
  void UploadLookupFile(Handle32 handle, const SettingsSnapshot& settings);
  // Each pending output once more, in delivery order, with the settings of
  // now and without a box.
  void RetryPendingOutputs() override;
  // False while the journal cannot be written: then no terminal is served and
  // nothing deleted. The box comes once per cause, the log once per state.
  bool ReadyForWork() override;
  // "Erneut ausgeben": the output of the backup written again with the
  // settings of now, owed in the journal like a delivery's, so that a failure
  // stays pending and is tried again on every tick. terminal and remote say
  // where it once came from (empty where not known).
  RewriteOutcome WriteAgain(const std::string& backup, const std::wstring& terminal = {},
                            const std::string& remote = {});

 private:
  // The tooltip says so while an output waits for its file to be taken.
  void ShowWaiting();

  TransferPorts ports_;
  std::wstring journal_refusal_;
  bool waiting_shown_ = false;
};

// True when remote_directory on the terminal lists an entry named wanted,
// compared blind to the case of ASCII letters only.
bool DeviceFileExists(const std::wstring& wanted, Handle32 handle, TerminalLibrary& library,
                      const std::string& remote_directory);

// LocalDataFileName for the clock reading now, moved on by whole seconds while
// a file of that name exists, so no earlier backup is ever replaced; nullopt
// when every name within the bound is taken.
std::optional<std::string> FreshLocalDataFileName(std::wstring_view sicherungspfad, LocalTime now);

}  // namespace tandor
