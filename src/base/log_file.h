#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace tandor {

// A reading of the local wall clock.
struct ClockReading {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const ClockReading&) const = default;
};

// "YYYY-MM-DD hh:mm:ss text" and CR LF, in UTF-8. Control characters of the
// text are written as escapes (\r, \n, \t, \xNN), so a text from outside can
// never start a line of its own.
std::string LogLine(const ClockReading& time, std::wstring_view text);

// An append-only text file of one line per event, beginning with the UTF-8
// byte-order mark. At the size limit it is
// renamed to <name>.1.log, replacing an older one, and a new file begins. No
// file is ever emptied or deleted for room: while the rename fails (another
// program holds either file without allowing it) lines go on to the current
// file and each line tries again, up to the hard cap; past it one marker line
// is written and further lines are dropped until the rename succeeds.
// Writing never fails the caller: a line that cannot be written is dropped.
// Safe to use from any thread.
class LogFile {
 public:
  using Clock = std::function<ClockReading()>;
  static constexpr std::uintmax_t kSizeLimit = std::uintmax_t{1} << 20;
  static constexpr std::uintmax_t kHardCap = std::uintmax_t{4} << 20;
  static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  static constexpr wchar_t kDroppingMarker[] =
      L"Protokoll voll und nicht umzubenennen: weitere Zeilen werden verworfen, bis das gelingt.";

  // The file is folder/<name>.log; the folder is created when missing.
  LogFile(std::filesystem::path folder, std::wstring name, Clock clock,
          std::uintmax_t size_limit = kSizeLimit, std::uintmax_t hard_cap = kHardCap);

  void Write(std::wstring_view text) noexcept;

  const std::filesystem::path& Path() const { return path_; }
  const std::filesystem::path& OlderPath() const { return older_path_; }

 private:
  void Append(const std::string& line, const ClockReading& time);

  std::filesystem::path folder_;
  std::filesystem::path path_;
  std::filesystem::path older_path_;
  Clock clock_;
  std::uintmax_t size_limit_;
  std::uintmax_t hard_cap_;
  bool dropping_ = false;
  std::mutex lock_;
};

}  // namespace tandor
