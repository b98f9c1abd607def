#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tandor {

// One row of the field layout as the user typed it: a name and a length text.
struct LayoutRow {
  std::wstring name;
  std::wstring length;
  bool operator==(const LayoutRow&) const = default;
};

// Lines end at CR LF, a lone CR or a lone LF; a final line break adds no row.
std::vector<std::wstring> SplitLines(std::wstring_view text);

// The stored layout text: one "Name=Length" line per row, each ended by CR LF.
// A line without '=' is a row with an empty name and the whole line as length.
// A row whose name and length are both empty is no field (an empty grid shows
// one) and is left out, so the text holds only real rows.
std::vector<LayoutRow> ParseLayoutText(std::wstring_view text);
std::wstring FormatLayoutText(const std::vector<LayoutRow>& rows);

}  // namespace tandor
