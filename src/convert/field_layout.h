#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "layout_text.h"

namespace tandor {

struct Field {
  std::string name;  // ANSI bytes, as typed
  std::int32_t length = 0;
  bool operator==(const Field&) const = default;
};

// The fields of a record in record order.
struct FieldLayout {
  std::vector<Field> fields;
};

// The layout tables of the original tool have room for 19 fields.
inline constexpr std::size_t kMaxLayoutFields = 19;

// Why a layout cannot be used.
enum class LayoutRefusal {
  kLength,         // a length text is refused, or there is no row at all
  kTooManyFields,  // more than kMaxLayoutFields rows
};

// Refused (nullopt, with the reason in *refusal when given) when any length
// text is refused, when there is no row at all, and when there are more than
// kMaxLayoutFields rows: converting only the first 19 would drop columns
// without a word, so the user is told instead.
std::optional<FieldLayout> ReadFieldLayout(const std::vector<LayoutRow>& rows,
                                           LayoutRefusal* refusal = nullptr);

}  // namespace tandor
