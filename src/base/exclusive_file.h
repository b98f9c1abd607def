#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "unique_handle.h"

// Files opened for exclusive use: nobody else may open them while we hold
// them (on Windows; POSIX has no such share mode and opens them plainly).
namespace tandor::fs {

struct FileHandleTraits {
  using type = std::intptr_t;  // a HANDLE on Windows, a descriptor elsewhere
  static constexpr type Invalid() { return -1; }
  static void Close(type h) noexcept;
  // GetLastError on Windows, errno elsewhere: a close keeps it.
  static long SaveError() noexcept;
  static void RestoreError(long saved) noexcept;
};
using FileHandle = UniqueHandle<FileHandleTraits>;

struct FileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
};

// Reads an existing file whole. nullopt when it cannot be opened, a read
// fails or memory runs out. A file that yields fewer bytes than its size gives
// just the bytes read.
std::optional<FileBytes> ReadFileExclusive(const std::string& path);

// Who else may read or write a file while it is held for reading.
enum class InputSharing {
  kNone,       // exclusive use
  kReadWrite,  // others keep and open read and write handles (a virus scanner)
};

// An existing file opened for reading, held for exclusive use (unless sharing
// says otherwise) until destroyed.
class ExclusiveInputFile {
 public:
  static std::optional<ExclusiveInputFile> Open(const std::string& path,
                                                InputSharing sharing = InputSharing::kNone);
  // The size the file claims; it may yield fewer bytes.
  std::optional<std::uint64_t> Size() const;
  // Reads up to size bytes: the count read (never more than size), 0 at the
  // end, nullopt when the read fails.
  std::optional<std::size_t> Read(char* buffer, std::size_t size);
  // Back to the first byte, for a second pass over a file still held.
  bool Rewind();

 private:
  explicit ExclusiveInputFile(FileHandle h) : handle_(std::move(h)) {}
  FileHandle handle_;
};

// Stands in for a full disk where none can be mounted: once bytes more bytes
// have been written through ExclusiveOutputFile in this process, each write
// writes what still fits and fails. nullopt lifts the limit.
void SetDiskSpaceForTesting(std::optional<std::uint64_t> bytes);

namespace detail {
// How many of n bytes still fit under that limit (n without one).
std::size_t TakeDiskSpace(std::size_t n);
}  // namespace detail

class ExclusiveOutputFile {
 public:
  // Opened for reading and writing; an existing file is emptied.
  static std::optional<ExclusiveOutputFile> Create(const std::string& path);
  // True only when every byte was written.
  bool Write(std::string_view bytes);
  // False when closing reports an error (a write the system deferred failed).
  bool Close();

 private:
  explicit ExclusiveOutputFile(FileHandle h) : handle_(std::move(h)) {}
  FileHandle handle_;
};

}  // namespace tandor::fs
