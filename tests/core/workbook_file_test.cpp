/*
 * Each case writes fixed-width text into a scratch folder, has the workbook writer turn it into an
 * xlsx file, and reads that file back through the test reader. The cells come back as a plain
 * table of UTF-8 texts, so they compare directly with lists written out in the case. Beside the
 * cells, the cases check the result code, the counters in the report, the files left in the folder
 * and, for failed writes, the number of open descriptors. The last cases cover the temporary file
 * name and the calls one level up, which form the output name and write the activity log.
 */
#include "workbook_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ansi.h"
#include "csv_step.h"
#include "recording_activity_log.h"
#include "recording_messages.h"
#include "scratch_dir.h"
#include "xlsx_reader.h"

namespace tandor {
namespace {

using test::ReadBytes;
using test::ReadWorkbook;
using test::ScratchDir;
using test::WriteBytes;

// Lengths are given as text, as the settings hold them. The fields start at characters 1, 15 and
// 20, and the layout ends at 39.
const std::vector<LayoutRow> kRows = {{L"Artikel", L"14"}, {L"Menge", L"5"}, {L"Text", L"20"}};

// Throws where an ASSERT cannot stand, since those need a function returning void; GoogleTest
// reports the exception as a failure of the running case.
ReadWorkbook Read(const std::string& path) {
  const auto book = test::ReadWorkbookParts(ReadBytes(path));
  if (!book) throw std::runtime_error(path + " is no whole workbook");
  return *book;
}

// The cell texts row by row, "" where a row has no cell at a column.
std::vector<std::vector<std::string>> Table(const ReadWorkbook& book, int columns) {
  std::vector<std::vector<std::string>> table;
  for (const auto& [ref, cell] : book.cells) {
    // Takes a single column letter: "C12" gives column 2 and row 12. `columns` must reach the last
    // letter in the book, as the index is not checked.
    const int column = ref[0] - 'A';
    const int row = std::stoi(ref.substr(1));
    // Grows to the row just met, so skipped rows become rows of empty texts. Rows behind the last
    // cell never appear, which is why callers resize the result before comparing.
    if (static_cast<int>(table.size()) < row) table.resize(row, std::vector<std::string>(columns));
    table[row - 1][column] = cell.text;
  }
  return table;
}

// The files this process holds open.
std::size_t OpenDescriptors() {
  // The iterator's own descriptor is counted too, in each call alike, so only the difference
  // between two calls means something.
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

TEST(WriteWorkbookFile, KeepsEveryValueAsTheTextDelivered) {
  ScratchDir dir;
  // The first line is never a record; ANSI bytes for ä, ö, ü, ß, Ä, é.
  WriteBytes("in.txt",
             "INVENTUR 04012345678901\r\n"
             "040123456789017    Gr\xf6\xdf"
             "e L\xe4nge\r\n"
             "12345678901234567890\r\n"
             "\r\n"
             "00000000000000007E10 \xc4pfel & <Birnen>\r\n"
             "0001               \xfc\xe9");
  CsvFormat format;
  format.header = true;
  CsvReport report;
  ASSERT_EQ(WriteWorkbookFile("in.txt", "out.xlsx", kRows, format, kReadChunkSize, &report),
            CsvResult::kWritten);
  const ReadWorkbook book = Read("out.xlsx");
  EXPECT_EQ(book.sheet_names, std::vector<std::string>{"Daten"});
  // The first record splits into "04012345678901", "7    " and "Größe Länge"; the default blank
  // rule cuts the last at its first blank. The second has only 20 characters, so its third field
  // is the single "0". "007E1" must stay text and not turn into a number.
  const std::vector<std::vector<std::string>> expected = {
      {"Artikel", "Menge", "Text"},
      {"04012345678901", "7",
       "Gr\xc3\xb6\xc3\x9f"
       "e"},
      {"12345678901234", "56789", "0"},
      {"", "", ""},
      {"00000000000000", "007E1", "0"},
      {"0001", "", "\xc3\xbc\xc3\xa9"},
  };
  // The empty line is a row of its own, with no cell.
  std::vector<std::vector<std::string>> table = Table(book, 3);
  table.resize(expected.size(), std::vector<std::string>(3));
  EXPECT_EQ(table, expected);
  // The names give 3 cells and the five records 3, 3, 0, 3 and 2: a blank field gets no cell at
  // all.
  EXPECT_EQ(book.cells.size(), 14u);
  // Text to Excel: every written cell and every column carries "@", and the
  // green markers are off over all the columns' rows.
  for (const auto& [ref, cell] : book.cells) {
    // The style is an index into the formats, so its range is asserted before the lookup below.
    ASSERT_LT(static_cast<std::size_t>(cell.style), book.number_formats.size()) << ref;
    EXPECT_EQ(book.number_formats[cell.style], "@") << ref;
  }
  ASSERT_EQ(book.column_styles.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // First and last column of each entry, counted from 1: (1,1), (2,2), (3,3), so no entry spans
    // two columns.
    EXPECT_EQ(book.columns_styled[i], std::make_pair(int(i) + 1, int(i) + 1));
    EXPECT_EQ(book.number_formats.at(book.column_styles[i]), "@");
  }
  EXPECT_EQ(book.ignored_number_as_text, std::vector<std::string>{"A1:C1048576"});
  // As wide as the fields: 14, 5 (the name is wider), 20 characters.
  ASSERT_EQ(book.column_widths.size(), 3u);
  EXPECT_LT(book.column_widths[0], book.column_widths[2]);
  EXPECT_GE(book.column_widths[0], 14.0);
  EXPECT_GE(book.column_widths[1], 5.0);
  // The row of names is not a record, though it takes a row of the sheet.
  EXPECT_EQ(report.records, 5u);
  EXPECT_EQ(report.bytes, ReadBytes("out.xlsx").size());
  // Nothing of the writer's is left beside it.
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"in.txt", "out.xlsx"}));
}

