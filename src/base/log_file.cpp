/*
 * Formats timestamped lines and appends them to a log file that is renamed aside when it grows too
 * large. Write() builds the line without the lock, then holds it while Append() checks the size,
 * renames if needed and writes. The file is opened anew for each line, so its size on disk decides
 * about the rename, and only dropping_ is remembered between calls.
 */
#include "log_file.h"

#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>

#include "ansi.h"
#include "file_system.h"

namespace tandor {
namespace {

std::string TwoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

std::wstring Escaped(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c == L'\r') {
      out += L"\\r";
    } else if (c == L'\n') {
      out += L"\\n";
    } else if (c == L'\t') {
      out += L"\\t";
    } else if (c < 0x20 || c == 0x7F) {
      // The range keeps this to two hex digits: 0x1B becomes \x1B, four characters that fit the
      // buffer with their terminator.
      wchar_t hex[8];
      std::swprintf(hex, 8, L"\\x%02X", static_cast<unsigned>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string LogLine(const ClockReading& t, std::wstring_view text) {
  char year[16];
  std::snprintf(year, sizeof year, "%04d", t.year);
  std::string line = std::string(year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + " " +
                     TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second) + " ";
  line += ToUtf8(Escaped(text));
  line += "\r\n";
  return line;
}

LogFile::LogFile(std::filesystem::path folder, std::wstring name, Clock clock, std::uintmax_t size_limit,
                 std::uintmax_t hard_cap)
    : folder_(std::move(folder)),
      path_(folder_ / (name + L".log")),
      older_path_(folder_ / (name + L".1.log")),
      clock_(std::move(clock)),
      size_limit_(size_limit),
      hard_cap_(hard_cap) {}

void LogFile::Write(std::wstring_view text) noexcept {
  try {
    const ClockReading time = clock_ ? clock_() : ClockReading{};
    const std::string line = LogLine(time, text);
    std::scoped_lock lock(lock_);
    Append(line, time);
  } catch (...) {
    // The log is a witness, never a cause: a line that cannot be made is dropped.
  }
}

// Call with lock_ held: the size check, the rename and dropping_ belong together.
void LogFile::Append(const std::string& line, const ClockReading& time) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  std::uintmax_t size = std::filesystem::file_size(path_, error);
  // On failure file_size returns the largest value, not 0; a file that does not exist yet must
  // count as empty.
  if (error) size = 0;
  std::string text = line;
  // With the default limit of 1048576, a file of 1048500 bytes still takes a line of 76, while one
  // of 77 triggers the rename. An empty file takes a line of any length.
  if (size > 0 && size + line.size() > size_limit_) {
    if (fs::MoveReplacing(path_, older_path_)) {
      dropping_ = false;
      size = 0;
    } else if (size + line.size() > hard_cap_) {
      if (dropping_) return;
      // Said once, so a reader sees where the gap begins.
      dropping_ = true;
      text = LogLine(time, kDroppingMarker);
    }
  }
  // Without the mark, older Notepad and Excel read the file as ANSI.
  if (size == 0) text.insert(0, kByteOrderMark);
  std::ofstream out(path_, std::ios::binary | std::ios::app);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace tandor
