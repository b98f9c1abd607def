/*
 * Turns the typed rows into fields of ANSI name and numeric length, all or nothing: the first bad
 * length refuses the whole layout.
 */
#include "field_layout.h"

#include "ansi.h"
#include "length_text.h"

namespace tandor {

std::optional<FieldLayout> ReadFieldLayout(const std::vector<LayoutRow>& rows, LayoutRefusal* refusal) {
  const auto refuse = [refusal](LayoutRefusal why) {
    if (refusal) *refusal = why;
    return std::nullopt;
  };
  // Checked before any length, so 20 rows with a bad one report kTooManyFields.
  if (rows.size() > kMaxLayoutFields) return refuse(LayoutRefusal::kTooManyFields);
  if (rows.empty()) return refuse(LayoutRefusal::kLength);
  FieldLayout layout;
  layout.fields.reserve(rows.size());
  for (const auto& row : rows) {
    const auto length = ReadLengthText(row.length);
    if (!length) return refuse(LayoutRefusal::kLength);
    layout.fields.push_back({ToAnsi(row.name), *length});
  }
  return layout;
}

}  // namespace tandor
