/*
 * Builds what the user sees before converting: the fields' positions, a ruler, the first records
 * cut into values, the output text, hints and a summary. The grid rows first take the round trip
 * through the saved layout text, and a layout that cannot be used ends the work with a refusal.
 * Otherwise one pass over the lines fills the records, the cut values and the counts. The hint and
 * summary helpers only read those results, so they run after that pass.
 */
#include "csv_preview.h"

#include <algorithm>
#include <map>

#include "ansi.h"
#include "field_layout.h"
#include "length_text.h"

namespace tandor {
namespace {

// The ruler and the examples stay readable, whatever a length claims.
constexpr std::int64_t kMostRulerColumns = 4096;
constexpr std::size_t kExamples = 5;

std::wstring Quoted(std::wstring_view text) {
  return L"„" + std::wstring(text) + L"“";
}
std::wstring QuotedAnsi(std::string_view text) {
  return Quoted(FromAnsi(text));
}

// grid_row counts from 0 and the text from 1: index 0 reads "Zeile 1".
std::wstring RowName(std::size_t grid_row, const std::wstring& name) {
  std::wstring text = L"Zeile " + std::to_wstring(grid_row + 1);
  if (!name.empty()) text += L" (" + Quoted(name) + L")";
  return text;
}

std::wstring Lines(const std::vector<std::uint64_t>& lines) {
  std::wstring text;
  for (const auto line : lines) text += (text.empty() ? L"" : L", ") + std::to_wstring(line);
  return text;
}

// The rows as saving and loading them leaves them, each with the grid row it
// came from: a name holding '=' or a line break reads back differently.
struct StoredRow {
  LayoutRow row;
  std::size_t grid_row = 0;
};
std::vector<StoredRow> StoredRows(const std::vector<LayoutRow>& grid_rows) {
  std::vector<StoredRow> stored;
  for (std::size_t i = 0; i < grid_rows.size(); ++i) {
    // Formatting and parsing one grid row at a time keeps its index known. Whatever number of rows
    // comes back, none or several, they all carry the same i, so messages point at the row the
    // user typed.
    for (auto& row : ParseLayoutText(FormatLayoutText({grid_rows[i]}))) stored.push_back({std::move(row), i});
  }
  return stored;
}

// The same checks as ReadFieldLayout, in its order, told in words.
std::wstring Refusal(const std::vector<StoredRow>& rows) {
  if (rows.size() > kMaxLayoutFields) {
    // With more rows than the limit, index kMaxLayoutFields is in range and is the first row that
    // no longer fits.
    const StoredRow& first_extra = rows[kMaxLayoutFields];
    return L"Zu viele Felder - höchstens 19. " + RowName(first_extra.grid_row, first_extra.row.name) +
           L" und die folgenden haben keinen Platz.";
  }
  if (rows.empty())
    return L"Es ist kein Feld definiert. Tragen Sie für jedes Feld einen Namen und eine Länge ein.";
  // Stops at the first unusable length, so the user is told of one row at a time. An empty length
  // gets its own sentence, because quoting nothing would not help.
  for (const auto& r : rows) {
    if (ReadLengthText(r.row.length)) continue;
    const std::wstring where = RowName(r.grid_row, r.row.name);
    if (r.row.length.empty()) return where + L": Die Feldlänge fehlt.";
    return where + L": Die Feldlänge " + Quoted(r.row.length) +
           L" ist keine ganze Zahl (nur Ziffern, ohne Leerzeichen dahinter).";
  }
  return {};
}

// The names the grid would not take twice, and nameless fields under a header.
void NameHints(const std::vector<StoredRow>& rows, const CsvFormat& format,
               std::vector<std::wstring>& hints) {
  // The map groups the grid lines by name, so these hints come out sorted by name, not in grid
  // order. Nameless rows stay out of it and are not reported as duplicates of each other.
  std::map<std::wstring, std::vector<std::uint64_t>> seen;
  for (const auto& r : rows) {
    if (!r.row.name.empty()) seen[r.row.name].push_back(r.grid_row + 1);
  }
  for (const auto& [name, where] : seen) {
    if (where.size() > 1) {
      hints.push_back(L"Der Name " + Quoted(name) + L" steht mehrfach (Zeilen " + Lines(where) +
                      L"); jedes Feld braucht einen eigenen Namen.");
    }
  }
  if (!format.header) return;
  for (const auto& r : rows) {
    if (r.row.name.empty()) {
      hints.push_back(RowName(r.grid_row, {}) + L" hat keinen Namen: die Kopfzeile bleibt dort leer.");
    }
  }
}

bool AllDigits(std::string_view value) {
  return !value.empty() &&
         std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digits of a number as Excel reads it: without its leading zeros.
std::string_view Significant(std::string_view digits) {
  // "0012" gives "12"; a value of zeros only gives an empty view, which counts as no digits at
  // all.
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

std::wstring Example(const PreviewRecord& record, std::size_t field) {
  return L"(Zeile " + std::to_wstring(record.line) + L": " + QuotedAnsi(record.values[field]) + L").";
}

// Excel reads a value of digits in a CSV as a number: a leading zero is
// dropped, from 12 digits on the column shows it in scientific form (which a
// CSV saved from Excel then holds), and beyond 15 digits the rest turns into
// zeros. The workbook's cells are text: it keeps them all.
void ExcelHints(const CsvPreview& preview, bool workbook, std::vector<std::wstring>& hints) {
  // Looks for the first shown record of each kind per column, so a column gets at most one hint of
  // a kind however many records match. One value can serve two kinds: "0123456789012" starts with
  // a zero and still has 12 significant digits. The pointers stay valid because preview.records is
  // not changed here.
  for (std::size_t f = 0; f < preview.fields.size(); ++f) {
    const PreviewRecord* zero = nullptr;
    const PreviewRecord* scientific = nullptr;
    const PreviewRecord* long_number = nullptr;
    for (const auto& record : preview.records) {
      const std::string& v = record.values[f];
      if (!AllDigits(v)) continue;
      const std::size_t digits = Significant(v).size();
      // A lone "0" loses nothing and is passed over; "00" and "07" count.
      if (!zero && v.size() > 1 && v[0] == '0') zero = &record;
      if (!scientific && digits >= 12 && digits <= 15) scientific = &record;
      if (!long_number && digits > 15) long_number = &record;
    }
    const std::wstring column = L"Spalte " + QuotedAnsi(preview.fields[f].name);
    if (workbook) {
      if (zero) {
        hints.push_back(column + L": Die Arbeitsmappe behält die führenden Nullen, jede Zelle ist Text " +
                        Example(*zero, f));
      }
      // One hint covers both kinds of long number here, since the workbook treats them alike; the
      // shorter kind is the preferred example.
      if (const PreviewRecord* many = scientific ? scientific : long_number) {
        hints.push_back(column + L": Die Arbeitsmappe behält alle Stellen der Zahlen, jede Zelle ist Text " +
                        Example(*many, f));
      }
      continue;
    }
    if (zero) {
      hints.push_back(column + L": Excel entfernt beim Öffnen der CSV-Datei die führenden Nullen " +
                      Example(*zero, f));
    }
    if (scientific) {
      // The zeros go first, since ExcelScientific takes its exponent from the number of digits it
      // is given.
      const std::string shown = ExcelScientific(Significant(scientific->values[f]));
      hints.push_back(column + L": Excel zeigt beim Öffnen der CSV-Datei Zahlen mit 12 bis 15 Stellen als " +
                      QuotedAnsi(shown) + L", und eine aus Excel gespeicherte CSV-Datei behält diesen Text " +
                      Example(*scientific, f));
    }
    if (long_number) {
      hints.push_back(column +
                      L": Excel behält beim Öffnen der CSV-Datei nur 15 Stellen einer Zahl, der Rest wird zu "
                      L"Nullen " +
                      Example(*long_number, f));
    }
  }
}

void CutHints(const CsvPreview& preview, bool workbook, std::vector<std::wstring>& hints) {
  if (preview.cut_values.empty()) return;
  std::vector<std::uint64_t> lines;
  for (const auto& c : preview.cut_values) {
    if (lines.empty() || lines.back() != c.line) lines.push_back(c.line);
  }
  const std::size_t listed = std::min(lines.size(), CsvPreview::kListedLines);
  std::wstring text = std::to_wstring(preview.cut_values.size()) +
                      (preview.cut_values.size() == 1 ? L" Wert wird" : L" Werte werden") +
                      L" am ersten Leerzeichen abgeschnitten, der Text dahinter fehlt in der " +
                      (workbook ? L"Arbeitsmappe" : L"CSV-Datei") + L" (Zeilen " +
                      Lines({lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(listed)}) +
                      (listed < lines.size() ? L", …" : L"") + L"):";
  // The examples count values, not lines, so several may come from the same line.
  for (std::size_t i = 0; i < std::min(kExamples, preview.cut_values.size()); ++i) {
    const CutValue& c = preview.cut_values[i];
    text += L" Zeile " + std::to_wstring(c.line) + L", " + QuotedAnsi(preview.fields[c.field].name) + L": " +
            QuotedAnsi(c.text) + L" wird zu " + QuotedAnsi(c.value) + L".";
  }
  hints.push_back(std::move(text));
}

std::string Ruler(const std::vector<PreviewField>& fields, std::int64_t record_length) {
  // The length is clamped before the string is made, so a huge length cannot ask for a huge
  // allocation and a negative one gives an empty ruler.
  std::string ruler(static_cast<std::size_t>(std::clamp<std::int64_t>(record_length, 0, kMostRulerColumns)),
                    ' ');
  const auto columns = static_cast<std::int64_t>(ruler.size());
  for (const auto& f : fields) {
    if (f.length < 1) continue;
    // Turns the start, counted from 1, into an index from 0; a start below 1 counts as the first
    // column. A field of length 5 named "Nr" at start 1 fills indexes 0 to 4 with "|Nr--", while a
    // name longer than its field is cut off. A field beyond the clamped end draws nothing, because
    // to is then not above from.
    const std::int64_t from = std::max<std::int64_t>(f.start, 1) - 1;
    const std::int64_t to = std::min<std::int64_t>(from + f.length, columns);
    for (std::int64_t i = from; i < to; ++i) {
      const std::int64_t k = i - from - 1;  // the name follows the mark
      const bool in_name = k >= 0 && k < static_cast<std::int64_t>(f.name.size());
      ruler[static_cast<std::size_t>(i)] = i == from ? '|'
                                           : in_name ? f.name[static_cast<std::size_t>(k)]
                                                     : '-';
    }
  }
  return ruler;
}

// The rows in columns as wide as their widest cell, as a fixed-pitch view
// shows a sheet.
std::wstring SheetText(const std::vector<std::vector<std::string>>& rows) {
  // Two passes are needed: the widths are known only after the last row has been seen. They are
  // measured on the converted text, the same text that is padded below.
  std::vector<std::vector<std::wstring>> cells;
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    auto& wide = cells.emplace_back();
    for (std::size_t i = 0; i < row.size(); ++i) {
      wide.push_back(FromAnsi(row[i]));
      if (widths.size() <= i) widths.push_back(0);
      widths[i] = std::max(widths[i], wide.back().size());
    }
  }
  std::wstring text;
  for (const auto& row : cells) {
    std::wstring line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) line += L" | ";
      line += row[i];
      // The last cell of a row is not padded, so lines don't end in filler blanks.
      if (i + 1 < row.size()) line.append(widths[i] - row[i].size(), L' ');
    }
    text += line + L"\r\n";
  }
  return text;
}

std::wstring Summary(const CsvPreview& p) {
  std::wstring text = (p.read_all ? L"" : L"Im ersten MiB ") + std::to_wstring(p.record_count) +
                      (p.record_count == 1 ? L" Datensatz" : L" Datensätze") + L", Satzlänge laut Feldern " +
                      std::to_wstring(p.record_length) + L" Zeichen";
  if (p.differing_count == 0) return text + L", alle Datensätze haben diese Länge.";
  // The count covers all differing records, but the list of lines stops at its limit; the ellipsis
  // shows that the two part.
  text += L", " + std::to_wstring(p.differing_count) +
          (p.differing_count == 1 ? L" Datensatz hat eine andere Länge (Zeile "
                                  : L" Datensätze haben eine andere Länge (Zeilen ") +
          Lines(p.differing_lines) + (p.differing_count > p.differing_lines.size() ? L", …" : L"") + L").";
  return text;
}

}  // namespace

