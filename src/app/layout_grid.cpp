/*
 * Converts between the grid's key and value rows and the layout's name and length rows, keeping
 * the order and checking no text.
 */
#include "layout_grid.h"

namespace tandor {

std::vector<LayoutRow> ToLayoutRows(const std::vector<vcl::TKeyValue>& rows) {
  std::vector<LayoutRow> layout;
  layout.reserve(rows.size());
  for (const auto& row : rows) layout.push_back({row.key, row.value});
  return layout;
}

std::vector<LayoutRow> FieldRows(const std::vector<vcl::TKeyValue>& rows) {
  std::vector<LayoutRow> layout;
  // Half-filled rows stay: an empty name with length "5" is kept, and only a wholly empty row
  // drops out.
  for (const auto& row : rows)
    if (!row.key.empty() || !row.value.empty()) layout.push_back({row.key, row.value});
  return layout;
}

std::vector<vcl::TKeyValue> ToGridRows(const std::vector<LayoutRow>& rows) {
  std::vector<vcl::TKeyValue> grid;
  grid.reserve(rows.size());
  for (const auto& row : rows) grid.push_back({row.name, row.length});
  return grid;
}

}  // namespace tandor
