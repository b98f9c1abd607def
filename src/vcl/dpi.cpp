/*
 * Answers questions of scale with the per-monitor functions of user32 where they exist, and with
 * the system-wide figures otherwise. The functions are looked up by name on first use and kept for
 * the life of the process; callers test a pointer before using it. A dpi set for testing overrides
 * only DpiOf.
 */
#include "dpi.h"

#include "gdi_guards.h"

namespace tandor::vcl {
namespace {

// The per-monitor calls of Windows 10 1607 and later, or null.
struct DpiCalls {
  UINT(WINAPI* for_window)(HWND) = nullptr;
  int(WINAPI* metric_for_dpi)(int, UINT) = nullptr;
  BOOL(WINAPI* adjust_for_dpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
};

template <typename F>
void Find(HMODULE module, const char* name, F& to) {
  to = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const DpiCalls& Calls() {
  // Plain pointers: nothing to destroy at exit.
  static const DpiCalls calls = [] {
    DpiCalls found;
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return found;
    Find(user32, "GetDpiForWindow", found.for_window);
    Find(user32, "GetSystemMetricsForDpi", found.metric_for_dpi);
    Find(user32, "AdjustWindowRectExForDpi", found.adjust_for_dpi);
    return found;
  }();
  return calls;
}

int dpi_for_testing = 0;

// The fallback to 96 also keeps SystemMetricForDpi from dividing by zero.
int ScreenDpi() {
  const WindowDc screen(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
  return dpi > 0 ? dpi : 96;
}

}  // namespace

void SetDpiForTesting(int dpi) {
  dpi_for_testing = dpi;
}

int DpiOf(HWND window) {
  if (dpi_for_testing > 0) return dpi_for_testing;
  if (Calls().for_window && window) {
    if (const UINT dpi = Calls().for_window(window); dpi > 0) return static_cast<int>(dpi);
  }
  return ScreenDpi();
}

int SystemMetricForDpi(int index, int dpi) {
  if (Calls().metric_for_dpi) return Calls().metric_for_dpi(index, static_cast<UINT>(dpi));
  // MulDiv rounds to the nearest: a metric of 17 on a 96 dpi system becomes 26 at 144.
  return MulDiv(GetSystemMetrics(index), dpi, ScreenDpi());
}

SIZE OuterSizeForDpi(int client_width, int client_height, DWORD style, DWORD ex_style, int dpi) {
  RECT r{0, 0, client_width, client_height};
  // FALSE means a window without a menu. In the fallback the borders have the system's scale,
  // whatever dpi was asked for.
  if (!Calls().adjust_for_dpi || !Calls().adjust_for_dpi(&r, style, FALSE, ex_style, static_cast<UINT>(dpi)))
    AdjustWindowRectEx(&r, style, FALSE, ex_style);
  return {r.right - r.left, r.bottom - r.top};
}

}  // namespace tandor::vcl
