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

void UploadLookupFile(Handle32 handle, TransferHost& host) {
  if (!host.Lockup()) return;
  const std::string source = LookupSourceFileName(host.LockupDatei(), host.CsvDatei());
  const std::string target = LookupTargetFileName(host.LockupGeraet(), host.ExportDatei());
  ActivityLog& log = host.Log();
  if (!fs::FileExists(source)) {
    log.Write(L"Lookup-Datei " + FromAnsi(source) + L" nicht vorhanden");
    return;
  }
  const std::int32_t status = host.Library().TD_FileUpload(handle, source.c_str(), target.c_str(), 1, 0);
  const std::wstring what = L"Lookup-Datei " + FromAnsi(source) + L" nach " + FromAnsi(target);
  if (status == 0) {
    const bool removed = fs::RemoveFile(source);
    const std::wstring error = removed ? std::wstring() : fs::LastErrorText();
    log.Write(what + L" übertragen, Ergebnis 0" +
              (removed ? L", auf dem PC gelöscht" : L", auf dem PC nicht gelöscht: " + error));
  } else {
    log.Write(what + L" nicht übertragen, Ergebnis " + std::to_wstring(status));
  }
}

namespace {

// Steps 3 and 4 of a transfer, into the free backup name local.
void Deliver(Handle32 handle, TransferHost& host, const std::string& local) {
  TerminalLibrary& library = host.Library();
  ActivityLog& log = host.Log();
  const std::string remote = RemoteDataFilePath(host.SourceDatei());
  const std::int32_t downloaded = library.TD_FileDownload(handle, remote.c_str(), local.c_str(), 0);
  if (downloaded != 0) {
    // The name was free before the download, so whatever is there now is the
    // library's broken file, and the next tick would pick a new name for it.
    fs::RemoveFile(local);
    log.Write(L"Download von " + FromAnsi(remote) + L" fehlgeschlagen, Ergebnis " +
              std::to_wstring(downloaded));
    return;
  }
  // A success without the local copy must not cost the only copy of the data.
  if (!fs::FileExists(local)) {
    Trace(L"TD_FileDownload answered 0 but wrote no " + FromAnsi(local) + L": nothing delivered");
    log.Write(L"Nicht auf dem Terminal gelöscht: die Sicherungskopie fehlt");
    return;
  }
  log.Write(L"Heruntergeladen nach " + FromAnsi(local) + L", " + SizeText(local));

  if (host.DateiLoeschen()) {
    const auto digest = DigestOfFile(local);
    UndeletedDeliveries& undeleted = host.Undeleted();
    const std::string path = RemoteDataFilePath(host.SourceDatei());
    if (digest && undeleted.Contains(remote, *digest)) {
      // Delivered already: only the delete is still owed.
      fs::RemoveFile(local);
      Trace(L"the same bytes of " + FromAnsi(remote) + L" as an earlier delivery: not delivered again");
      const std::int32_t deleted = library.TD_FileDelete(handle, path.c_str());
      if (deleted == 0) undeleted.Forget(remote, *digest);
      log.Write(L"Schon geliefert, Sicherungskopie wieder entfernt; Löschen auf dem Terminal " +
                (deleted == 0 ? std::wstring(L"gelungen")
                              : L"fehlgeschlagen, Ergebnis " + std::to_wstring(deleted)));
      return;
    }
    const std::int32_t deleted = library.TD_FileDelete(handle, path.c_str());
    log.Write(deleted == 0 ? L"Auf dem Terminal gelöscht: " + FromAnsi(path)
                           : L"Löschen auf dem Terminal fehlgeschlagen: " + FromAnsi(path) + L", Ergebnis " +
                                 std::to_wstring(deleted));
    if (deleted != 0) {
      // Remembered before the box, whose message loop may run another transfer.
      if (digest) undeleted.Remember(remote, *digest);
      host.Messages().ShowMessage(kDeleteFailedMessage);
    }
  }
  if (!host.FormatAendern()) {
    const std::string copy = OutputCopyFileName(host.Ausgabepfad(), host.SourceDatei());
    const bool replaces = fs::FileExists(copy);
    if (fs::CopyFileReplace(local, copy)) {
      log.Write(L"Kopiert nach " + FromAnsi(copy) + L", " + SizeText(copy));
      log.Delivered(copy);
    } else {
      const std::wstring error = fs::LastErrorText();
      // A copy cut short (a full disk) would pass for the whole file. Where no
      // file was there before, removing it loses nothing; the backup holds the data.
      if (!replaces) fs::RemoveFile(copy);
      log.Write(L"Kopieren nach " + FromAnsi(copy) + L" fehlgeschlagen: " + error);
      log.Delivered(local);
      host.Messages().ShowMessage(kCopyFailedMessage);
    }
  } else if (!host.ConvertToCsv(local)) {
    log.Delivered(local);
    host.Messages().ShowMessage(kConversionFailedMessage);
  }
}

}  // namespace

void TransferFromDevice(Handle32 handle, TransferHost& host, std::wstring_view terminal) {
  TerminalLibrary& library = host.Library();
  ActivityLog& log = host.Log();
  {
    const std::wstring source = host.SourceDatei();
    const Listing listing =
        FindOnDevice(FromAnsi(RemoteDataFileName(source)), handle, library, RemoteDataDirectory(source));
    std::wstring line = L"Terminal ";
    if (!terminal.empty()) line.append(terminal).append(L", ");
    line += L"Handle " + HandleText(handle) + L": " + FromAnsi(RemoteDataFilePath(source));
    if (listing.status != 0) {
      line += L" - Verzeichnis nicht gelesen, Ergebnis " + std::to_wstring(listing.status);
    } else if (!listing.found) {
      line += L" nicht vorhanden";
    }
    log.Write(line);
    if (!listing.found) return;
  }

  // With no free name there is no download: the file stays on the terminal.
  if (const auto local = FreshLocalDataFileName(host.Sicherungspfad(), host.Now())) {
    Deliver(handle, host, *local);
  } else {
    Trace(L"no free backup name in " + host.Sicherungspfad() + L": nothing downloaded");
    log.Write(L"Kein freier Name für die Sicherungskopie in " + host.Sicherungspfad() +
              L": nicht heruntergeladen");
  }

  if (host.Lockup()) UploadLookupFile(handle, host);
}

}  // namespace tandor
