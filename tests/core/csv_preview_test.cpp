#include "csv_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ansi.h"
#include "scratch_dir.h"

namespace tandor {
namespace {

using namespace std::string_literals;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

// Lengths 8 + 5 + 4 give records of 17 characters, with fields starting at columns 1, 9 and 14.
// The sample lines are padded to these columns, so a changed length here shifts the expected
// values in several tests.
const std::vector<LayoutRow> kRows = {{L"Artikel", L"8"}, {L"Menge", L"5"}, {L"Lager", L"4"}};

// What the transfer writes from the same bytes once the grid's rows are saved
// and loaded again.
std::string WrittenCsv(std::string_view bytes, const std::vector<LayoutRow>& grid_rows,
                       const CsvFormat& format, CsvReport* report = nullptr) {
  ScratchDir dir;
  WriteBytes("2018012901140509.txt", bytes);
  // Formatting and parsing again puts the rows through the same change as saving and loading. A
  // name "Preis=EUR" with length "8" comes back as name "Preis" with length "EUR=8", which the
  // preview has to reproduce from the unsaved rows.
  const auto rows = ParseLayoutText(FormatLayoutText(grid_rows));
  // A marker text stands for a refusal because an empty string is a valid result: an empty input
  // without a header can give an empty CSV.
  if (WriteCsvFile("2018012901140509.txt", "out.csv", rows, format, kReadChunkSize, report) !=
      CsvResult::kWritten)
    return "(refused)";
  return ReadBytes("out.csv");
}

// The two trailing defaults repeat the plain case, so a call names a blank rule or charset only
// where the test depends on it.
CsvFormat Format(const wchar_t* separator, bool quotes, bool header,
                 BlankRule blanks = BlankRule::kCutAtFirstBlank, Charset charset = Charset::kUnchanged) {
  CsvFormat format{separator, quotes, header};
  format.blanks = blanks;
  format.charset = charset;
  return format;
}

// The UTF-8 byte order mark. None of its three bytes is zero, so starts_with, which reads up to
// the terminator, compares exactly these three.
constexpr char kMark[] = "\xEF\xBB\xBF";

// The first n lines of a CSV text.
std::string FirstLines(const std::string& csv, std::size_t n) {
  // The variable end stands just behind the last break found. For "a\r\nb\r\n" and n = 1 the break
  // is found at 1, end becomes 3 and "a\r\n" is returned. With fewer than n breaks the search ends
  // at npos and the whole text comes back.
  std::size_t end = 0;
  for (std::size_t i = 0; i < n && end != std::string::npos; ++i) {
    end = csv.find("\r\n", end);
    if (end != std::string::npos) end += 2;
  }
  return end == std::string::npos ? csv : csv.substr(0, end);
}

std::string Records(std::size_t n) {
  std::string text;
  // Each record fills the 17 characters of kRows: five for "A1000" and three blanks, then "7" with
  // four blanks, then "L1" with two. The number starts at 1000 so that it keeps four digits, and
  // the columns their places, for up to 9000 records.
  for (std::size_t i = 0; i < n; ++i) text += "A" + std::to_string(1000 + i) + "   " + "7    L1  \r\n";
  return text;
}

// The preview's CSV is the conversion's own output, byte for byte, for the
// rows as the grid holds them before OK: an empty row between fields, a
// length typed with blanks in front, zero and negative lengths.
TEST(CsvPreview, ItsCsvIsTheConversionsBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<LayoutRow> rows;
  };
  // The s suffix on the zero byte case keeps the literal's full length; a plain literal would end
  // at the zero and the text behind it would never reach the preview. The blank after \0 matters
  // too: without it the escape would read on as \015, a carriage return.
  const Case inputs[] = {
      {"worked example", "INVENTUR\r\n4711AB  3    L1  \r\n1234567810   X\r\n", kRows},
      {"unsaved rows: an empty one between, blanks before a length",
       "INVENTUR\r\n4711AB  3    L1  \r\n1234567810   X\r\n",
       {{L"Artikel", L"8"}, {L"", L""}, {L"Menge", L"  5"}, {L"Lager", L"4"}, {L"", L""}}},
      {"zero and negative lengths",
       "H\r\nABCDEFGHIJKLMNOP\r\n\r\nAB CD\r\n",
       {{L"a", L"4"}, {L"b", L"0"}, {L"c", L"-2"}, {L"d", L"6"}, {L"", L"3"}}},
      {"lone CR, lone LF, no break at the end", "H\rKugelschreiber blau 12\n0815 x\r\n\n\rlast", kRows},
      {"a zero byte ends the text", "H\r\n4711\r\n08\0 15\r\nnever\r\n"s, kRows},
      {"only the first line", "INVENTUR\r\n", kRows},
      {"empty file", "", kRows},
  };
  // The separators include an empty one, one of two characters, a tab and a section sign, which
  // takes one byte in ANSI but two in UTF-8. Seven inputs times ten formats make 70 comparisons,
  // so the trace text below names each setting.
  const CsvFormat formats[] = {{L";", false, false},
                               {L";", true, false},
                               {L";", false, true},
                               {L"; ", true, true},
                               {L"", false, false},
                               {L"\t", false, true},
                               Format(L";", false, true, BlankRule::kTrimEnds),
                               Format(L";", true, false, BlankRule::kTrimEnds),
                               Format(L";", false, true, BlankRule::kCutAtFirstBlank, Charset::kUtf8Bom),
                               Format(L"\u00a7", false, false, BlankRule::kTrimEnds, Charset::kUtf8Bom)};
  for (const auto& in : inputs) {
    for (const auto& format : formats) {
      const CsvPreview preview = MakeCsvPreview(in.bytes, true, in.rows, format);
      const std::string what = std::string(in.what) + ", separator '" + ToAnsi(format.separator) +
                               "' quotes " + std::to_string(format.quotes) + " header " +
                               std::to_string(format.header) + " rule " +
                               std::to_string(static_cast<int>(format.blanks)) + " charset " +
                               std::to_string(static_cast<int>(format.charset));
      // Stops here on a refusal, since the comparisons after it expect a converted result.
      ASSERT_TRUE(preview.refusal.empty()) << what;
      EXPECT_EQ(preview.csv, WrittenCsv(in.bytes, in.rows, format)) << what;
      // The records hold bare values while the quoted CSV has quotes around them, so the rebuilt
      // lines could not match. The byte comparison above has already covered these formats.
      if (format.quotes) continue;
      // The table holds what the CSV lines hold.
      std::string joined;
      for (const auto& record : preview.records) {
        for (std::size_t i = 0; i < record.values.size(); ++i) {
          // The separator goes in front of each value but the first, so a record of three values
          // gets two of them and an empty separator simply joins the values.
          joined += (i ? ToAnsi(format.separator) : "") + record.values[i];
        }
        joined += "\r\n";
      }
      const bool utf8 = format.charset == Charset::kUtf8Bom;
      // Record values stay in ANSI even when the CSV is UTF-8, so the rebuilt text is converted
      // before it is compared. Checking the mark first makes the offset of 3 below valid.
      if (utf8) {
        ASSERT_TRUE(preview.csv.starts_with(kMark)) << what;
        joined = AnsiToUtf8(joined);
      }
      // Finds where the records begin. With a header, the search for the first break passes over
      // the mark and the header line together: "Artikel;Menge;Lager" has 19 characters, so the
      // records start at 21, or at 24 behind a mark. Without a header only the 3 bytes of the mark
      // are skipped, if there is one.
      const std::size_t records_at = format.header ? preview.csv.find("\r\n") + 2 : utf8 ? 3 : 0;
      EXPECT_EQ(preview.csv.substr(records_at), joined) << what;
    }
  }
}

// Beyond 200 records the CSV ends with the records shown; a read that ends
// inside a line leaves that line out, while the count covers every whole one.
TEST(CsvPreview, ShowsTheFirst200RecordsOfWhatWasRead) {
  // 250 records are more than the preview keeps, so the stored records and the total count must
  // part: 200 are held, 250 counted.
  const std::string bytes = "KOPF\r\n" + Records(250);
  const CsvFormat format{L";", false, true};
  const CsvPreview all = MakeCsvPreview(bytes, true, kRows, format);
  EXPECT_EQ(all.records.size(), kPreviewRecords);
  EXPECT_EQ(all.record_count, 250u);
  EXPECT_EQ(all.records.back().line, 201u);
  // One line more than the number of records, for the header.
  EXPECT_EQ(all.csv, FirstLines(WrittenCsv(bytes, kRows, format), 1 + kPreviewRecords));

  struct Case {
    std::string bytes;
    std::uint64_t records;
    std::string csv;
  };
  // A line is whole once its break has begun. "1234567810" without one is left out, but with a
  // lone CR it counts, as the read may have ended between CR and LF. "INVENT" is an unfinished
  // first line, so there is no record at all.
  const Case cut[] = {
      {"H\r\n4711AB  3\r\n1234567810", 1, "4711AB;3;\r\n"},
      {"H\r\n4711AB  3\r\n1234567810\r", 2, "4711AB;3;\r\n12345678;10;\r\n"},
      {"H\r\n4711AB  3\r\n", 1, "4711AB;3;\r\n"},
      {"INVENT", 0, ""},
  };
  for (const auto& c : cut) {
    // The false says that the bytes are only the start of the file. The empty format gives
    // semicolons, no quotes and no header, which is why the expected CSV starts with a record.
    const CsvPreview preview = MakeCsvPreview(c.bytes, false, kRows, {});
    EXPECT_EQ(preview.record_count, c.records) << c.bytes;
    EXPECT_EQ(preview.records.size(), c.records) << c.bytes;
    EXPECT_EQ(preview.csv, c.csv) << c.bytes;
    EXPECT_FALSE(preview.read_all);
    EXPECT_NE(preview.summary.find(L"Im ersten MiB"), std::wstring::npos);
  }
}

TEST(CsvPreview, ShowsTheSkippedFirstLineFieldsAndRuler) {
  const CsvPreview preview = MakeCsvPreview("INVENTUR 2018\r\n4711AB  3    L1  \r\n", true, kRows, {});
  // Asserted rather than expected, because the next line dereferences the optional.
  ASSERT_TRUE(preview.first_line);
  EXPECT_EQ(*preview.first_line, "INVENTUR 2018");
  ASSERT_EQ(preview.fields.size(), 3u);
  EXPECT_EQ(preview.fields[1].name, "Menge");
  EXPECT_EQ(preview.fields[1].start, 9);
  EXPECT_EQ(preview.fields[2].start, 14);
  // Each field draws a bar at its start and fills the rest of its length with its name. "Artikel"
  // fits into 8 - 1 = 7 places, while "Menge" keeps four letters and "Lager" three.
  EXPECT_EQ(preview.ruler, "|Artikel|Meng|Lag");
  EXPECT_EQ(preview.records.at(0).raw, "4711AB  3    L1  ");
  // An empty file has no first line, which is kept apart from an empty first line. In the ruler
  // that follows, "ab" covers columns 1 to 4, "x" has no width, and "c" with -2 moves the next
  // start back from 5 to 3. There "d" draws over the "b" and runs on to column 6, which gives
  // "|a|d--".
  EXPECT_FALSE(MakeCsvPreview("", true, kRows, {}).first_line);
  // Zero, negative and overlapping fields: the ruler marks where each starts.
  EXPECT_EQ(
      MakeCsvPreview("H\r\n", true, {{L"ab", L"4"}, {L"x", L"0"}, {L"c", L"-2"}, {L"d", L"4"}}, {}).ruler,
      "|a|d--");
}

// Records shorter or longer than the fields, and empty lines, are marked
// and listed by their line in the file.
TEST(CsvPreview, MarksRecordsWhoseLengthDiffers) {
  const std::string bytes =
      "INVENTUR\r\n4711AB  3    L1  \r\n1234567810   X\r\n4711AB  3    L1  zu lang\r\n\r\n4711AB  3    L2  "
      "\r\n";
  const CsvPreview preview = MakeCsvPreview(bytes, true, kRows, {});
  EXPECT_EQ(preview.record_length, 17);
  EXPECT_EQ(preview.record_count, 5u);
  EXPECT_EQ(preview.differing_count, 3u);
  EXPECT_EQ(preview.differing_lines, (std::vector<std::uint64_t>{3, 4, 5}));
  // The conversion counts the same records for its log line.
  CsvReport report;
  // Called for the report it fills; the returned CSV is not needed. The log's figures and the
  // preview's must agree, or the user would read two different counts for one file.
  WrittenCsv(bytes, kRows, {}, &report);
  EXPECT_EQ(report.other_length, preview.differing_count);
  EXPECT_EQ(report.first_other_line, preview.differing_lines.front());
  std::vector<bool> marked;
  for (const auto& r : preview.records) marked.push_back(r.length_differs);
  EXPECT_EQ(marked, (std::vector<bool>{false, true, true, true, false}));
  EXPECT_EQ(preview.summary,
            L"5 Datensätze, Satzlänge laut Feldern 17 Zeichen, 3 Datensätze haben eine andere Länge (Zeilen "
            L"3, 4, 5).");

  // A single record takes the singular "1 Datensatz", and with no differing record the summary
  // says that the length holds throughout.
  const CsvPreview even = MakeCsvPreview("H\r\n4711AB  3    L1  \r\n", true, kRows, {});
  EXPECT_EQ(even.summary,
            L"1 Datensatz, Satzlänge laut Feldern 17 Zeichen, alle Datensätze haben diese Länge.");

  // With 300 short records the count goes on to the end, while the stored line numbers stop at
  // kListedLines and the summary names ten of them before the ellipsis.
  std::string many = "H\r\n";
  for (int i = 0; i < 300; ++i) many += "kurz\r\n";
  const CsvPreview listed = MakeCsvPreview(many, true, kRows, {});
  EXPECT_EQ(listed.differing_count, 300u);
  EXPECT_EQ(listed.differing_lines.size(), CsvPreview::kListedLines);
  EXPECT_NE(listed.summary.find(L"(Zeilen 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, …)"), std::wstring::npos);
}

// What the conversion refuses is told in words with the grid row it comes
// from; nothing is cut then.
TEST(CsvPreview, ExplainsARefusedLayoutWithItsRow) {
  std::vector<LayoutRow> twenty;
  // One field above the limit of 19. Each length is valid, so the number of fields is the sole
  // reason for the refusal.
  for (int i = 1; i <= 20; ++i) twenty.push_back({L"F" + std::to_wstring(i), L"1"});
  struct Case {
    const char* what;
    std::vector<LayoutRow> rows;
    const wchar_t* refusal;
  };
  // Row numbers are those of the grid, empty rows included: "Menge" behind an empty row is row 2.
  // A blank behind the length is refused, although blanks in front are accepted, as the "  5" in
  // the first test shows. A row without a name is told by its number alone.
  const Case cases[] = {
      {"an empty grid",
       {{L"", L""}},
       L"Es ist kein Feld definiert. Tragen Sie für jedes Feld einen Namen und eine Länge ein."},
      {"not a number",
       {{L"", L""}, {L"Menge", L"8x"}},
       L"Zeile 2 („Menge“): Die Feldlänge „8x“ ist keine ganze Zahl (nur Ziffern, ohne Leerzeichen "
       L"dahinter)."},
      {"a trailing blank",
       {{L"Artikel", L"8 "}},
       L"Zeile 1 („Artikel“): Die Feldlänge „8 “ ist keine ganze Zahl (nur Ziffern, ohne Leerzeichen "
       L"dahinter)."},
      {"no length",
       {{L"Artikel", L"8"}, {L"Menge", L"5"}, {L"Lager", L""}},
       L"Zeile 3 („Lager“): Die Feldlänge fehlt."},
      {"no name, no valid length",
       {{L"", L"x"}},
       L"Zeile 1: Die Feldlänge „x“ ist keine ganze Zahl (nur Ziffern, ohne Leerzeichen dahinter)."},
      {"a name holding '=' is stored as a cut one",
       {{L"Preis=EUR", L"8"}},
       L"Zeile 1 („Preis“): Die Feldlänge „EUR=8“ ist keine ganze Zahl (nur Ziffern, ohne Leerzeichen "
       L"dahinter)."},
      {"twenty fields", twenty,
       L"Zu viele Felder - höchstens 19. Zeile 20 („F20“) und die folgenden haben keinen Platz."},
  };
  for (const auto& c : cases) {
    const CsvPreview preview = MakeCsvPreview("H\r\n4711AB  3    L1  \r\n", true, c.rows, {});
    EXPECT_EQ(preview.refusal, c.refusal) << c.what;
    // The conversion must refuse the same rows; a layout refused on one side only would make the
    // preview misleading.
    EXPECT_EQ(WrittenCsv("H\r\n", c.rows, {}), "(refused)") << c.what;
    EXPECT_TRUE(preview.csv.empty() && preview.records.empty() && preview.fields.empty()) << c.what;
  }
}

TEST(CsvPreview, HintsAtValuesCutAtTheirFirstBlank) {
  const std::vector<LayoutRow> rows = {{L"Artikel", L"6"}, {L"Text", L"20"}};
  const std::string bytes =
      "H\r\n4711  Kugelschreiber blau \r\n4712  Bleistift           \r\n47 13 rot gr\xfcn blau\r\n";
  const CsvPreview preview = MakeCsvPreview(bytes, true, rows, {});
  ASSERT_EQ(preview.cut_values.size(), 3u);
  EXPECT_EQ(preview.cut_values[0].line, 2u);
  // The text is the field without its padding, so it shows what is lost and not the blanks that
  // fill the field.
  EXPECT_EQ(preview.cut_values[0].text, "Kugelschreiber blau");
  EXPECT_EQ(preview.cut_values[0].value, "Kugelschreiber");
  EXPECT_EQ(preview.cut_values[1].line, 4u);
  // The field is an index from 0, unlike the line, which counts from 1.
  EXPECT_EQ(preview.cut_values[1].field, 0u);
  ASSERT_EQ(preview.hints.size(), 1u);
  EXPECT_EQ(preview.hints[0],
            L"3 Werte werden am ersten Leerzeichen abgeschnitten, der Text dahinter fehlt in der CSV-Datei "
            L"(Zeilen 2, 4):"
            L" Zeile 2, „Text“: „Kugelschreiber blau“ wird zu „Kugelschreiber“."
            L" Zeile 4, „Artikel“: „47 13“ wird zu „47“. Zeile 4, „Text“: „rot grün blau“ wird zu „rot“.");
}

// Excel reads values of digits as numbers: leading zeros go, and digits past
// the fifteenth become zeros. Letters keep a value text.
TEST(CsvPreview, HintsAtColumnsExcelWouldSpoil) {
  const std::vector<LayoutRow> rows = {{L"Artikel", L"6"}, {L"EAN", L"18"}, {L"Menge", L"3"}};
  const std::string bytes =
      "H\r\n"
      "4711  4006381333931     0  \r\n"
      "0A15  123456789012345   12 \r\n"
      "0815  1234567890123456  7  \r\n"
      "0816  012345678901      1  \r\n";
  const CsvPreview preview = MakeCsvPreview(bytes, true, rows, {L";", true, false});
  EXPECT_EQ(preview.hints,
            (std::vector<std::wstring>{
                L"Spalte „Artikel“: Excel entfernt beim Öffnen der CSV-Datei die führenden Nullen "
                L"(Zeile 4: „0815“).",
                L"Spalte „EAN“: Excel entfernt beim Öffnen der CSV-Datei die führenden Nullen "
                L"(Zeile 5: „012345678901“).",
                L"Spalte „EAN“: Excel zeigt beim Öffnen der CSV-Datei Zahlen mit 12 bis 15 Stellen als "
                L"„4,00638E+12“, und eine aus Excel gespeicherte CSV-Datei behält diesen Text (Zeile 2: "
                L"„4006381333931“).",
                L"Spalte „EAN“: Excel behält beim Öffnen der CSV-Datei nur 15 Stellen einer Zahl, der "
                L"Rest wird zu Nullen (Zeile 4: „1234567890123456“).",
            }));
}

TEST(CsvPreview, HintsAtDuplicateAndMissingNames) {
  const std::vector<LayoutRow> rows = {{L"Artikel", L"4"}, {L"", L"2"}, {L"Artikel", L"3"}};
  // Without a header line the missing name in row 2 does no harm and is not mentioned; the
  // duplicate is reported either way.
  const CsvPreview plain = MakeCsvPreview("H\r\n", true, rows, {L";", false, false});
  EXPECT_EQ(plain.hints,
            (std::vector<std::wstring>{L"Der Name „Artikel“ steht mehrfach (Zeilen 1, 3); jedes Feld "
                                       L"braucht einen eigenen Namen."}));
  const CsvPreview header = MakeCsvPreview("H\r\n", true, rows, {L";", false, true});
  ASSERT_EQ(header.hints.size(), 2u);
  EXPECT_EQ(header.hints[1], L"Zeile 2 hat keinen Namen: die Kopfzeile bleibt dort leer.");
}

// Excel's standard column shows six digits of a number of 12 to 15.
TEST(CsvPreview, ExcelScientificRoundsToSixDigits) {
  struct Case {
    const char* digits;
    const char* shown;
  };
  // The exponent is the number of digits less one. Trailing zeros go, as in "1,2E+14", and a half
  // rounds up: 1.000049 becomes "1,00005". For 999999500000 the rounding carries through all six
  // digits, 9.999995 becomes 10, and the exponent rises from 11 to 12.
  const Case cases[] = {
      {"4006381333931", "4,00638E+12"},   {"123456789012", "1,23457E+11"},    {"400638499999", "4,00638E+11"},
      {"999999500000", "1E+12"},          {"100000000000", "1E+11"},          {"120000000000000", "1,2E+14"},
      {"999999499999999", "9,99999E+14"}, {"100004900000000", "1,00005E+14"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExcelScientific(c.digits), c.shown) << c.digits;
}

// A value of digits past a leading zero counts by its digits without the
// zeros, as Excel reads it; the column's first example is named.
TEST(CsvPreview, TheScientificHintCountsTheDigitsAsExcelReadsThem) {
  const std::vector<LayoutRow> rows = {{L"EAN", L"16"}};
  // The first value has 14 digits but 11 without its zeros, too few for the scientific form. The
  // second has 16 but 12 without them, so it gets that hint and not the one about digits past the
  // fifteenth.
  const CsvPreview preview = MakeCsvPreview("H\r\n00012345678901  \r\n0000123456789012\r\n", true, rows, {});
  EXPECT_EQ(preview.hints,
            (std::vector<std::wstring>{
                L"Spalte „EAN“: Excel entfernt beim Öffnen der CSV-Datei die führenden Nullen "
                L"(Zeile 2: „00012345678901“).",
                L"Spalte „EAN“: Excel zeigt beim Öffnen der CSV-Datei Zahlen mit 12 bis 15 Stellen als "
                L"„1,23457E+11“, und eine aus Excel gespeicherte CSV-Datei behält diesen Text (Zeile 3: "
                L"„0000123456789012“).",
            }));
}

// Leerzeichen 1: the table's values are the trimmed ones, as the CSV's, and
// nothing is cut, so no hint says so.
TEST(CsvPreview, ValuesFollowTheBlankRule) {
  const std::vector<LayoutRow> rows = {{L"Menge", L"6"}, {L"Text", L"20"}, {L"Lager", L"4"}};
  const std::string bytes =
      "KOPF\r\n"
      "    12Heft                L1  \r\n"    // right-aligned
      "3     Kugelschreiber blau L1  \r\n"    // inner blanks
      "                              \r\n"    // all blanks
      "123456ABCDEFGHIJKLMNOPQRSTL123\r\n"    // no blanks
      "  7      rot  gr\xfcn         L2\r\n"  // blanks in front
      "\r\n"                                  // empty
      "    12  Heft blau   \r\n";             // ends inside a field
  using Values = std::vector<std::string>;
  // Under this rule a blank in front leaves an empty value: "    12" becomes "" and not "12". The
  // fifth record is empty throughout for that reason, as each of its fields begins with a blank.
  const std::vector<Values> cut = {{"", "Heft", "L1"}, {"3", "Kugelschreiber", "L1"},
                                   {"", "", ""},       {"123456", "ABCDEFGHIJKLMNOPQRST", "L123"},
                                   {"", "", ""},       {"", "", ""},
                                   {"", "", ""}};
  // Only the ends are trimmed, so the two blanks inside "rot  grün" stay. The last record ends
  // inside its second field, and the missing third field is an empty value.
  const std::vector<Values> trimmed = {{"12", "Heft", "L1"},
                                       {"3", "Kugelschreiber blau", "L1"},
                                       {"", "", ""},
                                       {"123456", "ABCDEFGHIJKLMNOPQRST", "L123"},
                                       {"7", "rot  gr\xfcn", "L2"},
                                       {"", "", ""},
                                       {"12", "Heft blau", ""}};
  for (const BlankRule rule : {BlankRule::kCutAtFirstBlank, BlankRule::kTrimEnds}) {
    SCOPED_TRACE(static_cast<int>(rule));
    const CsvFormat format = Format(L";", false, false, rule);
    const CsvPreview preview = MakeCsvPreview(bytes, true, rows, format);
    std::vector<Values> values;
    for (const auto& record : preview.records) values.push_back(record.values);
    EXPECT_EQ(values, rule == BlankRule::kTrimEnds ? trimmed : cut);
    EXPECT_EQ(preview.csv, WrittenCsv(bytes, rows, format));
    // The values are the same kind of check as the CSV, but the list of cut values must also
    // follow the rule: the inner blanks of "Kugelschreiber blau" cost text under one rule and
    // nothing under the other.
    EXPECT_EQ(preview.cut_values.empty(), rule == BlankRule::kTrimEnds);
    // Searches for the word instead of counting hints, so hints of other kinds do not disturb the
    // check.
    const bool cut_hint = std::any_of(preview.hints.begin(), preview.hints.end(), [](const std::wstring& h) {
      return h.find(L"abgeschnitten") != std::wstring::npos;
    });
    EXPECT_EQ(cut_hint, rule == BlankRule::kCutAtFirstBlank);
  }
}

// UTF-8 with BOM: the preview's bytes are those written, the mark first; the
// view shows them decoded, which is the text the unchanged CSV shows.
TEST(CsvPreview, Utf8IsShownDecodedWithTheMarkNoted) {
  const std::vector<LayoutRow> rows = {{L"Name", L"8"}, {L"Ort", L"4"}};
  // The literal is split behind \xe4 because a hex escape takes in every hex digit that follows,
  // and the "f" of "fer" is one.
  const std::string bytes =
      "Kopf\r\nM\xfcller  K\xf6ln\r\nSch\xe4"
      "fer Graz\r\n";
  const CsvFormat utf8 = Format(L";", true, true, BlankRule::kCutAtFirstBlank, Charset::kUtf8Bom);
  const CsvPreview preview = MakeCsvPreview(bytes, true, rows, utf8);
  EXPECT_EQ(preview.csv, WrittenCsv(bytes, rows, utf8));
  EXPECT_TRUE(preview.csv.starts_with(kMark));
  const CsvPreview unchanged = MakeCsvPreview(bytes, true, rows, {L";", true, true});
  // The bytes differ, as "ü" is one byte in ANSI and two in UTF-8, yet the decoded texts are
  // equal. The mark is left out of the text and named in the label instead.
  EXPECT_EQ(preview.output_text, FromAnsi(unchanged.csv));
  EXPECT_EQ(preview.output_text, L"\"Name\";\"Ort\"\r\n\"Müller\";\"Köln\"\r\n\"Schäfer\";\"Graz\"\r\n");
  EXPECT_EQ(preview.output_label, L"CSV in UTF-8 mit BOM, wie sie geschrieben wird:");
  EXPECT_EQ(unchanged.output_label, L"CSV, wie sie geschrieben wird:");
  EXPECT_EQ(unchanged.output_text, FromAnsi(unchanged.csv));
}

// The workbook: the rows as Excel shows them, every cell text, no quotes or
// separators; its hints say what the workbook keeps.
TEST(CsvPreview, TheWorkbookIsShownAsExcelShowsIt) {
  const std::vector<LayoutRow> rows = {{L"EAN", L"16"}, {L"Artikel", L"20"}, {L"Menge", L"4"}};
  const std::string bytes =
      "Inventur\r\n"
      "0012345678901   Kugelschreiber blau 0005\r\n"
      "4006381333931   Heft                12  \r\n"
      "1234567890123456Gr\xfc\xdf"
      "e\r\n";
  // The format still asks for quotes and a separator; for a workbook only its header setting shows
  // in the sheet.
  const CsvPreview preview =
      MakeCsvPreview(bytes, true, rows, Format(L";", true, true), OutputFormat::kWorkbook);
  using Row = std::vector<std::string>;
  EXPECT_EQ(preview.sheet, (std::vector<Row>{{"EAN", "Artikel", "Menge"},
                                             {"0012345678901", "Kugelschreiber", "0005"},
                                             {"4006381333931", "Heft", "12"},
                                             {"1234567890123456",
                                              "Gr\xfc\xdf"
                                              "e",
                                              ""}}));
  EXPECT_TRUE(preview.csv.empty());
  EXPECT_EQ(preview.output_label, L"Arbeitsmappe, wie Excel sie zeigt (jede Zelle als Text):");
  // Columns are padded to their widest cell, 16 characters for "EAN" and 14 for "Artikel". The
  // last column gets no padding, so the empty cell in the last row leaves just the bar and one
  // blank.
  EXPECT_EQ(preview.output_text,
            L"EAN              | Artikel        | Menge\r\n"
            L"0012345678901    | Kugelschreiber | 0005\r\n"
            L"4006381333931    | Heft           | 12\r\n"
            L"1234567890123456 | Grüße          | \r\n");
  EXPECT_EQ(
      preview.hints,
      (std::vector<std::wstring>{
          L"1 Wert wird am ersten Leerzeichen abgeschnitten, der Text dahinter fehlt in der Arbeitsmappe "
          L"(Zeilen 2): Zeile 2, „Artikel“: „Kugelschreiber blau“ wird zu „Kugelschreiber“.",
          L"Spalte „EAN“: Die Arbeitsmappe behält die führenden Nullen, jede Zelle ist Text (Zeile 2: "
          L"„0012345678901“).",
          L"Spalte „EAN“: Die Arbeitsmappe behält alle Stellen der Zahlen, jede Zelle ist Text (Zeile 3: "
          L"„4006381333931“).",
          L"Spalte „Menge“: Die Arbeitsmappe behält die führenden Nullen, jede Zelle ist Text (Zeile 2: "
          L"„0005“).",
      }));
  // Without the header the rows start with the first record.
  const CsvPreview plain = MakeCsvPreview(bytes, true, rows, {}, OutputFormat::kWorkbook);
  // Asserted first, since front() on an empty vector is undefined.
  ASSERT_FALSE(plain.sheet.empty());
  EXPECT_EQ(plain.sheet.front().front(), "0012345678901");
}

}  // namespace
}  // namespace tandor
