#pragma once
#include <string>
#include <string_view>

namespace tandor {

// One reading of the local wall clock.
struct LocalTime {
  int year = 0;    // 4 digits
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
};

// The names of one transfer, built from the setting texts as they are at the
// moment of the call. Folders are joined by plain concatenation: a folder
// setting has to end with a backslash. All results are ANSI bytes.
std::string RemoteDataFilePath(std::wstring_view source_datei);
std::string RemoteDataDirectory(std::wstring_view source_datei);
std::string RemoteDataFileName(std::wstring_view source_datei);
std::string OutputCopyFileName(std::wstring_view ausgabepfad, std::wstring_view source_datei);
std::string LookupSourceFileName(std::wstring_view lockup_datei, std::wstring_view csv_datei);
std::string LookupTargetFileName(std::wstring_view lockup_geraet, std::wstring_view export_datei);

// Sixteen digits: year, month, day, month again, hour, minute, second.
std::string TransferStamp(const LocalTime& now);
std::string LocalDataFileName(std::wstring_view sicherungspfad, const LocalTime& now);
// The folder a backup lands in (LocalDataFileName): "Sicherungspfad:" up to
// and with its last separator ('\\' or '/', as the file system takes either);
// what follows is the start of every backup's name. Empty: the current folder.
std::string BackupFolderOf(std::string_view sicherungspfad);

// Windows names: the same file whatever the case of their ASCII letters.
bool SameFileName(std::string_view a, std::string_view b);

// The same moment one second later, across minute, day, month and year ends.
LocalTime NextSecond(LocalTime t);

}  // namespace tandor
