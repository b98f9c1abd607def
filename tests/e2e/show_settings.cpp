// Opens the settings window of a running Tandor_CSV the way the tray menu
// does, once the first tick has hidden it, and prints the window's screen
// rectangle as WIDTHxHEIGHT+LEFT+TOP (for cropping a screenshot).
#include <windows.h>

#include <cstdio>

namespace {

bool WaitFor(bool (*done)(), DWORD timeout_ms) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    Sleep(20);
  }
  return true;
}

HWND MainWindow() {
  return FindWindowW(L"TandorForm", L"Korvel Serie");
}
HWND TrayWindow() {
  return FindWindowW(L"TandorTrayIcon", nullptr);
}

}  // namespace

int main() {
  constexpr DWORD kTimeout = 60000;
  if (!WaitFor([] { return MainWindow() != nullptr && TrayWindow() != nullptr; }, kTimeout)) return 1;
  // Shown when the loop starts, hidden by the first tick: only then is it in the tray.
  if (!WaitFor([] { return IsWindowVisible(MainWindow()) != FALSE; }, kTimeout)) return 2;
  if (!WaitFor([] { return !IsWindowVisible(MainWindow()); }, kTimeout)) return 2;
  constexpr WPARAM kEinstellungen = 100;  // the menu's first command
  PostMessageW(TrayWindow(), WM_COMMAND, kEinstellungen, 0);
  if (!WaitFor([] { return IsWindowVisible(MainWindow()) != FALSE; }, kTimeout)) return 3;
  Sleep(1500);  // let it paint
  RECT r{};
  GetWindowRect(MainWindow(), &r);
  std::printf("%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
  return 0;
}
