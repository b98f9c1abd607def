#include "field_layout.h"

#include "ansi.h"
#include "length_text.h"

namespace tandor {

std::optional<FieldLayout> ReadFieldLayout(const std::vector<LayoutRow>& rows) {
  if (rows.empty() || rows.size() > kMaxLayoutFields) return std::nullopt;
  FieldLayout layout;
  layout.fields.reserve(rows.size());
  for (const auto& row : rows) {
    const auto length = ReadLengthText(row.length);
    if (!length) return std::nullopt;
    layout.fields.push_back({ToAnsi(row.name), *length});
  }
  return layout;
}

}  // namespace tandor
