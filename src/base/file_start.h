#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tandor::fs {

// The first bytes of a file, read while others may go on reading and writing
// it: for looking at a file, never for taking it over.
struct FileStart {
  std::string bytes;
  bool whole = true;  // false when the file goes on behind them
};

inline constexpr std::size_t kMostFileStart = std::size_t{1} << 30;

// At most `most` bytes (and never more than kMostFileStart) from the file's start. nullopt when it cannot be
// opened or a read fails.
std::optional<FileStart> ReadFileStart(const std::string& path, std::size_t most);

// The names of the files (no folders) in a folder; the folder ends with its
// separator, as the settings' folders do. Empty when it cannot be listed.
std::vector<std::string> FileNamesIn(const std::string& folder);

// A file of a folder and when it was last written, in seconds since
// 1970-01-01 UTC: the clock every system can give.
struct FileTime {
  std::string name;
  std::int64_t written = 0;
};
// The files (no folders) in a folder with their times, as FileNamesIn lists
// them. Empty when it cannot be listed.
std::vector<FileTime> FileTimesIn(const std::string& folder);

}  // namespace tandor::fs
