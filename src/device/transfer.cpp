#include "transfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "ansi.h"
#include "file_system.h"
#include "sha256.h"
#include "trace.h"

namespace tandor {
namespace {

// Far more than a clock set back or a busy second can take.
constexpr int kMaxStampAttempts = 3600;

std::wstring AsciiUpper(std::wstring text) {
  for (auto& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

std::wstring Field(const char* field, std::size_t width) {
  const auto* end = static_cast<const char*>(std::memchr(field, '\0', width));
  return FromAnsi(std::string_view(field, end ? static_cast<std::size_t>(end - field) : width));
}

}  // namespace

std::optional<std::string> FreshLocalDataFileName(std::wstring_view sicherungspfad, LocalTime now) {
  for (int i = 0; i < kMaxStampAttempts; ++i, now = NextSecond(now)) {
    std::string name = LocalDataFileName(sicherungspfad, now);
    if (!fs::FileExists(name)) return name;
  }
  return std::nullopt;
}

namespace {

struct Listing {
  std::int32_t status = 0;
  bool found = false;
};

Listing FindOnDevice(const std::wstring& wanted, Handle32 handle, TerminalLibrary& library,
                     const std::string& remote_directory) {
  std::int32_t count = 1;
  std::int32_t size = kDirListBytes;
  char buffer[kDirListBytes] = {};
  const std::int32_t status = library.TD_DirList(handle, remote_directory.c_str(), &count, buffer, &size);
  if (status != 0) return {status, false};

  const std::wstring target = AsciiUpper(wanted);
  const int entries = std::clamp<std::int32_t>(count, 0, kDirListMaxEntries);
  for (int i = 0; i < entries; ++i) {
    DirEntry entry;
    std::memcpy(&entry, buffer + i * sizeof(DirEntry), sizeof entry);
    const std::wstring candidate = AsciiUpper(Field(entry.name, sizeof entry.name)) + L"." +
                                   AsciiUpper(Field(entry.ext, sizeof entry.ext));
    if (candidate == target) return {0, true};
  }
  return {0, false};
}

std::wstring SizeText(const std::string& path) {
  const auto size = fs::FileSize(path);
  return size ? std::to_wstring(*size) + L" Bytes" : L"Größe unbekannt";
}

}  // namespace

std::wstring HandleText(Handle32 handle) {
  wchar_t text[16];
  std::swprintf(text, std::size(text), L"0x%X", static_cast<unsigned>(handle));
  return text;
}

bool DeviceFileExists(const std::wstring& wanted, Handle32 handle, TerminalLibrary& library,
                      const std::string& remote_directory) {
  return FindOnDevice(wanted, handle, library, remote_directory).found;
}

namespace {

std::wstring Setting(const TransferPorts& p, DeviceSetting setting) {
  return p.settings.Text(setting);
}

// The backup copy a download left, once it is known to be there.
struct Downloaded {
  std::string remote;  // the file's path on the terminal
  std::string local;   // its backup copy
};

// The download into the free backup name local; nullopt when there is nothing
// to deliver.
std::optional<Downloaded> Download(Handle32 handle, const TransferPorts& p, const std::string& local) {
  std::string remote = RemoteDataFilePath(Setting(p, DeviceSetting::SourceDatei));
  const std::int32_t downloaded = p.library.TD_FileDownload(handle, remote.c_str(), local.c_str(), 0);
  if (downloaded != 0) {
    // The name was free before the download, so whatever is there now is the
    // library's broken file, and the next tick would pick a new name for it.
    fs::RemoveFile(local);
    p.log.Write(L"Download von " + FromAnsi(remote) + L" fehlgeschlagen, Ergebnis " +
                std::to_wstring(downloaded));
    return std::nullopt;
  }
  // A success without the local copy must not cost the only copy of the data.
  if (!fs::FileExists(local)) {
    Trace(L"TD_FileDownload answered 0 but wrote no " + FromAnsi(local) + L": nothing delivered");
    p.log.Write(L"Nicht auf dem Terminal gelöscht: die Sicherungskopie fehlt");
    return std::nullopt;
  }
  p.log.Write(L"Heruntergeladen nach " + FromAnsi(local) + L", " + SizeText(local));
  return Downloaded{std::move(remote), local};
}

// The repeat check, with the delete on: the same bytes as a delivery whose
// delete failed are not delivered again; only the delete is retried. True when
// the download was such a repeat and has been dealt with.
bool SettleRepeat(Handle32 handle, const TransferPorts& p, UndeletedDeliveries& undeleted,
                  const Downloaded& file, const std::optional<FileDigest>& digest) {
  if (!digest || !undeleted.Contains(file.remote, *digest)) return false;
  fs::RemoveFile(file.local);
  Trace(L"the same bytes of " + FromAnsi(file.remote) + L" as an earlier delivery: not delivered again");
  const std::string path = RemoteDataFilePath(Setting(p, DeviceSetting::SourceDatei));
  const std::int32_t deleted = p.library.TD_FileDelete(handle, path.c_str());
  if (deleted == 0) undeleted.Forget(file.remote, *digest);
  p.log.Write(
      L"Schon geliefert, Sicherungskopie wieder entfernt; Löschen auf dem Terminal " +
      (deleted == 0 ? std::wstring(L"gelungen") : L"fehlgeschlagen, Ergebnis " + std::to_wstring(deleted)));
  return true;
}

// A failed delete, already written down as undeleted. Only this type shows the
// box, and only Remember makes one: the box's message loop may run another
// transfer of the same bytes, which must find them remembered.
class UndeletedDelivery {
 public:
  static UndeletedDelivery Remember(UndeletedDeliveries& undeleted, const std::string& remote,
                                    const std::optional<FileDigest>& digest) {
    if (digest) undeleted.Remember(remote, *digest);
    return UndeletedDelivery();
  }
  void Tell(MessageSink& messages) const { messages.ShowMessage(kDeleteFailedMessage); }

 private:
  UndeletedDelivery() = default;
};

// The delete on the terminal; a failure comes back remembered.
std::optional<UndeletedDelivery> DeleteOnTerminal(Handle32 handle, const TransferPorts& p,
                                                  UndeletedDeliveries& undeleted, const Downloaded& file,
                                                  const std::optional<FileDigest>& digest) {
  const std::string path = RemoteDataFilePath(Setting(p, DeviceSetting::SourceDatei));
  const std::int32_t deleted = p.library.TD_FileDelete(handle, path.c_str());
  p.log.Write(deleted == 0 ? L"Auf dem Terminal gelöscht: " + FromAnsi(path)
                           : L"Löschen auf dem Terminal fehlgeschlagen: " + FromAnsi(path) + L", Ergebnis " +
                                 std::to_wstring(deleted));
  if (deleted == 0) return std::nullopt;
  return UndeletedDelivery::Remember(undeleted, file.remote, digest);
}

// Without the format change: the unchanged copy into Ausgabepfad.
void CopyUnchanged(const TransferPorts& p, const Downloaded& file) {
  const std::string copy =
      OutputCopyFileName(Setting(p, DeviceSetting::Ausgabepfad), Setting(p, DeviceSetting::SourceDatei));
  const bool replaces = fs::FileExists(copy);
  if (fs::CopyFileReplace(file.local, copy)) {
    p.log.Write(L"Kopiert nach " + FromAnsi(copy) + L", " + SizeText(copy));
    p.log.Delivered(copy);
    return;
  }
  const std::wstring error = fs::LastErrorText();
  // A copy cut short (a full disk) would pass for the whole file. Where no
  // file was there before, removing it loses nothing; the backup holds the data.
  if (!replaces) fs::RemoveFile(copy);
  p.log.Write(L"Kopieren nach " + FromAnsi(copy) + L" fehlgeschlagen: " + error);
  p.log.Delivered(file.local);
  p.messages.ShowMessage(kCopyFailedMessage);
}

// With the format change: the CSV file.
void Convert(const TransferPorts& p, const Downloaded& file) {
  if (p.convert(file.local, p.settings.Conversion(), p.messages, p.log)) return;
  p.log.Delivered(file.local);
  p.messages.ShowMessage(kConversionFailedMessage);
}

// Download, repeat check, delete, then copy or conversion, into the free
// backup name local.
void Deliver(Handle32 handle, const TransferPorts& p, UndeletedDeliveries& undeleted,
             const std::string& local) {
  const auto file = Download(handle, p, local);
  if (!file) return;
  if (p.settings.Checked(DeviceSetting::DateiLoeschen)) {
    const auto digest = DigestOfFile(file->local);
    if (SettleRepeat(handle, p, undeleted, *file, digest)) return;
    if (const auto owed = DeleteOnTerminal(handle, p, undeleted, *file, digest)) owed->Tell(p.messages);
  }
  if (!p.settings.Checked(DeviceSetting::FormatAendern)) {
    CopyUnchanged(p, *file);
  } else {
    Convert(p, *file);
  }
}

// The file check; true when the file is there to download.
bool Listed(Handle32 handle, const TransferPorts& p, std::wstring_view terminal) {
  const std::wstring source = Setting(p, DeviceSetting::SourceDatei);
  const Listing listing =
      FindOnDevice(FromAnsi(RemoteDataFileName(source)), handle, p.library, RemoteDataDirectory(source));
  std::wstring line = L"Terminal ";
  if (!terminal.empty()) line.append(terminal).append(L", ");
  line += L"Handle " + HandleText(handle) + L": " + FromAnsi(RemoteDataFilePath(source));
  if (listing.status != 0) {
    line += L" - Verzeichnis nicht gelesen, Ergebnis " + std::to_wstring(listing.status);
  } else if (!listing.found) {
    line += L" nicht vorhanden";
  }
  p.log.Write(line);
  return listing.found;
}

}  // namespace

void Transfer::UploadLookupFile(Handle32 handle) {
  const TransferPorts& p = ports_;
  if (!p.settings.Checked(DeviceSetting::Lockup)) return;
  const std::string source =
      LookupSourceFileName(Setting(p, DeviceSetting::LockupDatei), Setting(p, DeviceSetting::CsvDatei));
  const std::string target =
      LookupTargetFileName(Setting(p, DeviceSetting::LockupGeraet), Setting(p, DeviceSetting::ExportDatei));
  if (!fs::FileExists(source)) {
    p.log.Write(L"Lookup-Datei " + FromAnsi(source) + L" nicht vorhanden");
    return;
  }
  const std::int32_t status = p.library.TD_FileUpload(handle, source.c_str(), target.c_str(), 1, 0);
  const std::wstring what = L"Lookup-Datei " + FromAnsi(source) + L" nach " + FromAnsi(target);
  if (status == 0) {
    const bool removed = fs::RemoveFile(source);
    const std::wstring error = removed ? std::wstring() : fs::LastErrorText();
    p.log.Write(what + L" übertragen, Ergebnis 0" +
                (removed ? L", auf dem PC gelöscht" : L", auf dem PC nicht gelöscht: " + error));
  } else {
    p.log.Write(what + L" nicht übertragen, Ergebnis " + std::to_wstring(status));
  }
}

bool Transfer::ConvertToCsv(const std::string& local) {
  return ports_.convert(local, ports_.settings.Conversion(), ports_.messages, ports_.log);
}

void Transfer::TransferFromDevice(Handle32 handle, std::wstring_view terminal) {
  const TransferPorts& p = ports_;
  if (!Listed(handle, p, terminal)) return;

  // With no free name there is no download: the file stays on the terminal.
  const std::wstring folder = Setting(p, DeviceSetting::Sicherungspfad);
  if (const auto local = FreshLocalDataFileName(folder, p.now())) {
    Deliver(handle, p, undeleted_, *local);
  } else {
    Trace(L"no free backup name in " + folder + L": nothing downloaded");
    p.log.Write(L"Kein freier Name für die Sicherungskopie in " + Setting(p, DeviceSetting::Sicherungspfad) +
                L": nicht heruntergeladen");
  }

  if (p.settings.Checked(DeviceSetting::Lockup)) UploadLookupFile(handle);
}

}  // namespace tandor
