#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "activity_log.h"
#include "csv_step.h"
#include "device_settings.h"
#include "message_sink.h"
#include "naming.h"
#include "terminal_library.h"
#include "undeleted_deliveries.h"

namespace tandor {

// What a transfer works with: the terminal, the settings it reads and where
// its side effects go. Nothing here continues the flow elsewhere.
struct TransferPorts {
  using Conversion = std::function<bool(const std::string& local, const CsvOptions& options,
                                        MessageSink& messages, ActivityLog& log)>;

  TerminalLibrary& library;
  const DeviceSettings& settings;
  MessageSink& messages;
  ActivityLog& log;
  // The local wall clock.
  std::function<LocalTime()> now;
  // The conversion step; tests may stand in for it.
  Conversion convert = &tandor::ConvertToCsv;
};

// What the link hands each terminal it has opened to.
class TerminalService {
 public:
  virtual ~TerminalService() = default;
  // terminal says in the log which one it is ("USB 0", "COM5", "WLAN").
  virtual void Serve(Handle32 handle, const std::wstring& terminal) = 0;
};

inline constexpr wchar_t kConversionFailedMessage[] = L"Fehler bei der Erstellung der Daten-Datei!";
inline constexpr wchar_t kCopyFailedMessage[] = L"Fehler beim Kopieren der Daten-Datei!";
inline constexpr wchar_t kDeleteFailedMessage[] = L"Datei konnte auf dem Gerät nicht gelöscht werden!";

// The device transfer. Serves one open connection: file check, download into
// the backup folder, delete on the terminal, copy or conversion, lookup
// upload. Neither opens nor closes the connection. Exceptions of the steps
// pass to the caller. A failed download leaves nothing at the backup name; a
// delivery whose delete failed is told once, and the same bytes downloaded
// again are not delivered again (only the delete is retried). Create one per
// process: it remembers those deliveries.
class Transfer final : public TerminalService {
 public:
  explicit Transfer(TransferPorts ports) : ports_(std::move(ports)) {}

  void Serve(Handle32 handle, const std::wstring& terminal) override { TransferFromDevice(handle, terminal); }
  void TransferFromDevice(Handle32 handle, std::wstring_view terminal = {});
  // Sends the lookup file when Lockup is on and the file is there; deletes it
  // on the PC only after a successful upload.
  void UploadLookupFile(Handle32 handle);
  // Converts the downloaded file (ANSI path) with the settings of now; false
  // on failure.
  bool ConvertToCsv(const std::string& local);

  UndeletedDeliveries& Undeleted() { return undeleted_; }

 private:
  TransferPorts ports_;
  UndeletedDeliveries undeleted_;
};

// A library handle as the log shows it.
std::wstring HandleText(Handle32 handle);

// True when remote_directory on the terminal lists an entry named wanted,
// compared blind to the case of ASCII letters only.
bool DeviceFileExists(const std::wstring& wanted, Handle32 handle, TerminalLibrary& library,
                      const std::string& remote_directory);

// LocalDataFileName for the clock reading now, moved on by whole seconds while
// a file of that name exists, so no earlier backup is ever replaced; nullopt
// when every name within the bound is taken.
std::optional<std::string> FreshLocalDataFileName(std::wstring_view sicherungspfad, LocalTime now);

}  // namespace tandor
