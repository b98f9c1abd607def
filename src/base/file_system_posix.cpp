/*
 * Carries out the core's file operations with POSIX calls. Operations that change the disk first
 * ask, through Ended or AskStep, whether a test lets the step happen; plain queries do not ask.
 * CopyFileWhole and WriteFileDurably build a new file beside the target, fsync it and let
 * MoveReplacing rename it over, while AppendDurably works on the file in place. Failure comes back
 * as false or nullopt with the reason in errno, so errno is saved around cleanup calls and
 * LastErrorText must run before anything else can change it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <stdio.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "durable_steps.h"
#include "exclusive_file.h"
#include "file_system.h"

namespace tandor::fs {
namespace {

// True when a test has ended the process before this step: it does nothing.
bool Ended(StepKind kind, std::string_view what) {
  if (MayStep(kind, what)) return false;
  // A refused step makes no system call, so errno is set here; otherwise LastErrorText would name
  // some older error.
  errno = EIO;
  return true;
}

// Every byte of bytes to out, within the disk space a test leaves.
bool WriteAll(int out, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t fits = detail::TakeDiskSpace(bytes.size());
    const ssize_t put = fits == 0 ? -1 : ::write(out, bytes.data(), fits);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (fits == 0) errno = ENOSPC;
      return false;
    }
    // write may take less than it was given: of 10 bytes with 4 put, the next round starts at the
    // fifth.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows links, so a dangling one fails here and a link to a folder shows up as a folder.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool CopyFileReplace(const std::string& from, const std::string& to) {
  if (Ended(StepKind::kCreate, to)) return false;
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // O_TRUNC empties an existing target at once, so a later failure leaves it partly written.
  // CopyFileWhole therefore passes a temporary name as the target.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    errno = error;
    return false;
  }
  // Every write is checked: a short write (a full disk) fails the copy.
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Zero from read is the end of the file, a negative value an error; only the first makes the
      // copy a success.
      ok = got == 0;
      break;
    }
    if (Ended(StepKind::kWrite, to)) {
      ok = false;
      break;
    }
    // Continues after a partial write: with 65536 bytes read and 40000 taken, the next write gets
    // the remaining 25536 from buffer + 40000.
    for (ssize_t done = 0; ok && done < got;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0)
        ok = false;
      else
        done += put;
    }
    if (!ok) break;
  }
  int error = ok ? 0 : errno;
  ::close(in);
  // close can be the first call to report a delayed write error, so it counts too, but never hides
  // an earlier one.
  if (::close(out) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) errno = error;
  return ok;
}

bool RemoveFile(const std::string& path) {
  if (Ended(StepKind::kRemove, path)) return false;
  return ::unlink(path.c_str()) == 0;
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::wstring LastErrorText() {
  // Copied first, because strerror and the string's allocations may change errno.
  const int error = errno;
  const std::string message = std::strerror(error);
  return std::wstring(message.begin(), message.end()) + L" (" + std::to_wstring(error) + L")";
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // An inode number is unique only within its device, so both must match.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (Ended(StepKind::kRename, to.native())) return false;
  // rename replaces the target in one step but works only within one file system, which is why the
  // temporary files sit beside their targets.
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool WriteFileDurably(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path fresh = path;
  fresh += ".neu";
  if (Ended(StepKind::kCreate, fresh.native())) return false;
  const int out = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return false;
  bool ok = true;
  // Asked with AskStep rather than Ended because a write can also be torn: 7 bytes are then cut to
  // 3, written, and the call still fails.
  const StepVerdict write = AskStep(StepKind::kWrite, fresh.native());
  if (write == StepVerdict::kTear) bytes = bytes.substr(0, bytes.size() / 2);
  if (write == StepVerdict::kEnd) {
    errno = EIO;
    ok = false;
  }
  ok = ok && WriteAll(out, bytes);
  if (write == StepVerdict::kTear) {
    ok = false;
    errno = EIO;
  }
  // The data must reach the disk before the rename; otherwise a power cut could leave the final
  // name on a file with missing content.
  ok = ok && !Ended(StepKind::kFlush, fresh.native()) && ::fsync(out) == 0;
  int error = ok ? 0 : errno;
  if (::close(out) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && !MoveReplacing(fresh, path)) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    // RemoveFile asks for its own step, so when a test refuses that as well, the ".neu" file stays
    // behind.
    RemoveFile(fresh.native());
    errno = error;
  }
  return ok;
}

bool MoveToNewName(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (Ended(StepKind::kRename, to.native())) return false;
  // link() refuses an existing target; the old name then goes.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  // Between the two calls both names lead to the same file, so its content has a name at every
  // moment.
  return ::unlink(from.c_str()) == 0;
}

std::string TemporaryNameOf(const std::string& path) {
  return path + ".tmp";
}

bool CopyFileWhole(const std::string& from, const std::string& to) {
  const std::string temporary = TemporaryNameOf(to);
  bool ok = CopyFileReplace(from, temporary);
  if (ok) {
    // CopyFileReplace has closed its descriptor, so the file is opened again to flush it; fsync
    // covers the file's data, whichever descriptor wrote it.
    const int fd = Ended(StepKind::kFlush, temporary) ? -1 : ::open(temporary.c_str(), O_WRONLY | O_CLOEXEC);
    ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
  }
  ok = ok && MoveReplacing(temporary, to);
  if (!ok) {
    const int error = errno;
    RemoveFile(temporary);
    errno = error;
  }
  return ok;
}

bool AppendDurably(const std::string& path, std::string_view bytes) {
  // Asked before the open, so an ended step does not even create the file.
  const StepVerdict write = AskStep(StepKind::kWrite, path);
  if (write == StepVerdict::kEnd) {
    errno = EIO;
    return false;
  }
  if (write == StepVerdict::kTear) bytes = bytes.substr(0, bytes.size() / 2);
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (out < 0) return false;
  // Taken after the tearing: a single byte torn in half is 0 bytes and looks like a probe, but the
  // verdict in the next line still makes the call fail.
  const bool probe = bytes.empty();
  bool ok = WriteAll(out, bytes) && write == StepVerdict::kGo;
  if (write == StepVerdict::kTear) errno = EIO;
  // A probe wrote nothing: nothing to flush.
  ok = ok && (probe || (!Ended(StepKind::kFlush, path) && ::fsync(out) == 0));
  const int error = errno;
  if (::close(out) != 0 && ok) return false;
  if (!ok) errno = error == 0 ? EIO : error;
  return ok;
}

bool MakeFolders(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return true;
  if (Ended(StepKind::kCreate, folder.native())) return false;
  std::filesystem::create_directories(folder, error);
  // The folder is looked up again instead of using create_directories' result, which is also false
  // when another process has just made it.
  return std::filesystem::is_directory(folder, error);
}

std::optional<std::uint64_t> FreeBytes(const std::filesystem::path& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  // f_bavail leaves out blocks reserved for the superuser and counts units of f_frsize: 1000
  // blocks of 4096 give 4096000 bytes. The cast comes first so the product is 64 bits wide.
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

std::string WriterTag() {
  char host[256] = {};
  // The last byte is held back because a cut-off host name may come without its zero.
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') std::snprintf(host, sizeof host, "PC");
  std::string tag;
  // With process id 4711, the host "lager.2" gives "lager_2-4711".
  for (const char* c = host; *c && tag.size() < 63; ++c)
    tag += (std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' || *c == '_') ? *c : '_';
  return tag + "-" + std::to_string(::getpid());
}

}  // namespace tandor::fs
