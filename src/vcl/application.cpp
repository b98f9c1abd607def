#include "application.h"

#include <commctrl.h>

#include "ansi.h"
#include "control.h"
#include "form.h"
#include "private_messages.h"
#include "trace.h"

namespace tandor::vcl {
namespace {

DWORD ui_thread = 0;
HWND ui_window = nullptr;

LRESULT CALLBACK UtilityProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_TOOLKIT_RUN_JOB) {
    Guarded([&] { (*reinterpret_cast<const std::function<void()>*>(lparam))(); });
    return 0;
  }
  return DefWindowProcW(window, msg, wparam, lparam);
}

}  // namespace

std::wstring ExceptionMessage(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return FromAnsi(e.what());
  } catch (...) {
  }
  return {};
}

TApplication& Application() {
  static TApplication application;
  return application;
}

void TApplication::Initialize() {
  if (initialized_) return;
  initialized_ = true;
  INITCOMMONCONTROLSEX controls{sizeof(controls),
                                ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  ui_thread = GetCurrentThreadId();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &UtilityProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TandorUiThread";
  if (!RegisterClassExW(&wc)) TraceLastError(L"RegisterClassExW(TandorUiThread)");
  ui_window =
      CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  // Without it, jobs of other threads do not run at all (RunOnUiThread says so).
  if (!ui_window) TraceLastError(L"CreateWindowExW(TandorUiThread)");
}

void TApplication::Run(TForm& main_form) {
  Initialize();
  main_form_ = &main_form;
  if (!terminated_) main_form.Show();
  while (HandleOneMessage()) {
  }
  main_form_ = nullptr;
}

void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  PostQuitMessage(0);
}

void TApplication::CancelTermination() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  terminated_ = false;
}

bool TApplication::HandleOneMessage() {
  MSG msg{};
  const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  if (got == 0 || got == -1) {
    // Loops nested in this one end too: leave WM_QUIT for them.
    if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
    return false;
  }
  HWND dialog = main_form_ ? main_form_->Handle() : nullptr;
  if (dialog && msg.hwnd && (msg.hwnd == dialog || IsChild(dialog, msg.hwnd)) &&
      IsDialogMessageW(dialog, &msg))
    return true;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

void TApplication::ProcessMessages() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (msg.message == WM_QUIT) return;
    HandleOneMessage();
  }
}

void TApplication::HandleException() noexcept {
  try {
    ShowException(ExceptionMessage(std::current_exception()));
  } catch (...) {
  }
}

void TApplication::ShowException(const std::wstring& message) noexcept {
  try {
    // As the classic toolkit does: a message gets its closing full stop.
    std::wstring text = message;
    if (!text.empty() && text.back() > L'.') text += L'.';
    if (OnExceptionShown) OnExceptionShown(text);
    if (OnException) {
      OnException(text);
      return;
    }
    MessageBoxW(nullptr, text.c_str(), Title().c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
  } catch (...) {
  }
}

std::wstring TApplication::Title() const {
  wchar_t path[MAX_PATH]{};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, length < MAX_PATH ? length : MAX_PATH - 1);
  if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) name.erase(0, slash + 1);
  if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos) name.erase(dot);
  return name;
}

void ShowMessage(const std::wstring& text) {
  MessageBoxW(nullptr, text.c_str(), Application().Title().c_str(), MB_OK | MB_TASKMODAL);
}

bool RunOnUiThread(const std::function<void()>& job) {
  if (ui_thread != 0 && GetCurrentThreadId() == ui_thread) {
    Guarded(job);
    return true;
  }
  if (!ui_window) return false;
  // Set on the user-interface thread; SendMessageW returns only after it.
  bool ran = false;
  const std::function<void()> marked = [&] {
    ran = true;
    job();
  };
  SendMessageW(ui_window, WM_TOOLKIT_RUN_JOB, 0, reinterpret_cast<LPARAM>(&marked));
  return ran;
}

namespace {

int dpi_for_testing = 0;

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

}  // namespace

void SetDpiForTesting(int dpi) {
  dpi_for_testing = dpi;
}

int DpiOf(HWND window) {
  if (dpi_for_testing > 0) return dpi_for_testing;
  using ForWindow = UINT(WINAPI*)(HWND);
  static const auto for_window = reinterpret_cast<ForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (for_window && window) {
    if (const UINT dpi = for_window(window); dpi > 0) return static_cast<int>(dpi);
  }
  return ScreenDpi();
}

int SystemMetricForDpi(int index, int dpi) {
  using ForDpi = int(WINAPI*)(int, UINT);
  static const auto for_dpi = reinterpret_cast<ForDpi>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
  if (for_dpi) return for_dpi(index, static_cast<UINT>(dpi));
  return MulDiv(GetSystemMetrics(index), dpi, ScreenDpi());
}

}  // namespace tandor::vcl