TEST(WriteWorkbookFile, DecodesTheAnsiCodePageAndKeepsWhatExcelWouldReadOtherwise) {
  ScratchDir dir;
  const std::vector<LayoutRow> one = {{L"Wert", L"30"}};
  struct Case {
    std::string field;
    std::string text;  // what the cell says, UTF-8
  };
  // Written unchanged, "_x0041_" would come back as "A". "_x004_" has three hex digits, so it is
  // no escape and must not be altered either.
  const std::vector<Case> cases = {
      {"\xe4\xf6\xfc\xc4\xd6\xdc\xdf", "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x84\xc3\x96\xc3\x9c\xc3\x9f"},
      {"a&b<c>d\"e'f", "a&b<c>d\"e'f"},
      // Excel's own escape, as data: its underscore must survive.
      {"_x0041_", "_x0041_"},
      {"A_x00e4_B", "A_x00e4_B"},
      {"_x004_", "_x004_"},
      // A control character, escaped by the writer and read back.
      {"a\x01z", "a\x01z"},
      {"\tTab", "\tTab"},
  };
  std::string input = "Kopf\r\n";
  for (const auto& c : cases) input += c.field + "\r\n";
  WriteBytes("in.txt", input);
  ASSERT_EQ(WriteWorkbookFile("in.txt", "out.xlsx", one, {}), CsvResult::kWritten);
  const ReadWorkbook book = Read("out.xlsx");
  ASSERT_EQ(book.cells.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Neither the title line nor a row of names reaches the sheet here, so case 0 is in A1.
    EXPECT_EQ(book.by_ref.at("A" + std::to_string(i + 1)).text, cases[i].text) << cases[i].field;
  }
}

