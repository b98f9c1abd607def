#include <windows.h>

#include "handle_traits_win.h"
#include "write_locked_file.h"

namespace tandor::fs {
namespace {

HANDLE AsHandle(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}

bool SameIdentity(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace

std::optional<WriteLockedFile> WriteLockedFile::Open(const std::string& path, Refusal& why) {
  // Only reading is asked for, so any reader that shares reading gets in too;
  // delete sharing lets the hold delete it later through a second handle.
  FileHandle file(reinterpret_cast<std::intptr_t>(
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!file) {
    switch (GetLastError()) {
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        why = Refusal::kBeingWritten;
        break;
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        why = Refusal::kMissing;
        break;
      default:
        why = Refusal::kFailed;
        break;
    }
    return std::nullopt;
  }
  return WriteLockedFile(path, std::move(file));
}

WriteLockedFile::Deletion WriteLockedFile::DeleteHeld() {
  if (!handle_) return Deletion::kFailed;
  Deletion result = Deletion::kFailed;
  {
    // Asking for delete access on the first handle would shut out readers
    // that share only reading; a second one, checked to be the same file, does not.
    const UniqueKernelHandle doomed(CreateFileA(path_.c_str(), DELETE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!doomed) {
      const DWORD error = GetLastError();
      result = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Deletion::kReplaced
                                                                              : Deletion::kFailed;
    } else if (!SameIdentity(AsHandle(handle_.get()), doomed.get())) {
      result = Deletion::kReplaced;
    } else {
      FILE_DISPOSITION_INFO disposition{};
      disposition.DeleteFile = TRUE;
      if (SetFileInformationByHandle(doomed.get(), FileDispositionInfo, &disposition, sizeof disposition))
        result = Deletion::kDeleted;
    }
  }
  const DWORD error = GetLastError();
  handle_.reset();  // the file goes with the last handle
  SetLastError(error);
  return result;
}

}  // namespace tandor::fs
