/*
 * Finds the per-user folder for the log and the journal, writes the log and records messages
 * around their boxes. An empty path means "no folder": it passes from LocalAppData through
 * ActivityLogFolder to DeliveryJournalFile and FileActivityLog, whose Write then does nothing and
 * whose Path is empty too.
 */
#include "process_log.h"

#include <windows.h>
// after windows.h
#include <knownfolders.h>
#include <shlobj.h>

#include "library_module_win.h"

#ifndef TANDOR_VERSION
#define TANDOR_VERSION "?"
#endif

namespace tandor {
namespace {

constexpr wchar_t kLogName[] = L"Tandor_CSV";

// Made where it is missing: without it there is no log and no journal, and
// without a journal nothing is collected.
std::filesystem::path LocalAppData() {
  PWSTR known = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &known);
  std::filesystem::path folder;
  if (SUCCEEDED(result) && known) folder = known;
  // Needed after a failure as well, and harmless on null. The folder already holds its own copy of
  // the text.
  CoTaskMemFree(known);
  if (!folder.empty()) return folder;
  wchar_t value[MAX_PATH]{};
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", value, MAX_PATH);
  // Zero means the variable is unset or empty. A result of MAX_PATH or more is the size needed,
  // not a length written, so value must not be used then.
  if (n > 0 && n < MAX_PATH) return std::filesystem::path(std::wstring(value, n));
  return {};
}

std::wstring CurrentFolder() {
  const std::wstring probe = FullPathInCurrentDirectory(L"");
  // Drops the backslash at the end except for a drive's root: "C:\Work\" becomes "C:\Work", while
  // "C:\" with its three characters stays, since "C:" means something else.
  return probe.size() > 3 && probe.back() == L'\\' ? probe.substr(0, probe.size() - 1) : probe;
}

}  // namespace

std::filesystem::path ActivityLogFolder() {
  const std::filesystem::path base = LocalAppData();
  if (base.empty()) return {};
  return base / L"Ostwerk" / L"Tandor_CSV";
}

std::filesystem::path DeliveryJournalFile() {
  const std::filesystem::path folder = ActivityLogFolder();
  if (folder.empty()) return {};
  return folder / L"Tandor_CSV.journal";
}

ClockReading LocalClock() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

FileActivityLog::FileActivityLog(const std::filesystem::path& folder)
    : folder_(folder), file_(folder, kLogName, &LocalClock) {}

void FileActivityLog::Write(const std::wstring& line) {
  if (!folder_.empty()) file_.Write(line);
}

std::filesystem::path FileActivityLog::Path() const {
  return folder_.empty() ? std::filesystem::path() : file_.Path();
}

void LoggedMessages::ShowMessage(const std::wstring& text) {
  // Written before the box opens, so the text is on record even while the box waits to be closed.
  log_.Write(L"Meldung: " + text);
  boxes_.ShowMessage(text);
}

bool LoggedMessages::TryShowMessage(const std::wstring& text) {
  log_.Write(L"Meldung: " + text);
  if (boxes_.TryShowMessage(text)) return true;
  log_.Write(L"Meldung nicht angezeigt: " + text);
  return false;
}

std::wstring StartLine() {
  const std::string version = TANDOR_VERSION;
  // Widens the version one char at a time, which is right for ASCII text only.
  return L"Tandor CSV " + std::wstring(version.begin(), version.end()) + L" gestartet, Arbeitsordner " +
         CurrentFolder() + L", Bibliotheken " + FullPathInCurrentDirectory(L"TDProtocol.dll") + L" und " +
         FullPathInCurrentDirectory(L"Communication.dll");
}

}  // namespace tandor