// The CSV and the workbook take their values from the one rule; the CSV's
// bytes show it for the cut at the first blank, FieldValue for the trim.
TEST(WriteWorkbookFile, HasTheValuesOfTheCsvUnderEitherBlankRule) {
  ScratchDir dir;
  // Lengths of zero and below are allowed and move the next start. After A and B the start is 13;
  // C leaves it there, D takes it back to 10, and E reads characters 10 to 17. In the first record
  // "CD" therefore belongs to both B and E.
  const std::vector<LayoutRow> rows = {{L"A", L"6"}, {L"B", L"6"}, {L"C", L"0"}, {L"D", L"-3"}, {L"E", L"8"}};
  const std::vector<std::string> records = {
      "    12AB CD       X",  // right-aligned, inner blank
      "      Kugelschreiber blau", "ABCDEF123456XYZ", "", "  x   ", "a     b     c     d     e     f",
  };
  std::string input = "erste Zeile\r\n";
  for (const auto& r : records) input += r + "\r\n";
  WriteBytes("in.txt", input);
  const auto layout = ReadFieldLayout(rows);
  ASSERT_TRUE(layout);
  for (const BlankRule rule : {BlankRule::kCutAtFirstBlank, BlankRule::kTrimEnds}) {
    CsvFormat format;
    format.blanks = rule;
    CsvReport report;
    ASSERT_EQ(WriteWorkbookFile("in.txt", "out.xlsx", rows, format, kReadChunkSize, &report),
              CsvResult::kWritten);
    std::vector<std::vector<std::string>> table = Table(Read("out.xlsx"), 5);
    // Brings the table to one row per record, even if the last ones were wholly blank and had no
    // cell.
    table.resize(records.size(), std::vector<std::string>(5));
    std::vector<std::vector<std::string>> expected;
    for (const auto& r : records) {
      std::vector<std::string> values;
      std::int64_t start = 1;
      for (const auto& f : layout->fields) {
        // Starts are counted from 1. For "    12" the cut gives "" and the trim "12".
        values.emplace_back(FieldValue(FieldText(r, start, f.length), rule));
        start += f.length;
      }
      expected.push_back(values);
    }
    EXPECT_EQ(table, expected) << static_cast<int>(rule);
    if (rule == BlankRule::kCutAtFirstBlank) {
      ASSERT_EQ(WriteCsvFile("in.txt", "out.csv", rows, format), CsvResult::kWritten);
      std::string csv;
      for (const auto& line : expected) {
        // An empty record still has five values, so its line is ";;;;".
        for (std::size_t i = 0; i < line.size(); ++i) csv += (i ? ";" : "") + line[i];
        csv += "\r\n";
      }
      EXPECT_EQ(ReadBytes("out.csv"), csv);
      // "    12", "AB CD ", "  x   " and "   c    " lose text; "a     " only blanks.
      EXPECT_EQ(report.cut_values, 4u);
    } else {
      EXPECT_EQ(report.cut_values, 0u);
    }
  }
}

