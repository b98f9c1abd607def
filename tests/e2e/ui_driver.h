#pragma once
#include <windows.h>
// after windows.h
#include <psapi.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tandor::e2e {

inline constexpr DWORD kTimeoutMs = 30000;  // Wine can be slow to start a process

// Polls until done() or the time is up; never an assertion by itself.
inline bool WaitFor(const std::function<bool()>& done, DWORD timeout_ms = kTimeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    Sleep(10);
  }
  return true;
}

// A file of the build tree, seen from Wine (its Z: drive is the host's root).
inline std::wstring HostPath(const char* host_path) {
  std::wstring path = std::filesystem::path(host_path).wstring();
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  for (auto& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

// The exe as built.
inline std::wstring ExePath() {
  return HostPath(TANDOR_EXE);
}

// A fresh folder under the temp folder, removed again at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::wstring& name) {
    path_ = std::filesystem::temp_directory_path() /
            (L"tandor_e2e_" + std::to_wstring(GetCurrentProcessId()) + L"_" + name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }
  void Touch(const std::wstring& name) const {
    HANDLE file = CreateFileW((path_ / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }

 private:
  std::filesystem::path path_;
};

class Process {
 public:
  Process(const std::wstring& exe, const std::filesystem::path& folder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // Wine under load now and then loses a new process during its start
    // (ERROR_INTERNAL_ERROR); a program that cannot start fails every time.
    for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
      if (attempt > 0) Sleep(500);
      std::wstring command = L"\"" + exe + L"\"";
      started_ = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                folder.wstring().c_str(), &startup, &info_) != FALSE;
      if (!started_) start_error_ = GetLastError();
      if (!started_ && start_error_ != ERROR_INTERNAL_ERROR) break;
    }
  }
  ~Process() {
    if (!started_) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 99);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return started_; }
  // Why the start failed: the system's error code, 0 once started.
  DWORD StartError() const { return start_error_; }
  DWORD Id() const { return info_.dwProcessId; }
  // The exit code, or nothing while it still runs after the time-out.
  std::optional<DWORD> WaitForExit(DWORD timeout_ms = kTimeoutMs) const {
    if (WaitForSingleObject(info_.hProcess, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }
  bool Running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
  // A hard end, as a power cut or the task manager gives it.
  void Kill() const {
    TerminateProcess(info_.hProcess, 99);
    WaitForSingleObject(info_.hProcess, kTimeoutMs);
  }
  // The memory the process holds for itself; 0 when it cannot be read.
  SIZE_T PrivateBytes() const {
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (!K32GetProcessMemoryInfo(info_.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                 sizeof memory))
      return 0;
    return memory.PrivateUsage;
  }

  // Top-level windows of this process, of a class if one is given.
  std::vector<HWND> Windows(const wchar_t* window_class = nullptr) const {
    Query query{Id(), window_class, {}};
    EnumWindows(&Process::Collect, reinterpret_cast<LPARAM>(&query));
    return query.found;
  }

  HWND WindowWithCaption(const std::wstring& caption) const {
    for (HWND window : Windows()) {
      wchar_t text[256]{};
      GetWindowTextW(window, text, 256);
      if (caption == text) return window;
    }
    return nullptr;
  }

  // A visible message box of this process, once one shows within the time.
  HWND WaitForMessageBox(DWORD timeout_ms = kTimeoutMs) const {
    HWND box = nullptr;
    WaitFor(
        [&] {
          for (HWND w : Windows(L"#32770"))
            if (IsWindowVisible(w)) box = w;
          return box != nullptr;
        },
        timeout_ms);
    return box;
  }

  static std::wstring MessageBoxText(HWND box) {
    wchar_t text[1024]{};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    return text;
  }

  // Presses OK and waits until the box is gone, so the next wait finds a new one.
  static bool PressOk(HWND box) {
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); });
  }

  // Waits for a message box, reads its text and closes it with OK.
  std::optional<std::wstring> TakeMessageBox(DWORD timeout_ms = kTimeoutMs) const {
    HWND box = WaitForMessageBox(timeout_ms);
    if (!box) return std::nullopt;
    std::wstring text = MessageBoxText(box);
    PressOk(box);
    return text;
  }

  // Runs "Beenden" of the tray menu, the way out once the window is hidden.
  bool ChooseBeenden() const {
    constexpr WPARAM kBeenden = 103;  // the menu's fourth command
    const auto tray = Windows(L"TandorTrayIcon");
    if (tray.empty()) return false;
    return PostMessageW(tray.front(), WM_COMMAND, kBeenden, 0) != FALSE;
  }

 private:
  struct Query {
    DWORD pid;
    const wchar_t* window_class;
    std::vector<HWND> found;
  };
  static BOOL CALLBACK Collect(HWND window, LPARAM data) {
    auto& q = *reinterpret_cast<Query*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != q.pid) return TRUE;
    wchar_t name[64]{};
    GetClassNameW(window, name, 64);
    if (!q.window_class || lstrcmpW(name, q.window_class) == 0) q.found.push_back(window);
    return TRUE;
  }

  PROCESS_INFORMATION info_{};
  bool started_ = false;
  DWORD start_error_ = 0;
};

}  // namespace tandor::e2e
