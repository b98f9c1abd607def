/*
 * Reads the beginning of a file and lists the regular files of a folder through POSIX calls.
 * Descriptors and directory streams sit in UniqueHandle owners, so the early returns need no
 * closing of their own. The two listings walk a folder in the same way and differ only in what
 * they keep of each entry.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "file_start.h"
#include "unique_handle.h"

namespace tandor::fs {
namespace {

struct DescriptorTraits : KeepsErrno {
  using type = int;
  static constexpr type Invalid() { return -1; }
  static void Close(type h) noexcept { ::close(h); }
};

struct DirTraits : KeepsErrno {
  using type = DIR*;
  static constexpr type Invalid() { return nullptr; }
  static void Close(type h) noexcept { ::closedir(h); }
};

}  // namespace

std::optional<FileStart> ReadFileStart(const std::string& path, std::size_t most) {
  UniqueHandle<DescriptorTraits> file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::nullopt;
  // The cap also keeps most + 1 below from wrapping to 0.
  most = std::min(most, kMostFileStart);
  FileStart start;
  // One byte more tells whether the file goes on.
  start.bytes.resize(most + 1);
  std::size_t got = 0;
  while (got < start.bytes.size()) {
    const ssize_t n = ::read(file.get(), start.bytes.data() + got, start.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // With most = 4, a file of 10 bytes gives got = 5: whole is false and 4 bytes stay. A file of
  // exactly 4 gives got = 4 and is whole.
  start.whole = got <= most;
  start.bytes.resize(std::min(got, most));
  return start;
}

std::vector<std::string> FileNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  UniqueHandle<DirTraits> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    struct stat st {};
    const std::string name = entry->d_name;
    // stat() follows links, so a link to a regular file is listed, while "." and ".." and other
    // folders drop out.
    if (::stat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  return names;
}

std::vector<FileTime> FileTimesIn(const std::string& folder) {
  std::vector<FileTime> files;
  UniqueHandle<DirTraits> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return files;
  while (const dirent* entry = ::readdir(dir.get())) {
    struct stat st {};
    const std::string name = entry->d_name;
    if (::stat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      files.push_back({name, static_cast<std::int64_t>(st.st_mtime)});
  }
  return files;
}

}  // namespace tandor::fs
