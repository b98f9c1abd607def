#pragma once
#include <windows.h>

#include <string>

namespace tandor::vcl {

// The text of one cell of a list view, whole up to 64 Ki characters.
std::wstring ListViewCellText(HWND list, int row, int column);

}  // namespace tandor::vcl
