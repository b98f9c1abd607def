#include "transfer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "ansi.h"
#include "file_system.h"

namespace tandor {
namespace {

// Far more than a clock set back or a busy second can take; beyond it the plain stamp is used.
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

std::string FreshLocalDataFileName(std::wstring_view sicherungspfad, LocalTime now) {
  const std::string first = LocalDataFileName(sicherungspfad, now);
  std::string name = first;
  for (int i = 0; i < kMaxStampAttempts && fs::FileExists(name); ++i) {
    now = NextSecond(now);
    name = LocalDataFileName(sicherungspfad, now);
  }
  return fs::FileExists(name) ? first : name;
}

bool DeviceFileExists(const std::wstring& wanted, Handle32 handle, TerminalLibrary& library,
                      const std::string& remote_directory) {
  std::int32_t count = 1;
  std::int32_t size = kDirListBytes;
  char buffer[kDirListBytes] = {};
  if (library.TD_DirList(handle, remote_directory.c_str(), &count, buffer, &size) != 0) return false;

  const std::wstring target = AsciiUpper(wanted);
  const int entries = std::clamp<std::int32_t>(count, 0, kDirListMaxEntries);
  for (int i = 0; i < entries; ++i) {
    DirEntry entry;
    std::memcpy(&entry, buffer + i * sizeof(DirEntry), sizeof entry);
    const std::wstring candidate = AsciiUpper(Field(entry.name, sizeof entry.name)) + L"." +
                                   AsciiUpper(Field(entry.ext, sizeof entry.ext));
    if (candidate == target) return true;
  }
  return false;
}

void UploadLookupFile(Handle32 handle, TransferHost& host) {
  if (!host.Lockup()) return;
  const std::string source = LookupSourceFileName(host.LockupDatei(), host.CsvDatei());
  const std::string target = LookupTargetFileName(host.LockupGeraet(), host.ExportDatei());
  if (!fs::FileExists(source)) return;
  if (host.Library().TD_FileUpload(handle, source.c_str(), target.c_str(), 1, 0) == 0) {
    fs::RemoveFile(source);
  }
}

void TransferFromDevice(Handle32 handle, TransferHost& host) {
  TerminalLibrary& library = host.Library();
  {
    const std::wstring source = host.SourceDatei();
    if (!DeviceFileExists(FromAnsi(RemoteDataFileName(source)), handle, library,
                          RemoteDataDirectory(source))) {
      return;
    }
  }

  const std::string local = FreshLocalDataFileName(host.Sicherungspfad(), host.Now());
  const std::string remote = RemoteDataFilePath(host.SourceDatei());
  if (library.TD_FileDownload(handle, remote.c_str(), local.c_str(), 0) == 0) {
    // A success without the local copy must not cost the only copy of the data.
    if (host.DateiLoeschen() && fs::FileExists(local)) {
      library.TD_FileDelete(handle, RemoteDataFilePath(host.SourceDatei()).c_str());
    }
    if (!host.FormatAendern()) {
      fs::CopyFileReplace(local, OutputCopyFileName(host.Ausgabepfad(), host.SourceDatei()));
    } else if (!host.ConvertToCsv(local)) {
      host.Messages().ShowMessage(L"Fehler bei der Erstellung der Daten-Datei!");
    }
  }

  if (host.Lockup()) UploadLookupFile(handle, host);
}

}  // namespace tandor
