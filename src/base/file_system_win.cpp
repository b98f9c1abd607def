/*
 * Carries out the core's file operations with Win32 calls, using the ANSI functions for string
 * paths and the wide ones for filesystem paths. Operations that change the disk first ask, through
 * Ended or AskStep, whether a test lets the step happen. New content is written to a file beside
 * the target, flushed, closed and only then renamed over it; AppendDurably writes in place. The
 * reason for a failure travels in the thread's last error, so cleanup restores it and
 * LastErrorText must run before another call can replace it.
 */
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "durable_steps.h"
#include "exclusive_file.h"
#include "file_system.h"
#include "handle_traits_win.h"

namespace tandor::fs {
namespace {

// True when a test has ended the process before this step: it does nothing.
bool Ended(StepKind kind, std::string_view what) {
  if (MayStep(kind, what)) return false;
  // No system call has failed here, so the error is set by hand for LastErrorText to find.
  SetLastError(ERROR_WRITE_FAULT);
  return true;
}

// Only the step checks get this narrow form; the system calls take the wide path itself.
std::string Narrow(const std::filesystem::path& path) {
  return path.string();
}

}  // namespace

bool FileExists(const std::string& path) {
  // GetFileAttributesA answers for a link itself, even a dangling one.
  const DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  // Without a reparse point the attributes already describe the file itself, and no handle is
  // needed.
  if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) return !(a & FILE_ATTRIBUTE_DIRECTORY);
  // Opening follows the link; no data access, so another's lock does not refuse it.
  const UniqueKernelHandle target(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!target) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  // FILE_FLAG_BACKUP_SEMANTICS lets the open succeed on a folder too, so a link to a folder gets
  // this far and is turned down by its attribute.
  return GetFileInformationByHandle(target.get(), &info) &&
         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CopyFileReplace(const std::string& from, const std::string& to) {
  if (Ended(StepKind::kCreate, to)) return false;
  // FALSE is the "fail if it exists" argument, so an existing target is overwritten.
  return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

bool RemoveFile(const std::string& path) {
  if (Ended(StepKind::kRemove, path)) return false;
  return DeleteFileA(path.c_str()) != 0;
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::wstring LastErrorText() {
  // Read before any other call, since FormatMessageW sets the last error itself when it fails.
  const DWORD error = GetLastError();
  wchar_t text[512] = {};
  // Some system texts hold placeholders such as %1; no arguments are passed, so they must be left
  // as they are.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                 0, text, static_cast<DWORD>(std::size(text)), nullptr);
  std::wstring message(text, std::min<DWORD>(n, static_cast<DWORD>(std::size(text))));
  // System texts usually end in a full stop and a line break. Cutting these puts the number right
  // behind the words: "Access is denied.\r\n" for error 5 becomes "Access is denied (5)".
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ' ||
                              message.back() == L'.'))
    message.pop_back();
  // Reached when the system has no text for the number, as n is then 0.
  if (message.empty()) message = L"Fehler";
  return message + L" (" + std::to_wstring(error) + L")";
}

namespace {

// What tells one file from another. The index is unique only within a volume, so the comparison
// takes in the volume's serial number.
struct FileIdentity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The open follows links, so a link yields its target's identity. Folders can be opened as well,
// through FILE_FLAG_BACKUP_SEMANTICS.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
  // No data access is asked for, so a file held open for exclusive use (the
  // conversion's input) can still be asked who it is.
  const UniqueKernelHandle file(CreateFileA(path.c_str(), 0,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  const auto first = IdentityOf(a);
  // Two empty optionals compare equal, so without the check of first two missing files would count
  // as the same.
  return first && first == IdentityOf(b);
}

bool MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (Ended(StepKind::kRename, Narrow(to))) return false;
  // MOVEFILE_COPY_ALLOWED is left out: a move to another volume fails instead of turning into a
  // copy that could be seen half done. MOVEFILE_WRITE_THROUGH makes the call wait until the move
  // is on the disk.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool WriteFileDurably(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path fresh = path;
  fresh += L".neu";
  bool ok = false;
  if (Ended(StepKind::kCreate, Narrow(fresh))) return false;
  {
    // The enclosing block closes this handle before the rename. It shares nothing, so while it is
    // open MoveReplacing could not move the file.
    const UniqueKernelHandle out(
        CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return false;
    ok = true;
    while (ok && !bytes.empty()) {
      // WriteFile takes a 32-bit count, so a round is capped at 1 GiB; 3 GiB need at least three
      // rounds.
      const auto want = static_cast<DWORD>(
          detail::TakeDiskSpace(std::min<std::size_t>(bytes.size(), std::size_t{1} << 30)));
      DWORD written = 0;
      if (want == 0) {
        SetLastError(ERROR_DISK_FULL);
        ok = false;
      } else if (!WriteFile(out.get(), bytes.data(), want, &written, nullptr) || written == 0) {
        ok = false;
      } else {
        // Drops just what was written, so a partial write goes on from there in the next round.
        bytes.remove_prefix(std::min<std::size_t>(written, want));
      }
    }
    // Flushed before the rename, so that the final name never leads to content still waiting in
    // the cache.
    ok = ok && !Ended(StepKind::kFlush, Narrow(fresh)) && FlushFileBuffers(out.get());
  }
  ok = ok && MoveReplacing(fresh, path);
  if (!ok) {
    // DeleteFileW may replace the last error, and the caller needs the one that made the write
    // fail.
    const DWORD error = GetLastError();
    DeleteFileW(fresh.c_str());
    SetLastError(error);
  }
  return ok;
}

bool MoveToNewName(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (Ended(StepKind::kRename, Narrow(to))) return false;
  // Without MOVEFILE_REPLACE_EXISTING the call itself refuses a taken name, so no separate check
  // is needed that another program could slip past.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

std::string TemporaryNameOf(const std::string& path) {
  return path + ".tmp";
}

bool CopyFileWhole(const std::string& from, const std::string& to) {
  const std::string temporary = TemporaryNameOf(to);
  bool ok = !Ended(StepKind::kCreate, temporary) && CopyFileA(from.c_str(), temporary.c_str(), FALSE) != 0;
  if (ok) {
    // FlushFileBuffers needs a handle with write access, and CopyFileA leaves none. This one
    // shares nothing and must be closed at the end of the block, before the move.
    const UniqueKernelHandle flushed(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    ok = flushed && !Ended(StepKind::kFlush, temporary) && FlushFileBuffers(flushed.get());
  }
  ok = ok && !Ended(StepKind::kRename, to) &&
       MoveFileExA(temporary.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    const DWORD error = GetLastError();
    DeleteFileA(temporary.c_str());
    SetLastError(error);
  }
  return ok;
}

bool AppendDurably(const std::string& path, std::string_view bytes) {
  const StepVerdict write = AskStep(StepKind::kWrite, path);
  if (write == StepVerdict::kEnd) {
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  if (write == StepVerdict::kTear) bytes = bytes.substr(0, bytes.size() / 2);
  const bool probe = bytes.empty();
  // With FILE_APPEND_DATA and no general write access, writes land at the end of the file. Others
  // may read meanwhile, but a second writer is refused, and its call returns false. OPEN_ALWAYS
  // keeps existing content.
  const UniqueKernelHandle out(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return false;
  // A torn write starts out as failed, yet the loop still puts its first half in the file.
  bool ok = write == StepVerdict::kGo;
  while (!bytes.empty()) {
    const auto want =
        static_cast<DWORD>(detail::TakeDiskSpace(std::min<std::size_t>(bytes.size(), std::size_t{1} << 30)));
    DWORD written = 0;
    if (want == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    if (!WriteFile(out.get(), bytes.data(), want, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(std::min<std::size_t>(written, want));
  }
  if (!ok) {
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  // A probe wrote nothing: nothing to flush.
  return probe || (!Ended(StepKind::kFlush, path) && FlushFileBuffers(out.get()));
}

bool MakeFolders(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return true;
  if (Ended(StepKind::kCreate, Narrow(folder))) return false;
  std::filesystem::create_directories(folder, error);
  // Looked up again because create_directories also returns false when the folder already exists,
  // for instance made by another process in the meantime.
  return std::filesystem::is_directory(folder, error);
}

std::optional<std::uint64_t> FreeBytes(const std::filesystem::path& folder) {
  ULARGE_INTEGER available{};
  // The first figure is what this user may still use, which a quota can make smaller than the
  // disk's free space.
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return available.QuadPart;
}

std::string WriterTag() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  // Goes in as the room including the zero and comes back as the length without it.
  DWORD size = static_cast<DWORD>(std::size(name));
  std::string tag;
  if (GetComputerNameA(name, &size)) {
    for (DWORD i = 0; i < size && i < MAX_COMPUTERNAME_LENGTH && tag.size() < 63; ++i) {
      const char c = name[i];
      // Tested by hand so that the locale has no say. An underscore fails the test and is replaced
      // by itself; "LAGER 2" becomes "LAGER_2".
      const bool plain =
          (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
      tag += plain ? c : '_';
    }
  }
  if (tag.empty()) tag = "PC";
  return tag + "-" + std::to_string(GetCurrentProcessId());
}

}  // namespace tandor::fs
