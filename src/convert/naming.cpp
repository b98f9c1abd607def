/*
 * Builds the names of one transfer as ANSI bytes from the setting texts and a clock reading that
 * the caller passes in. No state is kept between calls. A source path is cut behind its last
 * backslash, so its folder and its name come from the same cut and together make up the whole
 * text. A backup's name depends on the time only through its stamp, so a time moved on by one
 * second gives another name.
 */
#include "naming.h"

#include <algorithm>
#include <cstdio>

#include "ansi.h"

namespace tandor {
namespace {

// Only the backslash separates; '/' and ':' are ordinary characters.
std::size_t NameStart(std::wstring_view path) {
  const auto p = path.rfind(L'\\');
  // Without a backslash the whole text is the name and the folder comes out empty.
  return p == std::wstring_view::npos ? 0 : p + 1;
}

std::string Join(std::wstring_view a, std::wstring_view b) {
  std::wstring joined;
  joined.reserve(a.size() + b.size());
  joined.append(a).append(b);
  return ToAnsi(joined);
}

bool IsLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && IsLeapYear(y)) return 29;
  // A month outside 1..12 counts 31 days, which keeps the index inside the table.
  return (m >= 1 && m <= 12) ? kDays[m - 1] : 31;
}

}  // namespace

std::string RemoteDataFilePath(std::wstring_view source_datei) {
  return ToAnsi(source_datei);
}

std::string RemoteDataDirectory(std::wstring_view source_datei) {
  return ToAnsi(source_datei.substr(0, NameStart(source_datei)));
}

std::string RemoteDataFileName(std::wstring_view source_datei) {
  return ToAnsi(source_datei.substr(NameStart(source_datei)));
}

std::string OutputCopyFileName(std::wstring_view ausgabepfad, std::wstring_view source_datei) {
  return Join(ausgabepfad, source_datei.substr(NameStart(source_datei)));
}

std::string LookupSourceFileName(std::wstring_view lockup_datei, std::wstring_view csv_datei) {
  return Join(lockup_datei, csv_datei);
}

std::string LookupTargetFileName(std::wstring_view lockup_geraet, std::wstring_view export_datei) {
  return Join(lockup_geraet, export_datei);
}

std::string TransferStamp(const LocalTime& t) {
  char text[32];
  // The remainders hold values from zero up to their field widths: 2024-03-05 14:07:09 gives
  // 2024030503140709.
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%02d", t.year % 10000, t.month % 100, t.day % 100,
                t.month % 100, t.hour % 100, t.minute % 100, t.second % 100);
  return text;
}

std::string LocalDataFileName(std::wstring_view sicherungspfad, const LocalTime& now) {
  return ToAnsi(sicherungspfad) + TransferStamp(now) + ".txt";
}

std::string BackupFolderOf(std::string_view sicherungspfad) {
  const auto separator = sicherungspfad.find_last_of("\\/");
  // "D:\bak\day_" gives "D:\bak\".
  return std::string(sicherungspfad.substr(0, separator == std::string_view::npos ? 0 : separator + 1));
}

LocalTime NextSecond(LocalTime t) {
  // Each return ends the carry at the first unit that does not overflow; 2023-12-31 23:59:59 runs
  // through all of them to 2024-01-01 00:00:00.
  if (++t.second < 60) return t;
  t.second = 0;
  if (++t.minute < 60) return t;
  t.minute = 0;
  if (++t.hour < 24) return t;
  t.hour = 0;
  if (++t.day <= DaysInMonth(t.year, t.month)) return t;
  t.day = 1;
  if (++t.month <= 12) return t;
  t.month = 1;
  ++t.year;
  return t;
}

bool SameFileName(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace tandor
