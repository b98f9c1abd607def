/*
 * Reads a whole file into one heap buffer, or writes an output file through a descriptor, with
 * POSIX calls. The descriptor sits in a FileHandle from the moment open returns, so the early
 * returns below need no cleanup. Failures come back as nullopt or false, without the errno value.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <new>

#include "exclusive_file.h"

namespace tandor::fs {

namespace {

// The read faults in every page of a large buffer; in huge pages that costs
// a few hundred faults instead of one per 4 KiB.
void AdviseHugePages(char* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (size < 4 * kHuge) return;
  const auto first = reinterpret_cast<std::uintptr_t>(data);
  // Rounds the start up and the end down, so only whole 2 MiB pages inside the buffer are advised:
  // 8 MiB starting at address 3 MiB gives 4 to 10 MiB.
  const std::uintptr_t begin = (first + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (first + size) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace

void FileHandleTraits::Close(type h) noexcept {
  ::close(static_cast<int>(h));
}

std::optional<FileBytes> ReadFileExclusive(const std::string& path) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::nullopt;
  const int fd = static_cast<int>(file.get());
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 0) return std::nullopt;
  // Keeps size + 1 below from wrapping to 0.
  if (static_cast<std::uintmax_t>(st.st_size) >= std::numeric_limits<std::size_t>::max()) return std::nullopt;
  const auto size = static_cast<std::size_t>(st.st_size);
  FileBytes bytes;
  try {
    bytes.data = std::make_unique_for_overwrite<char[]>(size + 1);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  AdviseHugePages(bytes.data.get(), size);
  while (bytes.size < size) {
    const ssize_t n = ::read(fd, bytes.data.get() + bytes.size, size - bytes.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    // The file shrank after fstat; bytes.size then holds the count really read, less than size.
    if (n == 0) break;
    bytes.size += static_cast<std::size_t>(n);
  }
  return bytes;
}

std::optional<ExclusiveOutputFile> ExclusiveOutputFile::Create(const std::string& path) {
  FileHandle file(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file) return std::nullopt;
  return ExclusiveOutputFile(std::move(file));
}

bool ExclusiveOutputFile::Write(std::string_view bytes) {
  const int fd = static_cast<int>(handle_.get());
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A signal came before anything was written, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ExclusiveOutputFile::Close() {
  if (!handle_) return true;
  // release empties the handle first, so its destructor cannot close the same descriptor number
  // again.
  return ::close(static_cast<int>(handle_.release())) == 0;
}

}  // namespace tandor::fs