TEST(WriteWorkbookFile, ReadsTheSameCellsInAnyChunkSizeAndStopsAtAZeroByte) {
  ScratchDir dir;
  std::string input = "Kopf\r\n";
  // Lines of 9 to 13 characters put the line ends at shifting places within the chunks. All of it
  // lies in the 14 characters of the first field, where the cut at the blank drops the x's.
  for (int i = 0; i < 40; ++i) input += std::to_string(1000000 + i) + "  " + std::string(i % 5, 'x') + "\n";
  // The length is passed because building from the bare literal would end at its zero byte.
  // "1234567" has no line end before that byte and still counts as the 41st record; "7654321" does
  // not.
  input += std::string("1234567\0 gone\r\n7654321\r\n", 25);
  WriteBytes("in.txt", input);
  std::optional<std::vector<std::vector<std::string>>> first;
  // The first size sets the table the others must match. With a chunk of 1 even the title's \r and
  // \n arrive in separate reads.
  for (const std::size_t chunk : {kReadChunkSize, std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
    CsvReport report;
    ASSERT_EQ(WriteWorkbookFile("in.txt", "out.xlsx", kRows, {}, chunk, &report), CsvResult::kWritten);
    const auto table = Table(Read("out.xlsx"), 3);
    EXPECT_EQ(report.records, 41u) << chunk;
    ASSERT_EQ(table.size(), 41u) << chunk;
    EXPECT_EQ(table.back()[0], "1234567");
    if (!first) first = table;
    EXPECT_EQ(table, *first) << chunk;
  }
}

TEST(WriteWorkbookFile, CountsRecordsOfAnotherLengthAndTheLineOfTheFirst) {
  ScratchDir dir;
  // The layout ends at character 39 (14 + 5 + 20).
  const std::string full(39, '1');
  WriteBytes("in.txt", "Kopf\r\n" + full + "\r\n" + full + "\r\n" + full + "2\r\n" + full + "\r\n\r\n");
  CsvReport report;
  ASSERT_EQ(WriteWorkbookFile("in.txt", "out.xlsx", kRows, {}, kReadChunkSize, &report), CsvResult::kWritten);
  EXPECT_EQ(report.records, 5u);
  EXPECT_EQ(report.other_length, 2u);
  EXPECT_EQ(report.first_other_line, 4u);
}

TEST(WriteWorkbookFile, RefusesAsTheCsvDoesAndCreatesNothing) {
  struct Case {
    const char* what;
    std::vector<LayoutRow> rows;
    std::string output;
    CsvResult result;
  };
  std::vector<LayoutRow> twenty;
  for (int i = 1; i <= 20; ++i) twenty.push_back({L"F" + std::to_wstring(i), L"1"});
  const std::vector<Case> cases = {
      {"refused length", {{L"A", L"8x"}}, "out.xlsx", CsvResult::kLayoutRefused},
      {"no row", {}, "out.xlsx", CsvResult::kLayoutRefused},
      {"twenty fields", twenty, "out.xlsx", CsvResult::kTooManyFields},
      {"the input itself", kRows, "in.txt", CsvResult::kSameFile},
      {"the input by another name", kRows, "./sub/../in.txt", CsvResult::kSameFile},
      {"no such folder", kRows, "missing/out.xlsx", CsvResult::kOutputNotCreated},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    // The path "./sub/../in.txt" only resolves if "sub" exists.
    std::filesystem::create_directory("sub");
    WriteBytes("in.txt", "Kopf\r\n4711\r\n");
    EXPECT_EQ(WriteWorkbookFile("in.txt", c.output, c.rows, {}), c.result) << c.what;
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"in.txt", "sub"})) << c.what;
    // For the two same-file cases this is the point: the input must be refused before it is opened
    // for writing.
    EXPECT_EQ(ReadBytes("in.txt"), "Kopf\r\n4711\r\n") << c.what;
  }
  ScratchDir dir;
  EXPECT_EQ(WriteWorkbookFile("missing.txt", "out.xlsx", kRows, {}), CsvResult::kInputUnreadable);
  EXPECT_TRUE(dir.Files().empty());
}

TEST(WriteWorkbookFile, ReplacesAnExistingFileWhole) {
  ScratchDir dir;
  WriteBytes("in.txt", "Kopf\r\n4711\r\n");
  // Far larger than a workbook of one cell, so writing over its start without truncating would
  // leave old bytes at the end.
  WriteBytes("out.xlsx", std::string(100000, 'x'));
  ASSERT_EQ(WriteWorkbookFile("in.txt", "out.xlsx", kRows, {}), CsvResult::kWritten);
  EXPECT_EQ(Read("out.xlsx").by_ref.at("A1").text, "4711");
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"in.txt", "out.xlsx"}));
}

