#include "workbook_file.h"
#include "writer_skeleton.h"

#include <xlsxwriter.h>
#include <xlsxwriter_tmpfiles.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "ansi.h"
#include "exclusive_file.h"
#include "field_layout.h"
#include "file_system.h"
#include "scope_exit.h"

namespace tandor {
namespace {

struct WorkbookFree {
  void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
// Owns a workbook that has not been closed: freeing it writes nothing.
using OpenWorkbook = std::unique_ptr<lxw_workbook, WorkbookFree>;

// Excel reads "_x" hex{4} "_" in a cell as the character of that code, so a
// value that holds such a text keeps it only with its "_" written as _x005F_.
bool HoldsEscapeLike(std::string_view text) {
  const auto hex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  };
  for (std::size_t at = text.find("_x"); at != std::string_view::npos; at = text.find("_x", at + 1)) {
    if (at + 7 <= text.size() && hex(text[at + 2]) && hex(text[at + 3]) && hex(text[at + 4]) &&
        hex(text[at + 5]) && text[at + 6] == '_') {
      return true;
    }
  }
  return false;
}

std::string EscapeLikeKept(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_' && HoldsEscapeLike(text.substr(i, 7))) {
      out += "_x005F_";
    } else {
      out += text[i];
    }
  }
  return out;
}

bool Ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A value as the cell's UTF-8 text, terminated for the library. The buffer is
// reused from cell to cell.
const char* CellText(std::string_view ansi, std::string& buffer) {
  if (Ascii(ansi)) {
    buffer.assign(ansi);
  } else {
    buffer = AnsiToUtf8(ansi);
  }
  if (buffer.find("_x") != std::string::npos && HoldsEscapeLike(buffer)) buffer = EscapeLikeKept(buffer);
  return buffer.c_str();
}

// Characters of a UTF-8 text, as Excel counts a cell's (UTF-16 units).
std::size_t Utf16Length(std::string_view utf8) {
  std::size_t n = 0;
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) n += b >= 0xF0 ? 2 : 1;
  }
  return n;
}

// A column as wide as its field holds characters (or its name, in the
// header), within what stays readable on a screen.
double ColumnWidth(const Field& field, bool header) {
  constexpr std::int64_t kNarrowest = 2;
  constexpr std::int64_t kWidest = 60;
  std::int64_t chars = std::max<std::int64_t>(field.length, 0);
  if (header) chars = std::max<std::int64_t>(chars, static_cast<std::int64_t>(field.name.size()));
  return static_cast<double>(std::clamp<std::int64_t>(chars, kNarrowest, kWidest) + 1);
}

