#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "activity_log.h"
#include "message_sink.h"
#include "naming.h"
#include "terminal_library.h"
#include "undeleted_deliveries.h"

namespace tandor {

// What a device transfer needs from the main window. Every setting is read at
// the moment its step runs, so edits made while a message box is open count.
class TransferHost {
 public:
  virtual ~TransferHost() = default;
  virtual TerminalLibrary& Library() = 0;

  virtual std::wstring SourceDatei() const = 0;
  virtual std::wstring Sicherungspfad() const = 0;
  virtual std::wstring Ausgabepfad() const = 0;
  virtual std::wstring LockupDatei() const = 0;
  virtual std::wstring CsvDatei() const = 0;
  virtual std::wstring LockupGeraet() const = 0;
  virtual std::wstring ExportDatei() const = 0;
  virtual bool DateiLoeschen() const = 0;
  virtual bool FormatAendern() const = 0;
  virtual bool Lockup() const = 0;

  // The local wall clock.
  virtual LocalTime Now() = 0;
  // Converts the downloaded file (ANSI path) to CSV; false on failure.
  virtual bool ConvertToCsv(const std::string& local) = 0;
  virtual MessageSink& Messages() = 0;
  // Where each step's outcome is written down.
  virtual ActivityLog& Log() { return NoActivityLog(); }
  // Lives as long as the program, across transfers.
  virtual UndeletedDeliveries& Undeleted() = 0;
};

inline constexpr wchar_t kConversionFailedMessage[] = L"Fehler bei der Erstellung der Daten-Datei!";
inline constexpr wchar_t kCopyFailedMessage[] = L"Fehler beim Kopieren der Daten-Datei!";
inline constexpr wchar_t kDeleteFailedMessage[] = L"Datei konnte auf dem Gerät nicht gelöscht werden!";

// Serves one open connection: file check, download into the backup folder,
// delete on the terminal, copy or conversion, lookup upload. Neither opens nor
// closes the connection. Exceptions of the steps pass to the caller. terminal
// says in the log which one it is ("USB 0", "COM5", "WLAN").
// A failed download leaves nothing at the backup name; a delivery whose delete
// failed is told once, and the same bytes downloaded again are not delivered
// again (only the delete is retried).
void TransferFromDevice(Handle32 handle, TransferHost& host, std::wstring_view terminal = {});

// A library handle as the log shows it.
std::wstring HandleText(Handle32 handle);

// True when remote_directory on the terminal lists an entry named wanted,
// compared blind to the case of ASCII letters only.
bool DeviceFileExists(const std::wstring& wanted, Handle32 handle, TerminalLibrary& library,
                      const std::string& remote_directory);

// Sends the lookup file when Lockup is on and the file is there; deletes it on
// the PC only after a successful upload.
void UploadLookupFile(Handle32 handle, TransferHost& host);

// LocalDataFileName for the clock reading now, moved on by whole seconds while
// a file of that name exists, so no earlier backup is ever replaced; nullopt
// when every name within the bound is taken.
std::optional<std::string> FreshLocalDataFileName(std::wstring_view sicherungspfad, LocalTime now);

}  // namespace tandor
