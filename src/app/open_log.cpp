#include "open_log.h"

#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <vector>

#include "trace.h"

namespace tandor {
namespace {

// Notepad from the system folder, never one found on a search path.
std::wstring NotepadPath() {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
  if (n == 0 || n > MAX_PATH) return L"notepad.exe";
  std::wstring path(folder, n);
  if (path.back() != L'\\') path += L'\\';
  return path + L"notepad.exe";
}

}  // namespace

bool OpenWithAssociatedProgramOrNotepad(const std::wstring& file) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return true;
  Trace(L"ShellExecuteW(open, " + file + L") failed, error " + std::to_wstring(result) +
        L": Notepad instead");
  // The file name is one quoted argument; a path holds no quote character.
  const std::wstring notepad = NotepadPath();
  std::wstring command = L"\"" + notepad + L"\" \"" + file + L"\"";
  std::vector<wchar_t> line(command.begin(), command.end());
  line.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(notepad.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    TraceLastError(L"CreateProcessW(notepad.exe)");
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace tandor
