#include "list_table.h"

#include <commctrl.h>

#include <algorithm>

#include "dpi.h"
#include "form.h"
#include "list_view_text.h"
#include "text_measure.h"

namespace tandor::vcl {

TListTable::TListTable(TContainer& parent, std::wstring name, TBounds bounds)
    : TControl(parent, std::move(name), bounds) {
  Create(WC_LISTVIEWW, WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
         WS_EX_CLIENTEDGE, L"");
  ListView_SetExtendedListViewStyle(Handle(), LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
}

void TListTable::SetColumns(const std::vector<std::wstring>& titles) {
  ListView_DeleteAllItems(Handle());
  // From last to first, so the indexes still to be deleted do not shift.
  for (int column = ColumnCount() - 1; column >= 0; --column) ListView_DeleteColumn(Handle(), column);
  for (size_t i = 0; i < titles.size(); ++i) {
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    col.pszText = const_cast<wchar_t*>(titles[i].c_str());
    col.iSubItem = static_cast<int>(i);
    // A provisional width; FitColumns replaces it below, from the titles alone as there are no
    // rows yet.
    col.cx = 40;
    ListView_InsertColumn(Handle(), static_cast<int>(i), &col);
  }
  FitColumns();
}

void TListTable::AddRow(const std::vector<std::wstring>& cells) {
  const int row = RowCount();
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.pszText = const_cast<wchar_t*>(cells.empty() ? L"" : cells[0].c_str());
  // Without the row there is nothing to hold the remaining cells.
  if (ListView_InsertItem(Handle(), &item) < 0) return;
  const size_t columns = static_cast<size_t>(ColumnCount());
  // Column 0 went in with the item itself. A short row leaves its last cells empty.
  for (size_t i = 1; i < cells.size() && i < columns; ++i)
    ListView_SetItemText(Handle(), row, static_cast<int>(i), const_cast<wchar_t*>(cells[i].c_str()));
}

int TListTable::ColumnCount() const {
  const HWND header = ListView_GetHeader(Handle());
  return header ? Header_GetItemCount(header) : 0;
}

int TListTable::RowCount() const {
  return ListView_GetItemCount(Handle());
}

std::wstring TListTable::ColumnTitle(int column) const {
  return ListViewColumnTitle(Handle(), column);
}

std::wstring TListTable::Cell(int row, int column) const {
  return ListViewCellText(Handle(), row, column);
}

int TListTable::SelectedRow() const {
  return ListView_GetNextItem(Handle(), -1, LVNI_SELECTED);
}

void TListTable::SelectRow(int row) {
  ListView_SetItemState(Handle(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (row < 0 || row >= RowCount()) return;
  ListView_SetItemState(Handle(), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(Handle(), row, FALSE);
}

void TListTable::FitColumns() {
  TTextMeasure measure(parent_.OwnerForm().Dpi());
  FitColumns(measure);
}

void TListTable::ApplyDpi(TTextMeasure& measure) {
  // Comes first, because the widths are measured with Font(), which has to be the new scale's by
  // then.
  TControl::ApplyDpi(measure);
  FitColumns(measure);
}

void TListTable::FitColumns(TTextMeasure& measure) {
  const int dpi = measure.Dpi();
  const HWND header = ListView_GetHeader(Handle());
  const HFONT header_font =
      header ? reinterpret_cast<HFONT>(SendMessageW(header, WM_GETFONT, 0, 0)) : nullptr;
  // The header's and the cells' text margins are a few edges on either side.
  const int margins = 2 * 3 * SystemMetricForDpi(SM_CXEDGE, dpi) + measure.AverageCharWidth(Font());
  const int rows = RowCount();
  for (int column = 0; column < ColumnCount(); ++column) {
    // The header can have a font of its own, so the title is measured with that and the cells with
    // the table's. With a 2 pixel edge and an average character of 6, the margins are 2 * 3 * 2 +
    // 6 = 18, and a widest text of 100 gives a column of 118.
    int width = measure.Line(header_font ? header_font : Font(), ColumnTitle(column)).cx;
    for (int row = 0; row < rows; ++row)
      width = std::max<int>(width, measure.Line(Font(), Cell(row, column)).cx);
    ListView_SetColumnWidth(Handle(), column, width + margins);
  }
}

}  // namespace tandor::vcl
