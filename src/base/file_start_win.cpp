#include <windows.h>

#include <algorithm>

#include "file_start.h"
#include "handle_traits_win.h"

namespace tandor::fs {
namespace {

struct FindTraits : KeepsLastError {
  using type = HANDLE;
  static constexpr type Invalid() { return nullptr; }
  // FindFirstFile reports failure with INVALID_HANDLE_VALUE.
  static bool Valid(type h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(type h) noexcept { FindClose(h); }
};

}  // namespace

std::optional<FileStart> ReadFileStart(const std::string& path, std::size_t most) {
  // Shared with every kind of access: the transfer may write or delete the
  // file meanwhile, and this read must not stand in its way.
  UniqueKernelHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  most = std::min(most, kMostFileStart);
  FileStart start;
  // One byte more tells whether the file goes on.
  start.bytes.resize(most + 1);
  std::size_t got = 0;
  while (got < start.bytes.size()) {
    DWORD n = 0;
    const auto want = static_cast<DWORD>(start.bytes.size() - got);
    if (!ReadFile(file.get(), start.bytes.data() + got, want, &n, nullptr)) return std::nullopt;
    if (n == 0) break;
    got += std::min<std::size_t>(n, want);
  }
  start.whole = got <= most;
  start.bytes.resize(std::min(got, most));
  return start;
}

std::vector<std::string> FileNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found{};
  UniqueHandle<FindTraits> find(FindFirstFileA((folder + "*").c_str(), &found));
  if (!find) return names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      // cFileName ends with a zero within its array; bound it all the same.
      const char* name = found.cFileName;
      names.emplace_back(name, strnlen(name, sizeof found.cFileName));
    }
  } while (FindNextFileA(find.get(), &found));
  return names;
}

std::vector<FileTime> FileTimesIn(const std::string& folder) {
  // FILETIME counts 100 ns from 1601-01-01; 1970 is this many seconds later.
  constexpr std::int64_t kSecondsTo1970 = 11644473600;
  std::vector<FileTime> files;
  WIN32_FIND_DATAA found{};
  UniqueHandle<FindTraits> find(FindFirstFileA((folder + "*").c_str(), &found));
  if (!find) return files;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      const char* name = found.cFileName;
      const std::int64_t ticks = (static_cast<std::int64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                                 found.ftLastWriteTime.dwLowDateTime;
      files.push_back(
          {std::string(name, strnlen(name, sizeof found.cFileName)), ticks / 10000000 - kSecondsTo1970});
    }
  } while (FindNextFileA(find.get(), &found));
  return files;
}

}  // namespace tandor::fs
