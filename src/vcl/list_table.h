#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "control.h"

namespace tandor::vcl {

// A read-only table: a report-mode list view whose columns are as wide as
// their title and their widest cell need.
class TListTable : public TControl {
 public:
  TListTable(TContainer& parent, std::wstring name, TBounds bounds);

  // Drops every row and column.
  void SetColumns(const std::vector<std::wstring>& titles);
  // Cells past the columns are left out.
  void AddRow(const std::vector<std::wstring>& cells);
  int ColumnCount() const;
  int RowCount() const;
  std::wstring ColumnTitle(int column) const;
  std::wstring Cell(int row, int column) const;
  // The selected row, -1 when none; SelectRow(-1) selects none.
  int SelectedRow() const;
  void SelectRow(int row);
  // Once the rows are in: every column as wide as its content needs.
  void FitColumns();
  void ApplyDpi(TTextMeasure& measure) override;

 private:
  void FitColumns(TTextMeasure& measure);
};

}  // namespace tandor::vcl
