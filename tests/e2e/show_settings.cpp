// Opens the settings window of a running Tandor_CSV the way the tray menu
// does, once the first tick has hidden it, and prints the window's screen
// rectangle as WIDTHxHEIGHT+LEFT+TOP (for cropping a screenshot). With the
// argument "preview" it then clicks "Vorschau" and prints the preview's; with
// "weitere" it clicks "Weitere Einstellungen…" and prints that window's; with
// "verlauf" it opens "Verlauf" from the tray menu instead and prints its.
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
const wchar_t* shown_caption = L"Vorschau";
HWND ShownWindow() {
  return FindWindowW(L"TandorForm", shown_caption);
}
HWND HistoryWindow() {
  return FindWindowW(L"TandorForm", L"Verlauf");
}

// The button to click, by its caption; the window it opens has the same
// caption without the dots.
struct Wanted {
  const wchar_t* caption;
  HWND found;
};

BOOL CALLBACK FindButton(HWND child, LPARAM wanted) {
  auto& w = *reinterpret_cast<Wanted*>(wanted);
  wchar_t text[64]{};
  GetWindowTextW(child, text, 64);
  if (lstrcmpW(text, w.caption) != 0) return TRUE;
  w.found = child;
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  const bool preview = argc > 1 && lstrcmpA(argv[1], "preview") == 0;
  const bool more = argc > 1 && lstrcmpA(argv[1], "weitere") == 0;
  const bool verlauf = argc > 1 && lstrcmpA(argv[1], "verlauf") == 0;
  constexpr DWORD kTimeout = 60000;
  if (!WaitFor([] { return MainWindow() != nullptr && TrayWindow() != nullptr; }, kTimeout)) return 1;
  // Shown when the loop starts, hidden by the first tick: only then is it in the tray.
  if (!WaitFor([] { return IsWindowVisible(MainWindow()) != FALSE; }, kTimeout)) return 2;
  if (!WaitFor([] { return !IsWindowVisible(MainWindow()); }, kTimeout)) return 2;
  if (verlauf) {
    constexpr WPARAM kVerlauf = 101;  // the menu's second command
    PostMessageW(TrayWindow(), WM_COMMAND, kVerlauf, 0);
    if (!WaitFor([] { return HistoryWindow() != nullptr && IsWindowVisible(HistoryWindow()) != FALSE; },
                 kTimeout))
      return 6;
    Sleep(1500);
    RECT r{};
    GetWindowRect(HistoryWindow(), &r);
    std::printf("%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
    return 0;
  }
  constexpr WPARAM kEinstellungen = 100;  // the menu's first command
  PostMessageW(TrayWindow(), WM_COMMAND, kEinstellungen, 0);
  if (!WaitFor([] { return IsWindowVisible(MainWindow()) != FALSE; }, kTimeout)) return 3;
  Sleep(1500);  // let it paint
  HWND shown = MainWindow();
  if (preview || more) {
    Wanted button{preview ? L"Vorschau" : L"Weitere Einstellungen\u2026", nullptr};
    if (more) shown_caption = L"Weitere Einstellungen";
    EnumChildWindows(MainWindow(), &FindButton, reinterpret_cast<LPARAM>(&button));
    if (!button.found) return 4;
    PostMessageW(button.found, BM_CLICK, 0, 0);
    if (!WaitFor([] { return ShownWindow() != nullptr && IsWindowVisible(ShownWindow()) != FALSE; },
                 kTimeout))
      return 5;
    Sleep(1500);
    shown = ShownWindow();
  }
  RECT r{};
  GetWindowRect(shown, &r);
  std::printf("%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
  return 0;
}
