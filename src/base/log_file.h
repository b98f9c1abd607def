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
};

// "YYYY-MM-DD hh:mm:ss text" and CR LF, in UTF-8. Control characters of the
// text are written as escapes (\r, \n, \t, \xNN), so a text from outside can
// never start a line of its own.
std::string LogLine(const ClockReading& time, std::wstring_view text);

// An append-only text file of one line per event. At the size limit it becomes
// <name>.1.log (replacing an older one) and a new file begins. Writing never
// fails the caller: a line that cannot be written is dropped. Safe to use from
// any thread.
class LogFile {
 public:
  using Clock = std::function<ClockReading()>;
  static constexpr std::uintmax_t kSizeLimit = std::uintmax_t{1} << 20;

  // The file is folder/<name>.log; the folder is created when missing.
  LogFile(std::filesystem::path folder, std::wstring name, Clock clock,
          std::uintmax_t size_limit = kSizeLimit);

  void Write(std::wstring_view text) noexcept;

  const std::filesystem::path& Path() const { return path_; }
  const std::filesystem::path& OlderPath() const { return older_path_; }

 private:
  void Append(const std::string& line);

  std::filesystem::path folder_;
  std::filesystem::path path_;
  std::filesystem::path older_path_;
  Clock clock_;
  std::uintmax_t size_limit_;
  std::mutex lock_;
};

}  // namespace tandor
