#pragma once
#include <windows.h>

// Every private window message of the toolkit, in one place so no two share
// an id. WM_APP and up, never WM_USER: controls use that range themselves.
namespace tandor::vcl {

inline constexpr UINT WM_TOOLKIT_RUN_JOB = WM_APP + 0x3100;        // a job for the user-interface thread
inline constexpr UINT WM_TOOLKIT_TRAY_CALLBACK = WM_APP + 0x3200;  // the tray icon's mouse events
inline constexpr UINT WM_TOOLKIT_END_EDIT =
    WM_APP + 0x3300;  // the editor loses the focus inside its own procedure: end the edit afterwards

}  // namespace tandor::vcl
