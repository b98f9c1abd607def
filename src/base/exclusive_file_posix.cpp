/*
 * Reads and writes files through plain descriptors and reports the cause of a failure in errno.
 * Creating, writing and flushing ask the step observer first, and a refused step fails with EIO,
 * much as a disk error would. Output is known to be on the disk only when every Write and then
 * Close have returned true, since the fsync happens in Close.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "durable_steps.h"
#include "exclusive_file.h"

namespace tandor::fs {

void FileHandleTraits::Close(type h) noexcept {
  ::close(static_cast<int>(h));
}
long FileHandleTraits::SaveError() noexcept {
  return errno;
}
void FileHandleTraits::RestoreError(long saved) noexcept {
  errno = static_cast<int>(saved);
}

std::optional<ExclusiveInputFile> ExclusiveInputFile::Open(const std::string& path, InputSharing) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::nullopt;
  // Read once from start to end: lets the kernel read ahead further.
  ::posix_fadvise(static_cast<int>(file.get()), 0, 0, POSIX_FADV_SEQUENTIAL);
  return ExclusiveInputFile(std::move(file));
}

std::optional<std::uint64_t> ExclusiveInputFile::Size() const {
  struct stat st {};
  if (::fstat(static_cast<int>(handle_.get()), &st) != 0 || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::size_t> ExclusiveInputFile::Read(char* buffer, std::size_t size) {
  // A count above the largest ssize_t could not be returned by read, so it is capped.
  const std::size_t want = std::min<std::size_t>(size, std::numeric_limits<ssize_t>::max());
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_.get()), buffer, want);
    if (n >= 0) return std::min(static_cast<std::size_t>(n), want);
    // A signal that arrives before any byte was read is no failure: read again.
    if (errno != EINTR) return std::nullopt;
  }
}

bool ExclusiveInputFile::Rewind() {
  return ::lseek(static_cast<int>(handle_.get()), 0, SEEK_SET) == 0;
}

std::optional<ExclusiveOutputFile> ExclusiveOutputFile::Create(const std::string& path) {
  if (!MayStep(StepKind::kCreate, path)) {
    errno = EIO;
    return std::nullopt;
  }
  FileHandle file(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file) return std::nullopt;
  return ExclusiveOutputFile(std::move(file));
}

bool ExclusiveOutputFile::Write(std::string_view bytes) {
  const StepVerdict step = AskStep(StepKind::kWrite, {});
  if (step == StepVerdict::kEnd) {
    errno = EIO;
    return false;
  }
  if (step == StepVerdict::kTear) bytes = bytes.substr(0, bytes.size() / 2);
  const std::size_t whole = bytes.size();
  bytes = bytes.substr(0, detail::TakeDiskSpace(whole));
  // With 100 bytes to write and 30 left under the test limit, 30 are written and the call still
  // fails, with ENOSPC.
  const bool full = bytes.size() < whole;
  const int fd = static_cast<int>(handle_.get());
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // write may take only part of the bytes; the rest goes in the next round.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (full) errno = ENOSPC;
  // Set last, so a torn write reports EIO even when the limit was hit as well.
  if (step == StepVerdict::kTear) errno = EIO;
  return !full && step == StepVerdict::kGo;
}

bool ExclusiveOutputFile::Close() {
  if (!handle_) return true;
  const bool flushed = MayStep(StepKind::kFlush, {}) && ::fsync(static_cast<int>(handle_.get())) == 0;
  // The close below may change errno, and the flush error is the one to report.
  const int error = errno;
  // release gives up ownership first, so the destructor cannot close the same descriptor number
  // again after it has been reused.
  const bool closed = ::close(static_cast<int>(handle_.release())) == 0;
  if (!flushed) errno = error;
  return flushed && closed;
}

}  // namespace tandor::fs
