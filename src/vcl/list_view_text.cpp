/*
 * Reads texts out of a list view by message into local buffers. Cell texts get a growing buffer,
 * column titles a fixed one.
 */
#include "list_view_text.h"

#include <commctrl.h>

#include <algorithm>

namespace tandor::vcl {

namespace {
// Reached from 256 by eight doublings; at this size the text is returned even if it was cut.
constexpr size_t kMaxCellChars = 65536;
}  // namespace

std::wstring ListViewCellText(HWND list, int row, int column) {
  std::wstring text(256, L'\0');
  for (;;) {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    const LRESULT got =
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    // Leaves room for the terminator. With 256 characters of buffer, a length of 254 is surely
    // whole, while 255 fills it and leads to a retry with 512.
    const size_t length =
        static_cast<size_t>(std::clamp<LRESULT>(got, 0, static_cast<LRESULT>(text.size()) - 1));
    // A full buffer may mean a cut text: try again with more room.
    if (length + 1 < text.size() || text.size() >= kMaxCellChars) {
      text.resize(length);
      return text;
    }
    text.assign(text.size() * 2, L'\0');
  }
}

std::wstring ListViewColumnTitle(HWND list, int column) {
  wchar_t title[256]{};
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT;
  col.pszText = title;
  col.cchTextMax = 255;
  if (!ListView_GetColumn(list, column, &col)) return {};
  return title;
}

}  // namespace tandor::vcl
