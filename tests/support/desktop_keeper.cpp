// Holds the desktop of a Wine prefix open between test programs.
//
// Wine closes a desktop a second after its last program ends and starts a new
// one for the next. A program that connects in that second can be handed the
// closing desktop and then makes no window at all; on a slow machine a
// program's start takes about that second, so GUI tests failed now and then.
// While this program lives the desktop has a second user and never closes.
//
//   desktop_keeper STAMP BEAT     checks the desktop, starts the holder, ends
//   desktop_keeper --hold STAMP BEAT
//
// The holder touches BEAT every two seconds while it lives and leaves two
// minutes after STAMP was last touched (cmake/wine-run touches it at every
// program), deleting BEAT. It inherits the desktop of its starter, so it never
// itself connects to one that is closing.
#include <windows.h>

#include <string>

namespace {

constexpr ULONGLONG kTicksPerSecond = 10'000'000;
constexpr ULONGLONG kIdle = 120 * kTicksPerSecond;

ULONGLONG Ticks(FILETIME t) {
  return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

bool Touch(const std::wstring& path) {
  const HANDLE file =
      CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const bool done = SetFileTime(file, nullptr, nullptr, &now) != FALSE;
  CloseHandle(file);
  return done;
}

bool Idle(const std::wstring& stamp) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(stamp.c_str(), GetFileExInfoStandard, &data)) return true;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG written = Ticks(data.ftLastWriteTime);
  return Ticks(now) > written && Ticks(now) - written > kIdle;
}

int Hold(const std::wstring& stamp, const std::wstring& beat) {
  while (!Idle(stamp)) {
    Touch(beat);
    Sleep(2000);
  }
  DeleteFileW(beat.c_str());
  return 0;
}

// A window made here shows that the desktop this process was given works.
bool DesktopWorks() {
  const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
  if (!window) return false;
  DestroyWindow(window);
  return GetDesktopWindow() != nullptr;
}

int Start(const std::wstring& stamp, const std::wstring& beat) {
  if (!DesktopWorks()) return 1;
  wchar_t self[MAX_PATH]{};
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  std::wstring command = L"\"" + std::wstring(self) + L"\" --hold \"" + stamp + L"\" \"" + beat + L"\"";
  DeleteFileW(beat.c_str());  // one left by a holder that was killed
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // In C:\, so that it holds no folder of a test open: Windows keeps an open
  // folder from being deleted.
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, L"C:\\",
                      &startup, &process))
    return 1;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // The beat tells the caller that the holder runs.
  for (int i = 0; i < 100; ++i) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(beat.c_str(), GetFileExInfoStandard, &data)) return 0;
    Sleep(50);
  }
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"--hold") return Hold(argv[2], argv[3]);
  if (argc == 3) return Start(argv[1], argv[2]);
  return 2;
}