// A sheet holds 1,048,576 rows: one more and the workbook is not written at
// all, rather than missing records.
TEST(WriteWorkbookFile, WritesAFullSheetButNoRecordsBeyondIt) {
  ScratchDir dir;
  const std::vector<LayoutRow> one = {{L"A", L"3"}};
  // One title line, 1,048,575 empty records and "end" make exactly 1,048,576 records; the empty
  // ones use up rows without having cells.
  WriteBytes("full.txt", "Kopf\n" + std::string(kWorkbookMaxRows - 1, '\n') + "end\n");
  CsvReport report;
  ASSERT_EQ(WriteWorkbookFile("full.txt", "full.xlsx", one, {}, kReadChunkSize, &report),
            CsvResult::kWritten);
  EXPECT_EQ(report.records, kWorkbookMaxRows);
  const ReadWorkbook book = Read("full.xlsx");
  ASSERT_EQ(book.cells.size(), 1u);
  EXPECT_EQ(book.cells[0].first, "A1048576");
  EXPECT_EQ(book.cells[0].second.text, "end");

  CsvFormat header;
  header.header = true;
  // The same input no longer fits, because the names take row 1 and push "end" to row 1,048,577.
  EXPECT_EQ(WriteWorkbookFile("full.txt", "over.xlsx", one, header), CsvResult::kTooManyRows);
  WriteBytes("more.txt", "Kopf\n" + std::string(kWorkbookMaxRows, '\n') + "end\n");
  const std::size_t open = OpenDescriptors();
  EXPECT_EQ(WriteWorkbookFile("more.txt", "over.xlsx", one, {}), CsvResult::kTooManyRows);
  EXPECT_EQ(OpenDescriptors(), open);
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"full.txt", "full.xlsx", "more.txt"}));
  // Lines behind a zero byte are no part of the text, so they take no row.
  WriteBytes("zero.txt", std::string("Kopf\nend\n\0", 10) + std::string(kWorkbookMaxRows, '\n'));
  EXPECT_EQ(WriteWorkbookFile("zero.txt", "zero.xlsx", one, {}), CsvResult::kWritten);
}

// A sheet many times the size of the pieces its part is deflated in, over
// several rounds of them: every cell still reads back, crc and all.
TEST(WriteWorkbookFile, KeepsEveryCellOfALargeSheet) {
  ScratchDir dir;
  constexpr int kRecords = 50000;
  std::string text = "Kopf\n";
  std::vector<std::vector<std::string>> expected;
  for (int i = 0; i < kRecords; ++i) {
    char line[64];
    // For i = 3 the line is "00000000023757", "00003" and "T3" padded to 20. With its line end
    // that makes 40 characters, which fit the buffer, and each number stays within its field up to
    // the last i.
    std::snprintf(line, sizeof line, "%014lld%05d%-20s\n", 7919LL * i, i % 99991,
                  ("T" + std::to_string(i)).c_str());
    text += line;
    expected.push_back({std::string(line, 14), std::string(line + 14, 5), "T" + std::to_string(i)});
  }
  WriteBytes("big.txt", text);
  ASSERT_EQ(WriteWorkbookFile("big.txt", "big.xlsx", kRows, {}), CsvResult::kWritten);
  EXPECT_EQ(Table(Read("big.xlsx"), 3), expected);
}

TEST(WriteWorkbookFile, RefusesAValueLongerThanACellHolds) {
  ScratchDir dir;
  // Wider than the cell limit, so the field itself does not shorten the value before the limit is
  // tested.
  const std::vector<LayoutRow> one = {{L"A", L"40000"}};
  WriteBytes("in.txt", "Kopf\n" + std::string(kWorkbookMaxCellChars, 'x') + "\n");
  ASSERT_EQ(WriteWorkbookFile("in.txt", "fits.xlsx", one, {}), CsvResult::kWritten);
  EXPECT_EQ(Read("fits.xlsx").by_ref.at("A1").text.size(), kWorkbookMaxCellChars);
  WriteBytes("in.txt", "Kopf\n" + std::string(kWorkbookMaxCellChars + 1, 'x') + "\n");
  CsvReport report;
  const std::size_t open = OpenDescriptors();
  // The code is the general one for a failed write; the reason, with the limit, is in the report's
  // error text.
  EXPECT_EQ(WriteWorkbookFile("in.txt", "long.xlsx", one, {}, kReadChunkSize, &report),
            CsvResult::kWriteFailed);
  // The abandoned sheet's temporary file is closed too.
  EXPECT_EQ(OpenDescriptors(), open);
  EXPECT_NE(report.error.find(L"32767"), std::wstring::npos);
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"in.txt", "fits.xlsx"}));
}