// Where the layout's furthest field ends: a record of another length has
// been cut by a layout that does not fit it.
std::uint64_t LayoutEnd(const FieldLayout& layout) {
  std::uint64_t end = 0;
  std::int64_t start = 1;
  for (const auto& f : layout.fields) {
    if (f.length > 0) {
      const std::uint64_t from = start < 1 ? 0 : static_cast<std::uint64_t>(start - 1);
      end = std::max(end, from + static_cast<std::uint64_t>(f.length));
    }
    start += f.length;
  }
  return end;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  // A root ("C:\", "/") keeps its separator.
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::wstring LibraryError(lxw_error error) {
  return FromAnsi(lxw_strerror(error));
}

// One sheet being filled row by row.
class SheetWriter {
 public:
  SheetWriter(lxw_worksheet* sheet, lxw_format* text, const FieldLayout& layout, const CsvFormat& format)
      : sheet_(sheet), text_(text), layout_(layout), blanks_(format.blanks), end_(LayoutEnd(layout)) {}

  // False, with the reason, when the row cannot be written.
  bool Header() {
    for (std::size_t i = 0; i < layout_.fields.size(); ++i) {
      if (!Cell(i, layout_.fields[i].name)) return false;
    }
    ++row_;
    return true;
  }

  bool Record(std::string_view record) {
    if (row_ >= kWorkbookMaxRows) {
      too_many_rows_ = true;
      return false;
    }
    ++records_;
    if (record.size() != end_) {
      if (other_length_++ == 0) first_other_line_ = records_ + 1;
    }
    std::int64_t start = 1;
    for (std::size_t i = 0; i < layout_.fields.size(); ++i) {
      const std::int64_t length = layout_.fields[i].length;
      const std::string_view text = FieldText(record, start, length);
      if (blanks_ == BlankRule::kCutAtFirstBlank) cut_values_ += LosesText(text);
      if (!Cell(i, FieldValue(text, blanks_))) return false;
      start += length;
    }
    ++row_;
    return true;
  }

  bool too_many_rows() const { return too_many_rows_; }
  const std::wstring& error() const { return error_; }
  std::uint64_t records() const { return records_; }
  std::uint64_t cut_values() const { return cut_values_; }
  std::uint64_t other_length() const { return other_length_; }
  std::uint64_t first_other_line() const { return first_other_line_; }

 private:
  bool Cell(std::size_t column, std::string_view value) {
    if (value.empty()) return true;  // the column's format covers the empty cell
    const char* text = CellText(value, buffer_);
    if (Utf16Length(buffer_) > kWorkbookMaxCellChars) {
      error_ = L"Wert in Zeile " + std::to_wstring(row_ + 1) + L" länger als " +
               std::to_wstring(kWorkbookMaxCellChars) + L" Zeichen";
      return false;
    }
    const lxw_error result =
        worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(column), text, text_);
    if (result != LXW_NO_ERROR) {
      error_ = LibraryError(result);
      return false;
    }
    return true;
  }

  lxw_worksheet* const sheet_;
  lxw_format* const text_;
  const FieldLayout& layout_;
  const BlankRule blanks_;
  const std::uint64_t end_;
  std::string buffer_;
  lxw_row_t row_ = 0;
  bool too_many_rows_ = false;
  std::wstring error_;
  std::uint64_t records_ = 0;
  std::uint64_t cut_values_ = 0;
  std::uint64_t other_length_ = 0;
  std::uint64_t first_other_line_ = 0;
};

// The lines of block and the blocks behind it, up to a zero byte.
std::uint64_t CountLines(LineBlocks& blocks, std::string_view block, bool any) {
  std::uint64_t lines = 0;
  for (bool more = any; more; more = blocks.Next(block)) {
    LineReader reader(block);
    std::string_view line;
    while (reader.Next(line)) ++lines;
    if (reader.stopped_at_zero()) break;
  }
  return lines;
}

}  // namespace

std::string WorkbookTemporaryName(const std::string& output_path) {
  const std::size_t slash = output_path.find_last_of("\\/");
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  std::string temporary = output_path;
  for (std::size_t i = name; i < temporary.size(); ++i) {
    if (static_cast<unsigned char>(temporary[i]) >= 0x80) temporary[i] = '_';
  }
  return temporary + ".tmp";
}

CsvResult WriteWorkbookFile(const std::string& input_path, const std::string& output_path,
                            const std::vector<LayoutRow>& layout_rows, const CsvFormat& format,
                            std::size_t chunk_size, CsvReport* report) {
  return WriteWorkbookFile(input_path, WriteTarget{output_path, WorkbookTemporaryName(output_path)},
                           layout_rows, format, chunk_size, report);
}

