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

// A two-column key/value grid (a report-mode list view) whose cells are edited
// in an edit control laid over the cell. Rows can be added (Insert, Down on
// the last row, context menu) and deleted (Delete, context menu); no two rows
// carry the same key. An empty list still shows one empty row.
class TValueListEditor : public TControl {
 public:
  TValueListEditor(TContainer& parent, std::wstring name, TBounds bounds, const std::wstring& key_title,
                   const std::wstring& value_title, int key_width, int value_width);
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
  // Never narrower than designed, wider where the title needs it.
  int ColumnWidth(int column) const;
  void ApplyDpi(TTextMeasure& measure) override;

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
  void KeyDown(WORD key);
  void ContextMenu(POINT at);
  void FitColumns(TTextMeasure& measure);
  // Draws a column title itself: the header cuts it to the width it
  // measures, which under Wine loses the title's last letter.
  LRESULT HeaderCustomDraw(NMCUSTOMDRAW& draw);

  int key_width_;
  int value_width_;
  std::unique_ptr<CellEditor> editor_;
  int edit_row_ = -1;
  int edit_column_ = -1;
  WPARAM edit_generation_ = 0;
};

}  // namespace tandor::vcl