TEST(WorkbookTemporaryName, IsAsciiInTheTargetFolder) {
  // Only the file name is changed: each non-ASCII byte becomes "_" and ".tmp" is added, while the
  // folder keeps its bytes because it must name the existing one. The literals are split since the
  // "e" would otherwise be read as part of the hex escape.
  EXPECT_EQ(WorkbookTemporaryName("D:\\Gr\xf6\xdf"
                                  "e\\Bestand \xe4.xlsx"),
            "D:\\Gr\xf6\xdf"
            "e\\Bestand _.xlsx.tmp");
  EXPECT_EQ(WorkbookTemporaryName("/tmp/\xe4/\xfc\xfc.xlsx"), "/tmp/\xe4/__.xlsx.tmp");
  EXPECT_EQ(WorkbookTemporaryName("INV_1.xlsx"), "INV_1.xlsx.tmp");
}

TEST(WriteCsvOutput, WritesTheWorkbookWhereItIsChosenAndLogsIt) {
  ScratchDir dir;
  WriteBytes("2018012901140509.txt", "INVENTUR\r\n4711AB  3    L1  \r\n1234567810   X\r\n");
  CsvOptions options;
  options.layout = {{L"Artikel", L"8"}, {L"Menge", L"5"}, {L"Lager", L"4"}};
  options.naming.suffix = L"INV_";
  // Left at ".csv" on purpose of the check below: with the workbook chosen, the output name still
  // ends in ".xlsx".
  options.naming.extension = L".csv";
  options.naming.workbook = true;
  options.output = OutputFormat::kWorkbook;
  test::RecordingActivityLog log;
  const CsvOutcome outcome = WriteCsvOutput("2018012901140509.txt", options, log);
  ASSERT_TRUE(outcome.written);
  EXPECT_EQ(outcome.csv, "INV_2018012901140509.xlsx");
  const auto table = Table(Read(outcome.csv), 3);
  EXPECT_EQ(table, (std::vector<std::vector<std::string>>{{"4711AB", "3", "L1"}, {"12345678", "10", "X"}}));
  ASSERT_EQ(log.lines.size(), 1u);
  const std::wstring bytes = std::to_wstring(ReadBytes(outcome.csv).size());
  EXPECT_EQ(log.lines[0],
            L"Arbeitsmappe INV_2018012901140509.xlsx geschrieben: 2 Datensätze, " + bytes +
                L" Bytes, 1 Datensatz mit anderer Länge, Zeile 3");
  EXPECT_EQ(log.delivered, std::vector<std::string>{"INV_2018012901140509.xlsx"});

  // A failure names the workbook too.
  options.layout = {{L"Artikel", L"8x"}};
  test::RecordingActivityLog failed;
  test::RecordingMessages messages;
  // The layout is refused before anything is written, yet the log line carries the name the
  // workbook would have had.
  EXPECT_FALSE(ConvertToCsv("2018012901140509.txt", options, messages, failed));
  ASSERT_EQ(failed.lines.size(), 1u);
  EXPECT_EQ(failed.lines[0], L"Arbeitsmappe INV_2018012901140509.xlsx nicht erstellt: Feldlängen ungültig");
}

}  // namespace
}  // namespace tandor
