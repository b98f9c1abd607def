#pragma once
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "control.h"

namespace tandor::vcl {

// One row of the grid.
struct TKeyValue {
  std::wstring key;
  std::wstring value;
  bool operator==(const TKeyValue&) const = default;
};

// A two-column key/value grid (a report-mode list view) edited like a
// spreadsheet, in an edit control laid over the cell: F2 or typing starts an
// edit (typing with the typed character), Tab goes from key to value and on
// to the next row's key, Enter commits and moves down, Escape drops. Rows are
// added (Insert, Down on a filled last row, Tab or Enter past it, context
// menu) and deleted (Delete, context menu); no two rows carry the same key.
// An empty list still shows one empty row, which is no row of the list:
// adding a row fills it. The columns take the grid's width, the key column
// what the value column leaves.
class TValueListEditor : public TControl {
 public:
  TValueListEditor(TContainer& parent, std::wstring name, TBounds bounds, const std::wstring& key_title,
                   const std::wstring& value_title);
  ~TValueListEditor() override;

  // Every row shown, the one empty row of an empty list included.
  std::vector<TKeyValue> Rows() const;
  // The list itself: nothing when only the one empty row is shown.
  std::vector<TKeyValue> Strings() const;
  void SetStrings(const std::vector<TKeyValue>& rows);

  int RowCount() const;
  std::wstring Cell(int row, int column) const;
  // A key another row already has (compared without case) is refused with an
  // Exception and the cell keeps its text.
  void SetCell(int row, int column, const std::wstring& text);
  // Inserts an empty row before at; at == RowCount() appends.
  void InsertRow(int at);
  // A row added after the selected one (at the end without a selection) and
  // its key edited; an empty list's one row is filled instead.
  void AddRow();
  // The last row left is emptied instead of removed.
  void DeleteRow(int row);
  int SelectedRow() const;
  void SelectRow(int row);

  void EditCell(int row, int column);
  bool Editing() const { return static_cast<bool>(editor_); }
  HWND EditorHandle() const;
  // accept false drops what was typed.
  void EndEdit(bool accept);

  std::wstring ColumnTitle(int column) const;
  // The value column as wide as its title needs, the key column the rest of
  // the client width, never narrower than its own title.
  int ColumnWidth(int column) const;
  void ApplyDpi(TTextMeasure& measure) override;
  void ArrangeInside(TTextMeasure& measure) override;
  // The height above the header and four rows.
  int SpareHeight(TTextMeasure& measure) const override;

  static constexpr UINT kAddRowCommand = 1;
  static constexpr UINT kDeleteRowCommand = 2;

 protected:
  bool Reflected(TMessage& message) override;
  void WndProc(TMessage& message) override;

 private:
  // The edit control laid over the cell being edited.
  class CellEditor;

  void PutText(int row, int column, const std::wstring& text);
  bool RowEmpty(int row) const;
  // from_tab keeps the column an Enter goes back to.
  void StartEdit(int row, int column, bool from_tab);
  // After Enter or Tab in the editor: commit, then move on.
  void CommitAndMove(WPARAM key, bool back);
  // Selects the row below, adding one below a filled last row; false where
  // there is none to go to.
  bool MoveDown(int row);
  void KeyDown(WORD key);
  void TypedChar(wchar_t typed);
  void ContextMenu(POINT at);
  void MeasureTitles(TTextMeasure& measure);
  void FillWidth();
  // Draws a column title itself: the header cuts it to the width it
  // measures, which under Wine loses the title's last letter.
  LRESULT HeaderCustomDraw(NMCUSTOMDRAW& draw);

  // What each column's title needs, margins included.
  int key_title_width_ = 0;
  int value_title_width_ = 0;
  bool filling_ = false;
  std::unique_ptr<CellEditor> editor_;
  int edit_row_ = -1;
  int edit_column_ = -1;
  // Where the next edit opens, and where Enter goes back to after Tabs.
  int current_column_ = 0;
  int row_start_column_ = 0;
  WPARAM edit_generation_ = 0;
};

}  // namespace tandor::vcl
