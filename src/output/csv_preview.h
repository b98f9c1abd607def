#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv_conversion.h"
#include "csv_step.h"
#include "layout_text.h"

namespace tandor {

// What the preview reads of a file and how many records it shows.
inline constexpr std::size_t kPreviewBytes = std::size_t{1} << 20;
inline constexpr std::size_t kPreviewRecords = 200;

// A field as the conversion cuts it.
struct PreviewField {
  std::string name;  // ANSI, as the header line holds it
  std::int32_t length = 0;
  std::int64_t start = 1;  // 1-based; below 1 reads from character 1
};

struct PreviewRecord {
  std::uint64_t line = 0;           // in the file, the skipped first line being line 1
  std::string raw;                  // the record's bytes
  std::vector<std::string> values;  // one per field, by the blank rule, as the output holds it
  bool length_differs = false;      // its length is not the one the fields add up to
};

// A value that lost text behind its first blank.
struct CutValue {
  std::uint64_t line = 0;
  std::size_t field = 0;  // index into fields
  std::string text;       // the field text without its trailing blanks
  std::string value;      // what the CSV holds
};

struct CsvPreview {
  // Set when the conversion would refuse the layout: the reason in words,
  // naming the offending row. Then fields, records, ruler and csv are empty.
  std::wstring refusal;

  std::vector<PreviewField> fields;
  std::optional<std::string> first_line;  // skipped by the conversion; none in an empty file
  std::vector<PreviewRecord> records;     // the first kPreviewRecords
  // One character per record position, aligned with PreviewRecord::raw in a
  // fixed-pitch font: '|' where a field starts, then its name, then '-'.
  std::string ruler;
  // The conversion's bytes for the first line and the records shown: the
  // start of the CSV file the transfer would write from this file, in its
  // charset. Empty for the workbook.
  std::string csv;
  // The workbook's rows as Excel shows them, every cell text: the field
  // names first under "Header Feldbezeichner", then the records shown.
  // Empty for the CSV.
  std::vector<std::vector<std::string>> sheet;
  // What the output view shows, and its label: the CSV as a reader decodes
  // it (its byte-order mark read, not shown), or the workbook's rows in
  // columns.
  std::wstring output_label;
  std::wstring output_text;

  // Over every whole record read, not only those shown.
  std::uint64_t record_count = 0;
  bool read_all = true;            // false when the file goes on behind what was read
  std::int64_t record_length = 0;  // where the last field ends
  std::uint64_t differing_count = 0;
  std::vector<std::uint64_t> differing_lines;  // the first ones, at most kListedLines

  std::vector<CutValue> cut_values;  // in the records shown
  std::vector<std::wstring> hints;   // cut values, Excel, names
  std::wstring summary;              // one line

  static constexpr std::size_t kListedLines = 10;
};

// The preview of a file's first bytes (at most kPreviewBytes; whole_file
// false when the file is longer, so a line cut by the read is left out) cut by
// the grid's rows as they stand, and what the chosen output makes of them.
// The rows are read as they would be after saving and loading them, empty
// rows dropped.
CsvPreview MakeCsvPreview(std::string_view bytes, bool whole_file, const std::vector<LayoutRow>& grid_rows,
                          const CsvFormat& format, OutputFormat output = OutputFormat::kCsv);

// The output view's label for the chosen output.
std::wstring OutputLabel(const CsvFormat& format, OutputFormat output);

// How Excel's standard column shows a number of 12 to 15 digits (no leading
// zero): six digits, rounded, in scientific form with a decimal comma, such
// as "4,00638E+12".
std::string ExcelScientific(std::string_view digits);

// The label beside the skipped first line.
inline constexpr wchar_t kSkippedLineLabel[] = L"Erste Zeile – wird nicht übernommen";

}  // namespace tandor
