#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <optional>
#include <string>
#include <string_view>

#include "activity_log.h"
#include "csv_step.h"
#include "delivery_history.h"
#include "delivery_journal.h"
#include "delivery_steps.h"
#include "message_sink.h"
#include "naming.h"
#include "output_writer.h"
#include "pending_work.h"
#include "state_lines.h"
#include "terminal_library.h"
#include "terminal_name.h"
#include "terminal_service.h"

namespace tandor {

// What a transfer works with: the terminal, the settings it reads and where
// its side effects go. Nothing here continues the flow elsewhere.
struct TransferPorts {
  using Conversion = ::tandor::Conversion;

  TerminalLibrary& library;
  // The settings in effect; each transfer reads the snapshot it started with.
  const SettingsSource& settings;
  MessageSink& messages;
  ActivityLog& log;
  // What outlasts the process: every delivery whose output is owed or whose
  // file may still be on its terminal.
  DeliveryJournal& journal;
  // Lines that would come every tick.
  StateLines& states;
  // The local wall clock.
  std::function<LocalTime()> now;
  // The conversion step; tests may stand in for it.
  Conversion convert = &tandor::WriteCsvOutput;
  // Where each event of a delivery is told; none keeps no history.
  HistorySink* history = nullptr;
  // The bytes free on the journal's disk; none: the journal's own folder.
  std::function<std::optional<std::uint64_t>()> free_bytes = nullptr;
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

// While more outputs than this wait, or the journal's disk has less than
// this free, no new file is taken from any terminal: they keep their data.
inline constexpr std::size_t kMaxWaitingOutputs = 100;
inline constexpr std::uint64_t kMinFreeBytes = std::uint64_t{32} << 20;

// The device transfer. Serves one open connection: file check, download into
// the backup folder, the journal's note that the delivery is owed, delete on
// the terminal, the output, lookup upload; the boxes come after all of it.
// Neither opens nor closes the connection. Exceptions of the steps pass to
// the caller. A failed download leaves nothing at the backup name. The same
// bytes as a delivery whose delete is not confirmed are that delivery: only
// the delete is tried again. An output that could not be written stays owed
// in the journal and is tried again on every tick until it is written or the
// user gives it up.
class Transfer final : public TerminalService, public PendingWork {
 public:
  explicit Transfer(TransferPorts ports);

  void Serve(Handle32 handle, const std::wstring& terminal) override { TransferFromDevice(handle, terminal); }
  void TransferFromDevice(Handle32 handle, std::wstring_view terminal = {});
  // Sends the lookup file when Lockup is on and the file is there and nobody
  // is writing it; deletes it on the PC only after a successful upload, and
  // only the file that was sent.
  void UploadLookupFile(Handle32 handle, const SettingsSnapshot& settings);
  // Each pending output once more, in delivery order, with the settings of
  // now and without a box. Begins a new poll.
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
  // "Verwerfen": the user gives up the owed output of delivery number; its
  // data stays in its backup. False, with why, when nothing is owed.
  bool GiveUp(std::uint64_t number, std::wstring& why);
  // Whether a new file may be taken from a terminal now (not too many
  // outputs waiting, room for the journal); says so once per state.
  bool TakesNewFiles();

 private:
  struct Boxes;
  // The tooltip says so while an output waits for its file to be taken.
  void ShowWaiting();
  bool Listed(Handle32 handle, const SettingsSnapshot& s, std::wstring_view terminal);
  void Deliver(Handle32 handle, const SettingsSnapshot& s, const std::string& local,
               std::wstring_view terminal, Boxes& boxes);
  // A delivery's file is no longer on its terminal.
  void Gone(std::uint64_t number);
  void SettleRepeat(Handle32 handle, const SettingsSnapshot& s, std::uint64_t number,
                    const std::string& local, std::wstring_view terminal);

  TransferPorts ports_;
  DeliverySteps steps_;
  std::wstring journal_refusal_;
  std::wstring held_back_;
  bool waiting_shown_ = false;
  // The deliveries a terminal's file was matched to in this poll, which
  // begins with each tick's retry.
  std::set<std::uint64_t> taken_in_poll_;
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
