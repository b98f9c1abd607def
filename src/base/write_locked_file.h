#pragma once
#include <optional>
#include <string>

#include "exclusive_file.h"

namespace tandor::fs {

// A file held open for reading while nobody may write it, so that whoever
// reads it meanwhile (a library that opens it by its path, asking only to
// read) reads it whole. On POSIX, which has no share modes, it is only held.
class WriteLockedFile {
 public:
  enum class Refusal {
    kMissing,       // no file at the path
    kBeingWritten,  // another program has it open for writing
    kFailed,        // anything else (a folder, no access)
  };
  enum class Deletion {
    kDeleted,
    kReplaced,  // the path names another file now: it is left alone
    kFailed,
  };

  // The file at path, held; nothing with why set when it cannot be.
  static std::optional<WriteLockedFile> Open(const std::string& path, Refusal& why);

  // Deletes the file held, and only that: a file put in its place meanwhile
  // stays. The hold ends either way.
  Deletion DeleteHeld();

  const std::string& Path() const { return path_; }

 private:
  WriteLockedFile(std::string path, FileHandle h) : path_(std::move(path)), handle_(std::move(h)) {}
  std::string path_;
  FileHandle handle_;
};

}  // namespace tandor::fs
