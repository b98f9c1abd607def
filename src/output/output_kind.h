#pragma once

namespace tandor {

// What a delivery's backup becomes: the conversion (CSV or workbook, by the
// settings of the moment) or the unchanged copy.
enum class OutputKind { kCsv, kCopy };

}  // namespace tandor