// The workbook is decided first, so the charset has no say in its label.
std::wstring OutputLabel(const CsvFormat& format, OutputFormat output) {
  if (output == OutputFormat::kWorkbook) return L"Arbeitsmappe, wie Excel sie zeigt (jede Zelle als Text):";
  if (format.charset == Charset::kUtf8Bom) return L"CSV in UTF-8 mit BOM, wie sie geschrieben wird:";
  return L"CSV, wie sie geschrieben wird:";
}

// Rounds to six significant digits with a decimal comma. 123456789012 keeps 123456, the next digit
// 7 rounds it up to 123457, and the 12 digits give the exponent 11: "1,23457E+11". Expects digits
// without leading zeros; fewer than seven come back unchanged, which also keeps the look at
// digits[6] in range.
std::string ExcelScientific(std::string_view digits) {
  if (digits.size() < 7) return std::string(digits);
  std::string kept(digits.substr(0, 6));
  auto exponent = static_cast<int>(digits.size()) - 1;
  if (digits[6] >= '5') {
    std::size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    // Only nines were kept and all turned to zero, so the carry needs a new leading digit.
    // 999999500000 becomes 100000 with the exponent raised to 12, shown as "1E+12".
    if (i == 0) {
      kept.insert(kept.begin(), '1');
      kept.pop_back();
      ++exponent;
    } else {
      ++kept[i - 1];
    }
  }
  // Trailing zeros of the fraction are dropped, and the comma with them when nothing is left:
  // 120000000000 gives "1,2E+11".
  std::string fraction = kept.substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return kept.substr(0, 1) + (fraction.empty() ? "" : "," + fraction) + "E+" + std::to_string(exponent);
}

