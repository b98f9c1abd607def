#pragma once
#include <windows.h>

#include <optional>
#include <string>

namespace tandor::vcl {

// The system's dialog for choosing one existing file; nullopt when the user
// cancels. folder: where it starts (empty: where the system likes).
std::optional<std::wstring> ChooseFileToOpen(HWND owner, const std::wstring& title,
                                             const std::wstring& folder);

}  // namespace tandor::vcl
