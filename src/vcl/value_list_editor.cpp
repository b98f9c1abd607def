/*
 * Shows key and value pairs in a two-column list view and edits one cell at a time in an edit
 * control laid over it. The list view itself holds the data; there is no second copy. StartEdit
 * opens the editor and EndEdit closes it, with SetCell writing the accepted text and refusing a
 * duplicate key by an exception. Keys, typed characters, double clicks and the context menu all
 * end in these methods. A list without data is shown as one empty row, so there is a cell to type
 * in. FillWidth fits the columns again whenever rows, size or dpi change.
 */
#include "value_list_editor.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "application.h"
#include "dpi.h"
#include "form.h"
#include "gdi_guards.h"
#include "handles.h"
#include "private_messages.h"
#include "list_view_text.h"
#include "text_measure.h"
#include "trace.h"

namespace tandor::vcl {
namespace {

// Ordinal and without regard to case: "Name" and "NAME" are the same key, whatever the user's
// locale.
bool SameKey(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace

// Enter and Tab keep what was typed and move on, Escape drops it; leaving the
// editor keeps it too, once the focus change is over.
class TValueListEditor::CellEditor : public TWindow {
 public:
  CellEditor(TValueListEditor& grid, const TCreateParams& params) : grid_(grid) {
    CreateStandard(L"EDIT", params);
  }

 protected:
  void WndProc(TMessage& m) override {
    switch (m.Msg) {
      case WM_GETDLGCODE:
        TWindow::WndProc(m);
        // Added to the edit's own answer, so that dialog navigation leaves Enter, Escape and Tab
        // to WM_KEYDOWN below.
        m.Result |= DLGC_WANTALLKEYS;
        return;
      case WM_KEYDOWN:
        if (m.WParam == VK_RETURN || m.WParam == VK_ESCAPE || m.WParam == VK_TAB) {
          m.Result = 0;
          // Destroys this editor: nothing of it is used afterwards.
          if (m.WParam == VK_ESCAPE)
            grid_.EndEdit(false);
          else
            grid_.CommitAndMove(m.WParam, GetKeyState(VK_SHIFT) < 0);
          return;
        }
        break;
      case WM_CHAR:
        if (m.WParam == L'\r' || m.WParam == 27 || m.WParam == L'\t') {
          m.Result = 0;  // no beep
          return;
        }
        break;
      case WM_KILLFOCUS:
        // Posted, not called, because EndEdit destroys this window. The generation tells which
        // edit is meant: if another has begun by the time the message arrives, the numbers differ
        // and the new editor stays open.
        PostMessageW(grid_.Handle(), WM_TOOLKIT_END_EDIT, grid_.edit_generation_, 0);
        break;
      default:
        break;
    }
    TWindow::WndProc(m);
  }

 private:
  TValueListEditor& grid_;
};

TValueListEditor::TValueListEditor(TContainer& parent, std::wstring name, TBounds bounds,
                                   const std::wstring& key_title, const std::wstring& value_title)
    : TControl(parent, std::move(name), bounds) {
  Create(WC_LISTVIEWW,
         WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
         WS_EX_CLIENTEDGE, L"");
  ListView_SetExtendedListViewStyle(Handle(), LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  const std::wstring titles[2] = {key_title, value_title};
  for (int column = 0; column < 2; ++column) {
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    col.pszText = const_cast<wchar_t*>(titles[column].c_str());
    col.iSubItem = column;
    ListView_InsertColumn(Handle(), column, &col);
  }
  TTextMeasure measure(parent_.OwnerForm().Dpi());
  // Has to come before SetStrings, whose FillWidth needs both title widths.
  MeasureTitles(measure);
  SetStrings({});
}

TValueListEditor::~TValueListEditor() = default;

HWND TValueListEditor::EditorHandle() const {
  return editor_ ? editor_->Handle() : nullptr;
}

int TValueListEditor::RowCount() const {
  return ListView_GetItemCount(Handle());
}

std::wstring TValueListEditor::Cell(int row, int column) const {
  return ListViewCellText(Handle(), row, column);
}

std::vector<TKeyValue> TValueListEditor::Rows() const {
  std::vector<TKeyValue> rows;
  const int count = RowCount();
  for (int row = 0; row < count; ++row) rows.push_back({Cell(row, 0), Cell(row, 1)});
  return rows;
}

std::vector<TKeyValue> TValueListEditor::Strings() const {
  // The single empty row stands for no data and is not handed out; Rows does return it.
  if (RowCount() == 1 && RowEmpty(0)) return {};
  return Rows();
}

void TValueListEditor::SetStrings(const std::vector<TKeyValue>& rows) {
  // Whatever is being typed belongs to the old rows and is dropped.
  EndEdit(false);
  ListView_DeleteAllItems(Handle());
  for (const auto& row : rows) {
    InsertRow(RowCount());
    // Written directly, so the duplicate check of SetCell does not apply to rows given here.
    PutText(RowCount() - 1, 0, row.key);
    PutText(RowCount() - 1, 1, row.value);
  }
  if (RowCount() == 0) InsertRow(0);
  FillWidth();
}

void TValueListEditor::PutText(int row, int column, const std::wstring& text) {
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(Handle(), LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

bool TValueListEditor::RowEmpty(int row) const {
  return Cell(row, 0).empty() && Cell(row, 1).empty();
}

// A cell outside the list is ignored without an error. Empty keys may occur more than once; any
// other key must be unique. The check comes before the write, so after an exception the cell still
// has its old text.
void TValueListEditor::SetCell(int row, int column, const std::wstring& text) {
  if (row < 0 || row >= RowCount() || column < 0 || column > 1) return;
  if (column == 0 && !text.empty()) {
    for (int other = 0; other < RowCount(); ++other) {
      // The row itself is skipped, so a key can be changed from "name" to "Name".
      if (other != row && SameKey(Cell(other, 0), text))
        throw Exception(L"Ein Schlüssel mit dem Namen \"" + text + L"\" ist bereits vorhanden");
    }
  }
  PutText(row, column, text);
}

void TValueListEditor::InsertRow(int at) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  // A position out of range is moved to the nearest end, so RowCount() or more appends.
  item.iItem = std::clamp(at, 0, RowCount());
  item.pszText = const_cast<wchar_t*>(L"");
  const int index =
      static_cast<int>(SendMessageW(Handle(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (index >= 0) PutText(index, 1, L"");
  // A vertical scroll bar may have come and taken width.
  FillWidth();
}

void TValueListEditor::AddRow() {
  if (!Enabled()) return;
  int at = 0;
  // A lone empty row is used as the new one. Otherwise the row goes below the selection, or to the
  // end without one: with row 2 selected it becomes row 3.
  if (RowCount() != 1 || !RowEmpty(0)) {
    const int row = SelectedRow();
    at = row < 0 ? RowCount() : row + 1;
    InsertRow(at);
  }
  SelectRow(at);
  StartEdit(at, 0, false);
}

void TValueListEditor::DeleteRow(int row) {
  if (row < 0 || row >= RowCount()) return;
  EndEdit(false);
  // The last row is emptied instead of removed, which keeps a cell to type in.
  if (RowCount() == 1) {
    PutText(0, 0, L"");
    PutText(0, 1, L"");
    return;
  }
  ListView_DeleteItem(Handle(), row);
  FillWidth();
}

int TValueListEditor::SelectedRow() const {
  return ListView_GetNextItem(Handle(), -1, LVNI_SELECTED);
}

void TValueListEditor::SelectRow(int row) {
  // Index -1 addresses all items, so a row out of range simply clears the selection.
  ListView_SetItemState(Handle(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (row < 0 || row >= RowCount()) return;
  ListView_SetItemState(Handle(), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(Handle(), row, FALSE);
}

void TValueListEditor::EditCell(int row, int column) {
  StartEdit(row, column, false);
}

void TValueListEditor::StartEdit(int row, int column, bool from_tab) {
  // The previous edit is committed first. If its key is refused, the exception leaves here before
  // a new editor exists.
  EndEdit(true);
  if (row < 0 || row >= RowCount() || column < 0 || column > 1 || !Enabled()) return;
  ListView_EnsureVisible(Handle(), row, FALSE);
  RECT cell{};
  if (!ListView_GetSubItemRect(Handle(), row, column, LVIR_LABEL, &cell)) return;
  // The key cell ends at the column's edge, whatever width the list reports for its label.
  if (column == 0) cell.right = cell.left + ListView_GetColumnWidth(Handle(), 0);
  try {
    editor_ = std::make_unique<CellEditor>(
        *this, TCreateParams{.Style = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                             .ExStyle = 0,
                             .Text = Cell(row, column),
                             .Left = cell.left,
                             .Top = cell.top,
                             .Width = cell.right - cell.left,
                             .Height = cell.bottom - cell.top,
                             .Parent = Handle()});
  } catch (const Exception&) {
    TraceLastError(L"CreateWindowExW(EDIT) for a cell of " + Name());
    return;
  }
  const HWND editor = editor_->Handle();
  // Counted up before the focus moves, so an end request still queued from an earlier editor no
  // longer matches.
  ++edit_generation_;
  edit_row_ = row;
  edit_column_ = column;
  current_column_ = column;
  // Tab leaves this column alone, so Enter can return to where the row was begun: start in the
  // key, Tab to the value, Enter, and the current column is the key again.
  if (!from_tab) row_start_column_ = column;
  SendMessageW(editor, WM_SETFONT, reinterpret_cast<WPARAM>(parent_.OwnerForm().Font()), FALSE);
  SendMessageW(editor, EM_SETSEL, 0, -1);
  SetFocus(editor);
}

// Closes the editor, if there is one, and writes its text when accept is true. Everything needed
// is read from the window before it is destroyed, and the write comes last: SetCell may throw, and
// by then the editor is gone and the state is consistent.
void TValueListEditor::EndEdit(bool accept) {
  if (!editor_) return;
  // Taken out first: losing the focus below comes back here.
  std::unique_ptr<CellEditor> editor = std::move(editor_);
  const HWND window = editor->Handle();
  const int row = edit_row_;
  const int column = edit_column_;
  edit_row_ = edit_column_ = -1;
  std::wstring text;
  if (const int length = GetWindowTextLengthW(window); length > 0) {
    // GetWindowTextW also writes a terminator: five characters need room for six, and the resize
    // then cuts the string to what was really copied.
    text.assign(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(std::clamp(GetWindowTextW(window, text.data(), length + 1), 0, length)));
  }
  const bool had_focus = window && GetFocus() == window;
  editor.reset();
  // The list takes the focus only if the editor had it. When the user has already gone to another
  // control, the focus stays there.
  if (had_focus) SetFocus(Handle());
  if (accept) SetCell(row, column, text);
}

void TValueListEditor::CommitAndMove(WPARAM key, bool back) {
  // Copied now, because EndEdit sets both members to -1.
  const int row = edit_row_;
  const int column = edit_column_;
  // A refused key throws here, and the cursor stays.
  EndEdit(true);
  if (key == VK_RETURN) {
    current_column_ = row_start_column_;
    MoveDown(row);
    return;
  }
  // Shift+Tab goes from value to key, and from key to the value of the row above. In the first key
  // cell the edit just ends.
  if (back) {
    if (column == 1) {
      StartEdit(row, 0, true);
    } else if (row > 0) {
      SelectRow(row - 1);
      StartEdit(row - 1, 1, true);
    }
    return;
  }
  if (column == 0) {
    // Tab in a value goes to the key of the next row, which MoveDown adds if needed; on an empty
    // last row the edit ends there.
    StartEdit(row, 1, true);
  } else if (MoveDown(row)) {
    StartEdit(row + 1, 0, true);
  }
}

// Selects the row below and adds one after a filled last row: with three rows, row 2 filled, row 3
// is inserted and selected. An empty last row is not followed by another, so repeated keys do not
// pile up blank rows.
bool TValueListEditor::MoveDown(int row) {
  if (row < 0 || row >= RowCount()) return false;
  if (row == RowCount() - 1) {
    if (RowEmpty(row)) return false;
    InsertRow(RowCount());
  }
  SelectRow(row + 1);
  return true;
}

std::wstring TValueListEditor::ColumnTitle(int column) const {
  return ListViewColumnTitle(Handle(), column);
}

int TValueListEditor::ColumnWidth(int column) const {
  return ListView_GetColumnWidth(Handle(), column);
}

void TValueListEditor::ApplyDpi(TTextMeasure& measure) {
  // The editor was placed and given its font for the old dpi, so it is closed before anything
  // changes.
  EndEdit(true);
  TControl::ApplyDpi(measure);
  MeasureTitles(measure);
  FillWidth();
}

void TValueListEditor::ArrangeInside(TTextMeasure&) {
  FillWidth();
}

int TValueListEditor::SpareHeight(TTextMeasure& measure) const {
  // As the list has them in its current font: where its first row shown
  // begins (below the header and the gap the list keeps) and a row's height.
  RECT row{};
  int rows_top = 0;
  int row_height = 0;
  if (RowCount() > 0 && ListView_GetItemRect(Handle(), ListView_GetTopIndex(Handle()), &row, LVIR_BOUNDS)) {
    rows_top = row.top;
    row_height = row.bottom - row.top;
  }
  if (row_height <= 0) return 0;
  RECT outer{};
  RECT client{};
  GetWindowRect(Handle(), &outer);
  GetClientRect(Handle(), &client);
  // The window's height less its client height: the borders, and a horizontal scroll bar if one is
  // shown.
  const int frame = (outer.bottom - outer.top) - client.bottom;
  // Whatever exceeds the header and four rows can be spared. With a scaled height of 200, a frame
  // of 4, rows from 24 and rows of 18 that is 200 - (4 + 24 + 72) = 100; a smaller list gives 0.
  return std::max(0, Scale(DesignBounds().Height, measure.Dpi()) - (frame + rows_top + 4 * row_height));
}

void TValueListEditor::MeasureTitles(TTextMeasure& measure) {
  const HWND header = ListView_GetHeader(Handle());
  const HFONT font = header ? reinterpret_cast<HFONT>(SendMessageW(header, WM_GETFONT, 0, 0)) : nullptr;
  // The header's text margin is three edges on either side.
  const int margins = 2 * 3 * SystemMetricForDpi(SM_CXEDGE, measure.Dpi());
  // Measured in the header's font where it has one, since HeaderCustomDraw draws the titles with
  // the same choice.
  key_title_width_ = measure.Line(font ? font : Font(), ColumnTitle(0)).cx + margins;
  value_title_width_ = measure.Line(font ? font : Font(), ColumnTitle(1)).cx + margins;
}

void TValueListEditor::FillWidth() {
  // Setting a width may show or hide a scroll bar, which sizes the client
  // area and comes back here.
  if (filling_) return;
  filling_ = true;
  RECT client{};
  GetClientRect(Handle(), &client);
  const int value = value_title_width_;
  // The value column is as wide as its title and the key column takes the rest: a client width of
  // 300 and a value of 80 leave 220. The key does not shrink below its own title, so in a narrow
  // list the columns may exceed the client area.
  const int key = std::max<int>(key_title_width_, client.right - value);
  if (ColumnWidth(0) != key) ListView_SetColumnWidth(Handle(), 0, key);
  if (ColumnWidth(1) != value) ListView_SetColumnWidth(Handle(), 1, value);
  filling_ = false;
}

LRESULT TValueListEditor::HeaderCustomDraw(NMCUSTOMDRAW& draw) {
  // The header asks in stages: this answer requests a call for each item, and only those calls
  // draw.
  if (draw.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
  const HDC dc = draw.hdc;
  RECT cell = draw.rc;
  FillRect(dc, &cell, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &cell, EDGE_ETCHED, BF_BOTTOM | BF_RIGHT);
  const std::wstring title = ColumnTitle(static_cast<int>(draw.dwItemSpec));
  // Half of the margins that MeasureTitles adds, one for each side; the two must change together.
  const int margin = 3 * SystemMetricForDpi(SM_CXEDGE, parent_.OwnerForm().Dpi());
  RECT text{cell.left + margin, cell.top, cell.right - margin, cell.bottom};
  const HWND header = draw.hdr.hwndFrom;
  const auto header_font = reinterpret_cast<HFONT>(SendMessageW(header, WM_GETFONT, 0, 0));
  const SelectGuard font(dc, header_font ? header_font : Font());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(Handle()) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &text,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  // The cell is complete, so the header must not paint its own over it.
  return CDRF_SKIPDEFAULT;
}

void TValueListEditor::KeyDown(WORD key) {
  const int row = SelectedRow();
  switch (key) {
    case VK_INSERT:
      AddRow();
      break;
    case VK_DELETE:
      if (row >= 0) {
        DeleteRow(row);
        // The selection stays at the same place, or moves up after the last row: deleting row 4 of
        // five selects row 3.
        SelectRow(std::min(row, RowCount() - 1));
      }
      break;
    case VK_DOWN:
      // Down on a filled last row adds one, as in the classic grid.
      if (row == RowCount() - 1) MoveDown(row);
      break;
    case VK_F2:
      if (row >= 0) {
        // Opens the column edited last, not always the key.
        EditCell(row, current_column_);
      } else if (RowCount() > 0) {
        SelectRow(0);
        EditCell(0, current_column_);
      }
      break;
    default:
      break;
  }
}

void TValueListEditor::TypedChar(wchar_t typed) {
  int row = SelectedRow();
  if (row < 0) {
    if (RowCount() == 0) return;
    row = 0;
    SelectRow(row);
  }
  EditCell(row, current_column_);
  // StartEdit can return without an editor, for instance when the list is disabled.
  if (!editor_) return;
  const wchar_t text[2] = {typed, L'\0'};
  // The character replaces the cell's text in the editor only, with the caret behind it; the cell
  // keeps its old text until the edit is accepted, so Escape still brings it back.
  SetWindowTextW(editor_->Handle(), text);
  SendMessageW(editor_->Handle(), EM_SETSEL, 1, 1);
}

void TValueListEditor::ContextMenu(POINT at) {
  if (!Enabled()) return;
  UniqueMenu menu(CreatePopupMenu());
  if (!menu) return;
  AppendMenuW(menu.get(), MF_STRING, kAddRowCommand, L"Zeile hinzufügen");
  AppendMenuW(menu.get(), MF_STRING | (SelectedRow() < 0 ? MF_GRAYED : 0u), kDeleteRowCommand,
              L"Zeile löschen");
  // Both coordinates are -1 when the menu was opened from the keyboard; it then appears at the
  // list's corner.
  if (at.x == -1 && at.y == -1) {
    RECT r{};
    GetWindowRect(Handle(), &r);
    at = {r.left, r.top};
  }
  const UINT command = static_cast<UINT>(
      TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, Handle(), nullptr));
  if (command == kAddRowCommand) AddRow();
  // Goes the way of the Delete key, so that a neighbouring row is selected afterwards.
  if (command == kDeleteRowCommand) KeyDown(VK_DELETE);
}

bool TValueListEditor::Reflected(TMessage& m) {
  if (m.Msg != WM_NOTIFY) return false;
  const auto* header = reinterpret_cast<const NMHDR*>(m.LParam);
  switch (header->code) {
    case LVN_KEYDOWN:
      KeyDown(reinterpret_cast<const NMLVKEYDOWN*>(m.LParam)->wVKey);
      m.Result = 0;
      return true;
    case NM_DBLCLK: {
      const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(m.LParam);
      LVHITTESTINFO hit{};
      hit.pt = activate->ptAction;
      // A double click below the rows hits no item and is ignored.
      if (ListView_SubItemHitTest(Handle(), &hit) >= 0 && hit.iItem >= 0) EditCell(hit.iItem, hit.iSubItem);
      m.Result = 0;
      return true;
    }
    default:
      return false;
  }
}

void TValueListEditor::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(m.LParam);
      // The header is a child of the list, so its notifications arrive here and not in Reflected.
      // Those other than custom draw go on to the base class.
      if (header->hwndFrom != ListView_GetHeader(Handle()) || header->code != NM_CUSTOMDRAW) break;
      m.Result = HeaderCustomDraw(*reinterpret_cast<NMCUSTOMDRAW*>(m.LParam));
      return;
    }
    case WM_TOOLKIT_END_EDIT:
      // A late request from an editor already closed carries an older number and does nothing.
      if (m.WParam == edit_generation_) EndEdit(true);
      m.Result = 0;
      return;
    case WM_CONTEXTMENU:
      ContextMenu({GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)});
      m.Result = 0;
      return;
    case WM_CHAR:
      // Typing starts an edit, as in a spreadsheet, instead of searching.
      if (m.WParam >= L' ' && m.WParam != 0x7f && Enabled()) {
        TypedChar(static_cast<wchar_t>(m.WParam));
        m.Result = 0;
        return;
      }
      break;
    case WM_SIZE:
      // The base class goes first, so FillWidth sees the list after it has handled its new size.
      TControl::WndProc(m);
      FillWidth();
      return;
    // The editor is placed once, over its cell. Scrolling would move the row away beneath it, so
    // the edit is ended first.
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
      // The scroll goes on even where the typed key is refused.
      Guarded([&] { EndEdit(true); });
      break;
    default:
      break;
  }
  TControl::WndProc(m);
}

}  // namespace tandor::vcl