CsvPreview MakeCsvPreview(std::string_view bytes, bool whole_file, const std::vector<LayoutRow>& grid_rows,
                          const CsvFormat& format, OutputFormat output) {
  CsvPreview preview;
  preview.read_all = whole_file;
  preview.output_label = OutputLabel(format, output);
  const bool workbook = output == OutputFormat::kWorkbook;
  const std::vector<StoredRow> stored = StoredRows(grid_rows);
  preview.refusal = Refusal(stored);
  // A refused preview carries just the refusal, the label and read_all; everything else keeps its
  // initial state.
  if (!preview.refusal.empty()) return preview;
  std::vector<LayoutRow> rows;
  for (const auto& r : stored) rows.push_back(r.row);
  const auto layout = ReadFieldLayout(rows);
  if (!layout) {  // the checks above mirror it; should they part, say so
    preview.refusal = L"Die Felder sind so nicht zu verwenden.";
    return preview;
  }

  std::int64_t start = 1;
  for (const auto& f : layout->fields) {
    // The start counts columns from 1. Lengths 5 and 3 give the starts 1 and 6 and a record length
    // of 8.
    preview.fields.push_back({f.name, f.length, start});
    if (f.length > 0) {
      const std::int64_t from = std::max<std::int64_t>(start, 1) - 1;
      // Takes the farthest end reached, not the sum of the lengths, so a length below zero that
      // moves the start back does not shorten the record.
      preview.record_length = std::max(preview.record_length, from + f.length);
    }
    start += f.length;
  }
  preview.ruler = Ruler(preview.fields, preview.record_length);
  NameHints(stored, format, preview.hints);

  LineReader reader(bytes);
  std::string_view line;
  std::uint64_t number = 0;
  std::size_t shown_end = 0;  // the bytes the CSV is made of
  while (reader.Next(line)) {
    // Works only because line is a view into bytes: the pointer difference is its offset there.
    const std::size_t content_end = static_cast<std::size_t>(line.data() - bytes.data()) + line.size();
    // A line the read cut off is not a record yet.
    if (!whole_file && content_end == bytes.size()) break;
    // Steps over one line break, be it CR LF, CR or LF. In "AB\r\nCD" the first line's content
    // ends at 2 and end becomes 4.
    std::size_t end = content_end;  // behind the line's break
    if (end < bytes.size() && bytes[end] == '\r') {
      if (++end < bytes.size() && bytes[end] == '\n') ++end;
    } else if (end < bytes.size() && bytes[end] == '\n') {
      ++end;
    }
    // The first line is kept for display but is no record, so the first record carries line number
    // 2.
    if (++number == 1) {
      preview.first_line = std::string(line);
      shown_end = end;
      continue;
    }
    ++preview.record_count;
    const bool differs = static_cast<std::int64_t>(line.size()) != preview.record_length;
    if (differs) {
      if (preview.differing_lines.size() < CsvPreview::kListedLines)
        preview.differing_lines.push_back(number);
      ++preview.differing_count;
    }
    // Beyond the shown records the loop goes on only for the counts of records and differing
    // lengths. No values are cut there, so the cut hints speak of the shown records alone, and
    // shown_end stays behind the last of them.
    if (preview.records.size() == kPreviewRecords) continue;
    shown_end = end;
    PreviewRecord record{number, std::string(line), {}, differs};
    for (std::size_t i = 0; i < preview.fields.size(); ++i) {
      const PreviewField& f = preview.fields[i];
      const std::string_view text = FieldText(line, f.start, f.length);
      const std::string_view value = FieldValue(text, format.blanks);
      if (format.blanks == BlankRule::kCutAtFirstBlank && LosesText(text)) {
        // Trailing blanks are trimmed from the quoted text, as they are mere padding: "AB CD   "
        // is told as "AB CD".
        preview.cut_values.push_back(
            {number, i, std::string(text.substr(0, text.find_last_not_of(' ') + 1)), std::string(value)});
      }
      record.values.emplace_back(value);
    }
    preview.records.push_back(std::move(record));
  }
  if (workbook) {
    if (format.header) {
      auto& names = preview.sheet.emplace_back();
      for (const auto& f : preview.fields) names.push_back(f.name);
    }
    // The sheet reuses the values already cut for the records, so the workbook view needs no
    // conversion of its own.
    for (const auto& record : preview.records) preview.sheet.push_back(record.values);
    preview.output_text = SheetText(preview.sheet);
  } else {
    // Only the bytes up to shown_end are converted, the first line included, so the CSV text
    // matches the records shown instead of growing with the input.
    ConvertText(bytes.substr(0, shown_end), *layout, format, kCsvBlockSize, [&](std::string_view block) {
      preview.csv.append(block);
      return true;
    });
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    const std::string_view csv = preview.csv;
    // The mark is taken off for the display only; preview.csv keeps it. Text without the mark is
    // read as ANSI, even when UTF-8 was chosen.
    preview.output_text = format.charset == Charset::kUtf8Bom && csv.starts_with(kMark)
                              ? FromUtf8(csv.substr(kMark.size()))
                              : FromAnsi(csv);
  }

  // The order here is the order the user reads: name hints from above, then lost text, then what
  // Excel does to numbers.
  CutHints(preview, workbook, preview.hints);
  ExcelHints(preview, workbook, preview.hints);
  preview.summary = Summary(preview);
  return preview;
}

}  // namespace tandor