CsvResult WriteWorkbookFile(const std::string& input_path, const WriteTarget& target,
                            const std::vector<LayoutRow>& layout_rows, const CsvFormat& format,
                            std::size_t chunk_size, CsvReport* report) {
  CsvReport unused;
  CsvReport& said = report ? *report : unused;
  const auto system_error = [&] { said.error = fs::LastErrorText(); };
  WriterSkeleton skeleton;
  if (const CsvResult begun = skeleton.Begin(input_path, target, layout_rows, chunk_size, said);
      begun != CsvResult::kWritten)
    return begun;
  LineBlocks& blocks = skeleton.Blocks();
  std::string_view block = skeleton.first_block;
  bool more = skeleton.any;
  const auto* layout = &skeleton.Layout();
  // More rows than a sheet holds are refused before anything is made, at
  // the cost of one quick pass: a failed output is tried again later.
  const std::uint64_t lines = CountLines(blocks, block, more);
  if (blocks.failed()) return CsvResult::kInputUnreadable;
  said.records = lines > 0 ? lines - 1 : 0;
  if (said.records + (format.header ? 1 : 0) > kWorkbookMaxRows) return CsvResult::kTooManyRows;
  if (!skeleton.Input().Rewind()) {
    system_error();
    return CsvResult::kInputUnreadable;
  }
  blocks = LineBlocks(skeleton.Reader(), chunk_size);
  more = blocks.Next(block);
  if (blocks.failed()) return CsvResult::kInputUnreadable;

  // The library opens its files through the 8-bit API: an ASCII name in the
  // target folder, renamed into place by the system's own call. Its own
  // temporary files go to that folder too, and only there.
  const std::string& temporary = target.temporary;
  std::string folder = FolderOf(target.temporary);
  // Declared first, so it runs once the workbook is gone, however it went.
  const ScopeExit close_leftovers([] { tandor_xlsx_close_leftover_tmpfiles(); });
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = folder.data();
  OpenWorkbook workbook(workbook_new_opt(temporary.c_str(), &options));
  lxw_worksheet* sheet = workbook ? workbook_add_worksheet(workbook.get(), kWorkbookSheetName) : nullptr;
  lxw_format* text = workbook ? workbook_add_format(workbook.get()) : nullptr;
  if (!sheet || !text) {
    system_error();
    return CsvResult::kOutputNotCreated;
  }
  format_set_num_format(text, "@");
  const auto columns = static_cast<lxw_col_t>(layout->fields.size());
  for (lxw_col_t c = 0; c < columns; ++c) {
    worksheet_set_column(sheet, c, c, ColumnWidth(layout->fields[c], format.header), text);
  }
  // Every row a user may fill later, too.
  const std::string range =
      "A1:" + std::string(1, static_cast<char>('A' + columns - 1)) + std::to_string(kWorkbookMaxRows);
  worksheet_ignore_errors(sheet, LXW_IGNORE_NUMBER_STORED_AS_TEXT, range.c_str());

  SheetWriter rows(sheet, text, *layout, format);
  bool filled = !format.header || rows.Header();
  bool skip_first = true;
  while (filled && more) {
    LineReader reader(block);
    std::string_view record;
    if (skip_first && reader.Next(record)) skip_first = false;
    while (filled && reader.Next(record)) filled = rows.Record(record);
    if (reader.stopped_at_zero()) break;
    more = filled && blocks.Next(block);
  }
  said.records = rows.records();
  said.cut_values = rows.cut_values();
  said.other_length = rows.other_length();
  said.first_other_line = rows.first_other_line();
  if (!filled || blocks.failed()) {
    // Nothing has been written yet: the library writes its file at close.
    workbook.reset();
    WriterSkeleton::Abandon(target);
    if (blocks.failed()) return CsvResult::kInputUnreadable;
    said.error = rows.error();
    return rows.too_many_rows() ? CsvResult::kTooManyRows : CsvResult::kWriteFailed;
  }
  const lxw_error closed = workbook_close(workbook.release());
  if (closed != LXW_NO_ERROR) {
    said.error = LibraryError(closed);
    fs::RemoveFile(temporary);
    return closed == LXW_ERROR_CREATING_XLSX_FILE ? CsvResult::kOutputNotCreated : CsvResult::kWriteFailed;
  }
  said.bytes = fs::FileSize(temporary).value_or(0);
  return skeleton.Finish(target, said);
}

}  // namespace tandor
