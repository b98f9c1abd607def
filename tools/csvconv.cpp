// Converts one data file to CSV exactly as the tray tool does, from the
// command line: for checking files by hand and for the benchmark.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ansi.h"
#include "csv_conversion.h"
#include "layout_text.h"
#include "tandor_version.h"
#include "text_file.h"
#include "workbook_file.h"

namespace {

// Argument parsing fills a CsvFormat and a list of paths, the layout file is loaded and parsed
// into rows, and a single call to WriteCsvFile or WriteWorkbookFile does the whole conversion. The
// CsvResult it returns becomes a message on stderr and the exit status. The command line is
// checked in full before the layout is opened, so a usage mistake ends with status 2 before
// anything is read or written.
constexpr char kUsage[] =
    "usage: csvconv --layout FILE [--format csv|xlsx] [--separator TEXT] [--quotes] [--header]\n"
    "               [--trim] [--utf8-bom]\n"
    "               INPUT OUTPUT\n";

// Printed right after kUsage, so it leaves out the synopsis. main sets no separator of its own:
// the default named here has to match what a fresh CsvFormat carries.
constexpr char kHelp[] =
    "Cuts the fixed-width records of INPUT into fields and writes them to OUTPUT\n"
    "as CSV, the way Tandor CSV converts a received data file. The first line of\n"
    "INPUT is skipped; each value ends at its field's first blank (or, with\n"
    "--trim, loses only the blanks in front and behind); every output line ends\n"
    "with CR LF.\n"
    "\n"
    "  --layout FILE     the field layout as stored under \"Feldlaengen\":\n"
    "                    one Name=Length line per field (ANSI text)\n"
    "  --format xlsx     write an Excel workbook instead: one sheet \"Daten\",\n"
    "                    every cell text, decoded from the ANSI code page\n"
    "                    (--separator and --quotes do not apply)\n"
    "  --separator TEXT  put between two items (default \";\"; may be empty)\n"
    "  --quotes          enclose every item in double quotes\n"
    "  --header          write a line of field names first\n"
    "  --trim            drop only the blanks in front of and behind each value\n"
    "                    (\"Leerzeichen\" 1) instead of ending it at its first blank\n"
    "  --utf8-bom        write UTF-8 behind a byte-order mark, decoded from the\n"
    "                    ANSI code page (\"Zeichensatz\" 1), instead of the bytes as\n"
    "                    delivered\n"
    "  --help            show this text\n"
    "  --version         show the version of Tandor CSV it belongs to\n"
    "\n"
    "Exit status: 0 written, 1 conversion failed (OUTPUT is not left half\n"
    "written), 2 bad usage.\n";

// The tool's own words for a layout it cannot use.
constexpr wchar_t kLayoutRefusedMessage[] = L"Falsche Feldlänge- nur numerische Werte. Oder nicht definiert.";
// The 19 is plain text, not built from a constant, so it must be changed by hand together with the
// limit behind kTooManyFields.
constexpr wchar_t kTooManyFieldsMessage[] = L"Zu viele Felder - höchstens 19.";

// Returns the status instead of exiting, so that main leaves by a normal return and its locals are
// destroyed.
int Fail(const std::string& message) {
  std::fprintf(stderr, "csvconv: %s\n", message.c_str());
  return 1;
}

int BadUsage(const std::string& message) {
  std::fprintf(stderr, "csvconv: %s\n%s", message.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string layout_path;
  bool have_layout = false;
  // Each option changes just its own setting, so options may come in any order, and the last
  // --format or --separator given wins.
  tandor::CsvFormat format;
  bool workbook = false;
  std::vector<std::string> files;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A single dash does not make an option: "-x" counts as a path. A path that begins with two
    // dashes has to follow a bare "--".
    if (options_done || !arg.starts_with("--")) {
      files.emplace_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help") {
      // Acts at once, so "--help --bogus" succeeds, while "--bogus --help" ends as bad usage.
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("csvconv (Tandor CSV) %s\n", TANDOR_VERSION_STRING);
      return 0;
    } else if (arg == "--quotes") {
      format.quotes = true;
    } else if (arg == "--header") {
      format.header = true;
    } else if (arg == "--trim") {
      format.blanks = tandor::BlankRule::kTrimEnds;
    } else if (arg == "--utf8-bom") {
      format.charset = tandor::Charset::kUtf8Bom;
    } else if (arg == "--format") {
      // Checked before ++i steps onto the value, which keeps the read inside argv. The value is
      // taken whatever it looks like: "--separator --quotes" makes "--quotes" the separator.
      if (i + 1 == argc) return BadUsage("--format needs a value");
      const std::string_view value = argv[++i];
      if (value != "csv" && value != "xlsx") return BadUsage("--format is csv or xlsx");
      workbook = value == "xlsx";
    } else if (arg == "--layout" || arg == "--separator") {
      if (i + 1 == argc) return BadUsage(std::string(arg) + " needs a value");
      // Arguments arrive as ANSI bytes, which is what the separator is written as.
      if (arg == "--layout") {
        layout_path = argv[++i];
        // A flag of its own, because an empty path given on purpose still counts as a layout
        // named.
        have_layout = true;
      } else {
        format.separator = tandor::FromAnsi(argv[++i]);
      }
    } else {
      return BadUsage("unknown option " + std::string(arg));
    }
  }
  if (!have_layout) return BadUsage("--layout is required");
  if (files.size() != 2) return BadUsage("expected INPUT and OUTPUT");
  const std::string& input = files[0];
  const std::string& output = files[1];

  const auto layout_file = tandor::LoadTextFile(layout_path);
  if (!layout_file) return Fail("cannot read the layout file " + layout_path);
  // The parsed rows are not judged here; a layout that cannot be used comes back from the writer
  // as kLayoutRefused or kTooManyFields.
  const auto rows = tandor::ParseLayoutText(tandor::FromAnsi(layout_file->text()));

  const auto result = workbook ? tandor::WriteWorkbookFile(input, output, rows, format)
                               : tandor::WriteCsvFile(input, output, rows, format);
  // Without a default label, compilers can warn when a new CsvResult has no case here.
  switch (result) {
    case tandor::CsvResult::kWritten:
      return 0;
    case tandor::CsvResult::kInputUnreadable:
      return Fail("cannot read " + input);
    case tandor::CsvResult::kLayoutRefused:
      return Fail(tandor::ToUtf8(kLayoutRefusedMessage));
    case tandor::CsvResult::kTooManyFields:
      return Fail(tandor::ToUtf8(kTooManyFieldsMessage));
    case tandor::CsvResult::kSameFile:
      return Fail("will not replace the input " + input + " with its CSV: " + output + " is the same file");
    case tandor::CsvResult::kOutputNotCreated:
      return Fail("cannot create " + output);
    case tandor::CsvResult::kWriteFailed:
      return Fail("writing " + output + " failed; the partial file was removed");
    case tandor::CsvResult::kTooManyRows:
      return Fail("the records do not fit one sheet of " + std::to_string(tandor::kWorkbookMaxRows) +
                  " rows; nothing was written");
  }
  // Reached only for a value no case handles; without it main would return 0 and report success.
  return 1;
}
