#pragma once
#include <windows.h>

#include <string>

namespace tandor::vcl {

// The text of one cell of a list view, whole up to 64 Ki characters.
std::wstring ListViewCellText(HWND list, int row, int column);

// The title of one column of a list view in report mode; empty when there is none.
std::wstring ListViewColumnTitle(HWND list, int column);

}  // namespace tandor::vcl
