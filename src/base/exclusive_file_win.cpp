/*
 * Reads and writes files through Win32 handles that are carried as integers, and reports the cause
 * of a failure in the thread's last error. Creating, writing and flushing pass the step observer
 * first; a refused step fails with ERROR_WRITE_FAULT. A caller creates, writes, then closes, and
 * must check Close too, because the flush to the disk happens there and not in the destructor.
 */
#include <windows.h>

#include <algorithm>

#include "durable_steps.h"
#include "exclusive_file.h"

namespace tandor::fs {
namespace {

HANDLE AsHandle(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}
std::intptr_t FromHandle(HANDLE h) {
  // INVALID_HANDLE_VALUE becomes -1, the value FileHandleTraits::Invalid gives, so a failed
  // CreateFileA yields an empty FileHandle.
  return reinterpret_cast<std::intptr_t>(h);
}

// ReadFile and WriteFile count in DWORDs; stay well below.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

}  // namespace

void FileHandleTraits::Close(type h) noexcept {
  CloseHandle(AsHandle(h));
}
long FileHandleTraits::SaveError() noexcept {
  return static_cast<long>(GetLastError());
}
void FileHandleTraits::RestoreError(long saved) noexcept {
  SetLastError(static_cast<DWORD>(saved));
}

std::optional<ExclusiveInputFile> ExclusiveInputFile::Open(const std::string& path, InputSharing sharing) {
  // Share mode 0 works both ways: later opens by others fail, and this open fails while somebody
  // else has the file open for reading or writing.
  const DWORD share = sharing == InputSharing::kReadWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
  FileHandle file(FromHandle(CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr)));
  if (!file) return std::nullopt;
  return ExclusiveInputFile(std::move(file));
}

std::optional<std::uint64_t> ExclusiveInputFile::Size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(AsHandle(handle_.get()), &size) || size.QuadPart < 0) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<std::size_t> ExclusiveInputFile::Read(char* buffer, std::size_t size) {
  // A request for 3 GiB reads at most 1 GiB, so a short count does not mean the end of the file;
  // only 0 does.
  const auto want = static_cast<DWORD>(std::min(size, kMaxChunk));
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle_.get()), buffer, want, &got, nullptr)) return std::nullopt;
  return std::min<std::size_t>(got, want);
}

bool ExclusiveInputFile::Rewind() {
  return SetFilePointerEx(AsHandle(handle_.get()), LARGE_INTEGER{}, nullptr, FILE_BEGIN) != 0;
}

std::optional<ExclusiveOutputFile> ExclusiveOutputFile::Create(const std::string& path) {
  if (!MayStep(StepKind::kCreate, path)) {
    SetLastError(ERROR_WRITE_FAULT);
    return std::nullopt;
  }
  // CREATE_ALWAYS empties an existing file at once: its old contents are gone even when no Write
  // follows.
  FileHandle file(FromHandle(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!file) return std::nullopt;
  return ExclusiveOutputFile(std::move(file));
}

bool ExclusiveOutputFile::Write(std::string_view bytes) {
  const StepVerdict step = AskStep(StepKind::kWrite, {});
  if (step == StepVerdict::kEnd) {
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  // A torn write of 9 bytes puts down the first 4 and then returns false.
  if (step == StepVerdict::kTear) bytes = bytes.substr(0, bytes.size() / 2);
  const std::size_t whole = bytes.size();
  bytes = bytes.substr(0, detail::TakeDiskSpace(whole));
  const bool full = bytes.size() < whole;
  while (!bytes.empty()) {
    const auto want = static_cast<DWORD>(std::min(bytes.size(), kMaxChunk));
    DWORD written = 0;
    // Zero bytes written counts as a failure, or the loop would never end.
    if (!WriteFile(AsHandle(handle_.get()), bytes.data(), want, &written, nullptr) || written == 0)
      return false;
    bytes.remove_prefix(std::min<std::size_t>(written, want));
  }
  if (full) SetLastError(ERROR_DISK_FULL);
  if (step == StepVerdict::kTear) SetLastError(ERROR_WRITE_FAULT);
  return !full && step == StepVerdict::kGo;
}

bool ExclusiveOutputFile::Close() {
  // Nothing is held any more, so a second Close has nothing to flush and succeeds.
  if (!handle_) return true;
  // On the disk before the file is renamed into place.
  const bool flushed = MayStep(StepKind::kFlush, {}) && FlushFileBuffers(AsHandle(handle_.get())) != 0;
  const DWORD error = GetLastError();
  // Closed even when the flush failed or was refused, so the handle never stays open and the file
  // does not stay locked.
  const bool closed = CloseHandle(AsHandle(handle_.release())) != 0;
  if (!flushed) SetLastError(error);
  return flushed && closed;
}

}  // namespace tandor::fs
