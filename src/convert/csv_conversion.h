#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "field_layout.h"
#include "layout_text.h"
#include "text_file.h"

namespace tandor {

// The settings that name the CSV file, as the window's controls hold them.
struct CsvNaming {
  int date_format = 0;     // item index of DateiFormat: 0 stamp ("Datum-Uhrzeit"), any other fixed name
  std::wstring suffix;     // Suffix: put before the stamp
  std::wstring extension;  // Dateiendung: put after the stamp, as typed (brings its own dot)
  std::wstring file_name;  // Dateiname: the whole fixed name
  // The workbook's name ends in ".xlsx" (kWorkbookEnding): in place of
  // Dateiendung, or of the fixed name's part after its last dot (appended
  // where it has none).
  bool workbook = false;
  // Where set (CSV_Ordner 1): the output's folder, used as typed in place of
  // the local data file's folder.
  std::optional<std::wstring> folder = std::nullopt;
};

inline constexpr char kWorkbookEnding[] = ".xlsx";

// How a field's text becomes its value (Leerzeichen).
enum class BlankRule {
  kCutAtFirstBlank = 0,  // the text up to its first blank
  kTrimEnds = 1,         // the text without blanks in front and behind
};

// How the CSV's bytes are encoded (Zeichensatz).
enum class Charset {
  kUnchanged = 0,  // the delivered bytes, in the ANSI code page
  kUtf8Bom = 1,    // decoded from the ANSI code page, UTF-8 behind a byte-order mark
};

// The settings that shape the CSV lines.
struct CsvFormat {
  std::wstring separator = L";";  // Trennzeichen: put whole between two items, may be empty
  bool quotes = false;            // Anfuehrzeichen: every item in double quotes, nothing escaped
  bool header = false;            // Felderbezeichner: a line of field names first
  BlankRule blanks = BlankRule::kCutAtFirstBlank;
  Charset charset = Charset::kUnchanged;
  // The lines go behind an existing file's ("anhängen"): no header line and
  // no byte-order mark.
  bool continues = false;
};

// The CSV file lies in the folder of the local data file (up to its last
// backslash), or in naming.folder where that is set. Rule 0: folder + Suffix
// + stem + Dateiendung, where the stem runs from behind that backslash to the
// leftmost dot after it (to the end when there is no dot). Any other rule:
// folder + Dateiname. For a workbook the ending is ".xlsx" (see CsvNaming).
std::string CsvFileName(const std::string& local_data_file_name, const CsvNaming& naming);

enum class CsvResult {
  kWritten,
  kInputUnreadable,   // missing, held open elsewhere, or a read failed (a partial output is removed)
  kLayoutRefused,     // a length refused or no row: nothing created
  kTooManyFields,     // more than kMaxLayoutFields rows: nothing created
  kSameFile,          // the output is the input file itself: nothing created or changed
  kOutputNotCreated,  // nothing written
  kWriteFailed,       // the partial output has been removed
  kTooManyRows,       // a workbook's rows beyond a sheet's: nothing left
};

// What a conversion did, for the activity log.
struct CsvReport {
  std::uint64_t records = 0;     // records converted (the skipped first line is none)
  std::uint64_t bytes = 0;       // bytes written into the CSV file
  std::uint64_t cut_values = 0;  // values that lost text behind their first blank (none when trimmed)
  // Records whose length differs from the layout's (where its furthest field
  // ends), and the input line of the first (1-based; the skipped line is 1).
  std::uint64_t other_length = 0;
  std::uint64_t first_other_line = 0;
  std::wstring error;  // the system's text for a failed open, read, write or close
};

// Where a writer puts its file: first under temporary (a new file), then,
// where place is set, renamed over final_name in one step; without place it
// is left at temporary for the caller to place.
struct WriteTarget {
  std::string final_name;
  std::string temporary;
  bool place = true;
};

// Converts input_path into the CSV file output_path: opens the input and
// reads its first chunk, reads the layout, creates the output (replacing a
// file of that name) and writes it while reading the rest in chunks of
// chunk_size bytes. The input stays open for exclusive use until the end.
// Whether the output is the input is asked of the files' identity, not of
// their names, before the output is created.
CsvResult WriteCsvFile(const std::string& input_path, const std::string& output_path,
                       const std::vector<LayoutRow>& layout, const CsvFormat& format,
                       std::size_t chunk_size = kReadChunkSize, CsvReport* report = nullptr);
// The same into target.
CsvResult WriteCsvFile(const std::string& input_path, const WriteTarget& target,
                       const std::vector<LayoutRow>& layout, const CsvFormat& format,
                       std::size_t chunk_size = kReadChunkSize, CsvReport* report = nullptr);

// The CSV bytes of a text whose first line is skipped and whose every further
// line is a record (a zero byte ends the text), handed to write in blocks of
// block_size bytes (the last one shorter). For Charset::kUtf8Bom the bytes
// are the UTF-8 of the CSV in the ANSI code page, behind a byte-order mark
// unless the format continues a file. Stops and answers false as soon as
// write does. cut_values, when given, receives how many values lost text
// behind their first blank.
using BlockWrite = std::function<bool(std::string_view block)>;
bool ConvertText(std::string_view text, const FieldLayout& layout, const CsvFormat& format,
                 std::size_t block_size, const BlockWrite& write, std::uint64_t* cut_values = nullptr);

// The same conversion of a text read piece by piece, chunk_size bytes at a
// time. False when a read or a write failed.
bool ConvertChunks(const LineBlocks::Read& read, std::size_t chunk_size, const FieldLayout& layout,
                   const CsvFormat& format, std::size_t block_size, const BlockWrite& write,
                   std::uint64_t* cut_values = nullptr);

// The text of the field that begins at start (1-based; below 1 reads from
// character 1 with the full length) and runs for length characters, cut at
// the record's end. Its value is this text up to its first blank.
std::string_view FieldText(std::string_view record, std::int64_t start, std::int64_t length);
// Whether a field text loses anything but blanks when cut at its first blank.
bool LosesText(std::string_view field_text);
// A field text's value by the rule: the one place the CSV, the workbook and
// the preview take it from (the CSV's fast path agrees with it).
std::string_view FieldValue(std::string_view field_text, BlankRule rule);

inline constexpr std::size_t kCsvBlockSize = std::size_t{1} << 20;

}  // namespace tandor
