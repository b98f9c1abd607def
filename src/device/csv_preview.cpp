/*
 * Shows in advance what a conversion would make of a file with the grid's rows. MakeCsvPreview
 * first passes the rows through their stored text form and gives up early with a reason when the
 * layout would be refused; otherwise it computes the field starts, walks the lines once and cuts
 * the first records into values. Counts go on beyond the records shown, while the CSV text comes
 * from ConvertText over just the bytes shown. The cut and Excel hints and the summary are built
 * last because they read the finished records and counts.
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

// The index counts from 0 and the text from 1: index 2 with the name Menge gives Zeile 3
// („Menge“).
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
// Each grid row makes the round trip alone, because a single parse of the whole text would no
// longer tell which grid row a result came from. A row may come back as none or as several.
std::vector<StoredRow> StoredRows(const std::vector<LayoutRow>& grid_rows) {
  std::vector<StoredRow> stored;
  for (std::size_t i = 0; i < grid_rows.size(); ++i) {
    for (auto& row : ParseLayoutText(FormatLayoutText({grid_rows[i]}))) stored.push_back({std::move(row), i});
  }
  return stored;
}

// The same checks as ReadFieldLayout, in its order, told in words.
std::wstring Refusal(const std::vector<StoredRow>& rows) {
  // Checked before the lengths, so with too many rows a bad length goes unmentioned until the
  // count is right. The message names the first row beyond the limit.
  if (rows.size() > kMaxLayoutFields) {
    const StoredRow& first_extra = rows[kMaxLayoutFields];
    return L"Zu viele Felder - höchstens 19. " + RowName(first_extra.grid_row, first_extra.row.name) +
           L" und die folgenden haben keinen Platz.";
  }
  if (rows.empty())
    return L"Es ist kein Feld definiert. Tragen Sie für jedes Feld einen Namen und eine Länge ein.";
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
  // A sorted map, so duplicates are listed by name and not by grid position; unnamed rows stay
  // out, as several of them are no clash.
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

// Excel reads a value of digits as a number: a leading zero is dropped, and
// beyond 15 digits the rest turns into zeros.
void ExcelHints(const CsvPreview& preview, std::vector<std::wstring>& hints) {
  for (std::size_t f = 0; f < preview.fields.size(); ++f) {
    // Only the first record of each kind serves as the example, so a column adds at most two hints
    // however many values are affected. The pointers hold because nothing but the hints changes
    // here.
    const PreviewRecord* zero = nullptr;
    const PreviewRecord* long_number = nullptr;
    for (const auto& record : preview.records) {
      const std::string& v = record.values[f];
      if (!AllDigits(v)) continue;
      // A single 0 loses nothing, hence the length test; 007 counts, and 0123456789012345 with its
      // 16 digits sets both pointers.
      if (!zero && v.size() > 1 && v[0] == '0') zero = &record;
      if (!long_number && v.size() > 15) long_number = &record;
    }
    const std::wstring column = L"Spalte " + QuotedAnsi(preview.fields[f].name);
    if (zero) {
      hints.push_back(column + L": Excel entfernt beim Öffnen der CSV-Datei die führenden Nullen (Zeile " +
                      std::to_wstring(zero->line) + L": " + QuotedAnsi(zero->values[f]) + L").");
    }
    if (long_number) {
      hints.push_back(column +
                      L": Excel behält beim Öffnen der CSV-Datei nur 15 Stellen einer Zahl, der Rest wird zu "
                      L"Nullen (Zeile " +
                      std::to_wstring(long_number->line) + L": " + QuotedAnsi(long_number->values[f]) +
                      L").");
    }
  }
}

void CutHints(const CsvPreview& preview, std::vector<std::wstring>& hints) {
  if (preview.cut_values.empty()) return;
  std::vector<std::uint64_t> lines;
  for (const auto& c : preview.cut_values) {
    if (lines.empty() || lines.back() != c.line) lines.push_back(c.line);
  }
  // With 12 affected lines the first ten are listed and an ellipsis follows; the number of values
  // in front still covers them all.
  const std::size_t listed = std::min(lines.size(), CsvPreview::kListedLines);
  std::wstring text =
      std::to_wstring(preview.cut_values.size()) +
      (preview.cut_values.size() == 1 ? L" Wert wird" : L" Werte werden") +
      L" am ersten Leerzeichen abgeschnitten, der Text dahinter fehlt in der CSV-Datei (Zeilen " +
      Lines({lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(listed)}) +
      (listed < lines.size() ? L", …" : L"") + L"):";
  for (std::size_t i = 0; i < std::min(kExamples, preview.cut_values.size()); ++i) {
    const CutValue& c = preview.cut_values[i];
    text += L" Zeile " + std::to_wstring(c.line) + L", " + QuotedAnsi(preview.fields[c.field].name) + L": " +
            QuotedAnsi(c.text) + L" wird zu " + QuotedAnsi(c.value) + L".";
  }
  hints.push_back(std::move(text));
}

// Fields Nr of length 5 and Menge of length 4, one behind the other, give |Nr--|Men: a name is cut
// where its field ends. Where fields overlap, the later one overwrites the earlier.
std::string Ruler(const std::vector<PreviewField>& fields, std::int64_t record_length) {
  std::string ruler(static_cast<std::size_t>(std::clamp<std::int64_t>(record_length, 0, kMostRulerColumns)),
                    ' ');
  const auto columns = static_cast<std::int64_t>(ruler.size());
  for (const auto& f : fields) {
    if (f.length < 1) continue;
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

std::wstring Summary(const CsvPreview& p) {
  std::wstring text = (p.read_all ? L"" : L"Im ersten MiB ") + std::to_wstring(p.record_count) +
                      (p.record_count == 1 ? L" Datensatz" : L" Datensätze") + L", Satzlänge laut Feldern " +
                      std::to_wstring(p.record_length) + L" Zeichen";
  if (p.differing_count == 0) return text + L", alle Datensätze haben diese Länge.";
  text += L", " + std::to_wstring(p.differing_count) +
          (p.differing_count == 1 ? L" Datensatz hat eine andere Länge (Zeile "
                                  : L" Datensätze haben eine andere Länge (Zeilen ") +
          Lines(p.differing_lines) + (p.differing_count > p.differing_lines.size() ? L", …" : L"") + L").";
  return text;
}

}  // namespace

CsvPreview MakeCsvPreview(std::string_view bytes, bool whole_file, const std::vector<LayoutRow>& grid_rows,
                          const CsvFormat& format) {
  CsvPreview preview;
  preview.read_all = whole_file;
  const std::vector<StoredRow> stored = StoredRows(grid_rows);
  preview.refusal = Refusal(stored);
  if (!preview.refusal.empty()) return preview;
  std::vector<LayoutRow> rows;
  for (const auto& r : stored) rows.push_back(r.row);
  const auto layout = ReadFieldLayout(rows);
  if (!layout) {  // the checks above mirror it; should they part, say so
    preview.refusal = L"Die Felder sind so nicht zu verwenden.";
    return preview;
  }

  // record_length is the furthest end reached, not the sum: lengths 5, -2 and 4 would give the
  // starts 1, 6 and 4 and end at 7, since a negative length covers no characters but still moves
  // the next start back.
  std::int64_t start = 1;
  for (const auto& f : layout->fields) {
    preview.fields.push_back({f.name, f.length, start});
    if (f.length > 0) {
      const std::int64_t from = std::max<std::int64_t>(start, 1) - 1;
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
    // line is a view into bytes, so the pointer difference is its offset.
    const std::size_t content_end = static_cast<std::size_t>(line.data() - bytes.data()) + line.size();
    // A line the read cut off is not a record yet.
    if (!whole_file && content_end == bytes.size()) break;
    std::size_t end = content_end;  // behind the line's break
    // Steps over one break of CR LF, CR or LF, so that shown_end covers whole lines: for A CR LF B
    // the content ends at 1 and the next line starts at 3.
    if (end < bytes.size() && bytes[end] == '\r') {
      if (++end < bytes.size() && bytes[end] == '\n') ++end;
    } else if (end < bytes.size() && bytes[end] == '\n') {
      ++end;
    }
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
    // Past the records shown only the counters go on, and shown_end stays behind the last record
    // shown.
    if (preview.records.size() == kPreviewRecords) continue;
    shown_end = end;
    PreviewRecord record{number, std::string(line), {}, differs};
    for (std::size_t i = 0; i < preview.fields.size(); ++i) {
      const PreviewField& f = preview.fields[i];
      const std::string_view text = FieldText(line, f.start, f.length);
      // Without a blank, find returns npos and substr takes the whole text. AB CD with two blanks
      // behind it gives the value AB, and the cut entry records AB CD.
      const std::string_view value = text.substr(0, text.find(' '));
      if (LosesText(text)) {
        preview.cut_values.push_back(
            {number, i, std::string(text.substr(0, text.find_last_not_of(' ') + 1)), std::string(value)});
      }
      record.values.emplace_back(value);
    }
    preview.records.push_back(std::move(record));
  }
  // The slice starts at 0 because the conversion skips the first line itself; starting at the
  // records would cost the first of them.
  ConvertText(bytes.substr(0, shown_end), *layout, format, kCsvBlockSize, [&](std::string_view block) {
    preview.csv.append(block);
    return true;
  });

  CutHints(preview, preview.hints);
  ExcelHints(preview, preview.hints);
  preview.summary = Summary(preview);
  return preview;
}

}  // namespace tandor
