#pragma once
#include <windows.h>

// Everything the toolkit asks of the system about scale, in one place. The
// per-monitor calls are looked up once, here only: older Windows lacks them
// and gets the system's figures scaled instead.
namespace tandor::vcl {

// Design-time pixels (96 dpi) at dpi.
inline int Scale(int pixels, int dpi) {
  return MulDiv(pixels, dpi, 96);
}
// The window's dpi, or the system's where the call is missing (older Windows).
int DpiOf(HWND window);
// Tests build windows at a dpi of their choice; 0 goes back to the system's.
void SetDpiForTesting(int dpi);
// A system metric at dpi, scaled from the system's where the call is missing.
int SystemMetricForDpi(int index, int dpi);
// The outer size of a window for a client size at dpi.
SIZE OuterSizeForDpi(int client_width, int client_height, DWORD style, DWORD ex_style, int dpi);

}  // namespace tandor::vcl
