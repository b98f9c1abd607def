/*
 * Holds a file through an open descriptor and unlinks its path only after device and inode show
 * that the path still leads to that file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "write_locked_file.h"

namespace tandor::fs {

std::optional<WriteLockedFile> WriteLockedFile::Open(const std::string& path, Refusal& why) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  // A folder can be opened read-only, so it takes fstat to turn it away.
  if (file && (::fstat(static_cast<int>(file.get()), &st) != 0 || S_ISDIR(st.st_mode))) {
    why = Refusal::kFailed;
    return std::nullopt;
  }
  if (!file) {
    // ENOTDIR means that a parent in the path is no folder, so no file can be there.
    why = errno == ENOENT || errno == ENOTDIR ? Refusal::kMissing : Refusal::kFailed;
    return std::nullopt;
  }
  return WriteLockedFile(path, std::move(file));
}

WriteLockedFile::Deletion WriteLockedFile::DeleteHeld() {
  if (!handle_) return Deletion::kFailed;
  struct stat held {};
  struct stat named {};
  Deletion result = Deletion::kFailed;
  if (::fstat(static_cast<int>(handle_.get()), &held) != 0) {
    result = Deletion::kFailed;
  } else if (::stat(path_.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
             named.st_ino != held.st_ino) {
    result = Deletion::kReplaced;
  } else if (::unlink(path_.c_str()) == 0) {
    result = Deletion::kDeleted;
  }
  // Kept across the close, so errno still tells which error stat or unlink met.
  const int error = errno;
  handle_.reset();
  errno = error;
  return result;
}

}  // namespace tandor::fs
