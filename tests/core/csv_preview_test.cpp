/*
 * Checks the CSV preview of a text file with fixed-width fields against the conversion that writes
 * the real CSV. MakeCsvPreview gets the bytes, a flag for whether the whole file was read, the
 * grid rows and a format. WrittenCsv sends the same input through WriteCsvFile in a scratch
 * folder, and both texts must be equal. The other tests pin what surrounds the CSV: line numbers,
 * ruler, summary, refusals and hints, mostly down to the exact German wording.
 */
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

// Lengths 8, 5 and 4 give records of 17 characters with fields starting at columns 1, 9 and 14;
// many expected values below rest on these numbers.
const std::vector<LayoutRow> kRows = {{L"Artikel", L"8"}, {L"Menge", L"5"}, {L"Lager", L"4"}};

// What the transfer writes from the same bytes once the grid's rows are saved
// and loaded again.
std::string WrittenCsv(std::string_view bytes, const std::vector<LayoutRow>& grid_rows,
                       const CsvFormat& format) {
  ScratchDir dir;
  WriteBytes("2018012901140509.txt", bytes);
  const auto rows = ParseLayoutText(FormatLayoutText(grid_rows));
  if (WriteCsvFile("2018012901140509.txt", "out.csv", rows, format) != CsvResult::kWritten)
    return "(refused)";
  return ReadBytes("out.csv");
}

// The first n lines of a CSV text.
std::string FirstLines(const std::string& csv, std::size_t n) {
  // end stands just past the last CR LF found, so the breaks belong to the result. With fewer than
  // n breaks the whole text comes back.
  std::size_t end = 0;
  for (std::size_t i = 0; i < n && end != std::string::npos; ++i) {
    end = csv.find("\r\n", end);
    if (end != std::string::npos) end += 2;
  }
  return end == std::string::npos ? csv : csv.substr(0, end);
}

// Each line fills kRows exactly: "A1000" plus three blanks is 8, "7" plus four blanks 5, "L1" plus
// two blanks 4. Counting from 1000 keeps the number four digits wide for up to 9000 records.
std::string Records(std::size_t n) {
  std::string text;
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
  // The zero-byte case needs the s suffix, since a plain literal would end at the first zero when
  // it becomes a std::string. The blank behind \0 matters too: directly followed by 15 it would be
  // \015, a carriage return.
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
  const CsvFormat formats[] = {{L";", false, false}, {L";", true, false}, {L";", false, true},
                               {L"; ", true, true},  {L"", false, false}, {L"\t", false, true}};
  for (const auto& in : inputs) {
    for (const auto& format : formats) {
      const CsvPreview preview = MakeCsvPreview(in.bytes, true, in.rows, format);
      const std::string what = std::string(in.what) + ", separator '" + ToAnsi(format.separator) +
                               "' quotes " + std::to_string(format.quotes) + " header " +
                               std::to_string(format.header);
      ASSERT_TRUE(preview.refusal.empty()) << what;
      EXPECT_EQ(preview.csv, WrittenCsv(in.bytes, in.rows, format)) << what;
      // Quoting changes the text of a value in the CSV, so the plain values joined below can only
      // match the unquoted formats.
      if (format.quotes) continue;
      // The table holds what the CSV lines hold.
      std::string joined;
      for (const auto& record : preview.records) {
        for (std::size_t i = 0; i < record.values.size(); ++i) {
          joined += (i ? ToAnsi(format.separator) : "") + record.values[i];
        }
        joined += "\r\n";
      }
      EXPECT_EQ(preview.csv.substr(format.header ? preview.csv.find("\r\n") + 2 : 0), joined) << what;
    }
  }
}

// Beyond 200 records the CSV ends with the records shown; a read that ends
// inside a line leaves that line out, while the count covers every whole one.
TEST(CsvPreview, ShowsTheFirst200RecordsOfWhatWasRead) {
  const std::string bytes = "KOPF\r\n" + Records(250);
  const CsvFormat format{L";", false, true};
  const CsvPreview all = MakeCsvPreview(bytes, true, kRows, format);
  EXPECT_EQ(all.records.size(), kPreviewRecords);
  EXPECT_EQ(all.record_count, 250u);
  EXPECT_EQ(all.records.back().line, 201u);
  EXPECT_EQ(all.csv, FirstLines(WrittenCsv(bytes, kRows, format), 1 + kPreviewRecords));

  struct Case {
    std::string bytes;
    std::uint64_t records;
    std::string csv;
  };
  // "1234567810" cuts into 12345678, 10 and an empty Lager. Without a break it may be only part of
  // a line and is left out; a lone CR already completes it, so the count rises from 1 to 2.
  // "INVENT" lies within the first line, which is no record.
  const Case cut[] = {
      {"H\r\n4711AB  3\r\n1234567810", 1, "4711AB;3;\r\n"},
      {"H\r\n4711AB  3\r\n1234567810\r", 2, "4711AB;3;\r\n12345678;10;\r\n"},
      {"H\r\n4711AB  3\r\n", 1, "4711AB;3;\r\n"},
      {"INVENT", 0, ""},
  };
  for (const auto& c : cut) {
    const CsvPreview preview = MakeCsvPreview(c.bytes, false, kRows, {});
    EXPECT_EQ(preview.record_count, c.records) << c.bytes;
    EXPECT_EQ(preview.records.size(), c.records) << c.bytes;
    EXPECT_EQ(preview.csv, c.csv) << c.bytes;
    EXPECT_FALSE(preview.read_all);
    EXPECT_NE(preview.summary.find(L"Im ersten MiB"), std::wstring::npos);
  }
}

// Starts are columns counted from 1. A ruler field is a bar, its name cut to fit, then dashes up
// to its length. In the last check ab takes columns 1 to 4, x with length 0 leaves the next start
// at 5, c with -2 moves it back to 3, and d overwrites columns 3 to 6: "|a|d--".
TEST(CsvPreview, ShowsTheSkippedFirstLineFieldsAndRuler) {
  const CsvPreview preview = MakeCsvPreview("INVENTUR 2018\r\n4711AB  3    L1  \r\n", true, kRows, {});
  ASSERT_TRUE(preview.first_line);
  EXPECT_EQ(*preview.first_line, "INVENTUR 2018");
  ASSERT_EQ(preview.fields.size(), 3u);
  EXPECT_EQ(preview.fields[1].name, "Menge");
  EXPECT_EQ(preview.fields[1].start, 9);
  EXPECT_EQ(preview.fields[2].start, 14);
  EXPECT_EQ(preview.ruler, "|Artikel|Meng|Lag");
  EXPECT_EQ(preview.records.at(0).raw, "4711AB  3    L1  ");
  EXPECT_FALSE(MakeCsvPreview("", true, kRows, {}).first_line);
  // Zero, negative and overlapping fields: the ruler marks where each starts.
  EXPECT_EQ(
      MakeCsvPreview("H\r\n", true, {{L"ab", L"4"}, {L"x", L"0"}, {L"c", L"-2"}, {L"d", L"4"}}, {}).ruler,
      "|a|d--");
}

// Records shorter or longer than the fields, and empty lines, are marked
// and listed by their line in the file.
TEST(CsvPreview, MarksRecordsWhoseLengthDiffers) {
  // By line in the file: 2 and 6 have 17 characters, 3 has 14, 4 is longer and 5 is empty. The
  // empty line counts as a record too, which makes five.
  const std::string bytes =
      "INVENTUR\r\n4711AB  3    L1  \r\n1234567810   X\r\n4711AB  3    L1  zu lang\r\n\r\n4711AB  3    L2  "
      "\r\n";
  const CsvPreview preview = MakeCsvPreview(bytes, true, kRows, {});
  EXPECT_EQ(preview.record_length, 17);
  EXPECT_EQ(preview.record_count, 5u);
  EXPECT_EQ(preview.differing_count, 3u);
  EXPECT_EQ(preview.differing_lines, (std::vector<std::uint64_t>{3, 4, 5}));
  std::vector<bool> marked;
  for (const auto& r : preview.records) marked.push_back(r.length_differs);
  EXPECT_EQ(marked, (std::vector<bool>{false, true, true, true, false}));
  EXPECT_EQ(preview.summary,
            L"5 Datensätze, Satzlänge laut Feldern 17 Zeichen, 3 Datensätze haben eine andere Länge (Zeilen "
            L"3, 4, 5).");

  const CsvPreview even = MakeCsvPreview("H\r\n4711AB  3    L1  \r\n", true, kRows, {});
  EXPECT_EQ(even.summary,
            L"1 Datensatz, Satzlänge laut Feldern 17 Zeichen, alle Datensätze haben diese Länge.");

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
  for (int i = 1; i <= 20; ++i) twenty.push_back({L"F" + std::to_wstring(i), L"1"});
  struct Case {
    const char* what;
    std::vector<LayoutRow> rows;
    const wchar_t* refusal;
  };
  // Empty rows count, so Menge is row 2 behind an empty row 1. A blank behind a length is refused,
  // though blanks in front are accepted. A row is stored as name=length and split at the first
  // '=', so Preis=EUR with 8 comes back as Preis with EUR=8.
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
    // The same rows go through the real conversion, which ties each refusal to one that also
    // happens when writing.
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
  EXPECT_EQ(preview.cut_values[0].text, "Kugelschreiber blau");
  EXPECT_EQ(preview.cut_values[0].value, "Kugelschreiber");
  EXPECT_EQ(preview.cut_values[1].line, 4u);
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
  // Quotes are switched on here and the hints still come: they do not depend on unquoted output.
  const CsvPreview preview = MakeCsvPreview(bytes, true, rows, {L";", true, false});
  EXPECT_EQ(preview.hints,
            (std::vector<std::wstring>{
                L"Spalte „Artikel“: Excel entfernt beim Öffnen der CSV-Datei die führenden Nullen "
                L"(Zeile 4: „0815“).",
                L"Spalte „EAN“: Excel entfernt beim Öffnen der CSV-Datei die führenden Nullen "
                L"(Zeile 5: „012345678901“).",
                L"Spalte „EAN“: Excel behält beim Öffnen der CSV-Datei nur 15 Stellen einer Zahl, der "
                L"Rest wird zu Nullen (Zeile 4: „1234567890123456“).",
            }));
}

// Row numbers include the unnamed row 2. A missing name matters only where names are written, so
// its hint needs the header; the duplicate is reported with or without it.
TEST(CsvPreview, HintsAtDuplicateAndMissingNames) {
  const std::vector<LayoutRow> rows = {{L"Artikel", L"4"}, {L"", L"2"}, {L"Artikel", L"3"}};
  const CsvPreview plain = MakeCsvPreview("H\r\n", true, rows, {L";", false, false});
  EXPECT_EQ(plain.hints,
            (std::vector<std::wstring>{L"Der Name „Artikel“ steht mehrfach (Zeilen 1, 3); jedes Feld "
                                       L"braucht einen eigenen Namen."}));
  const CsvPreview header = MakeCsvPreview("H\r\n", true, rows, {L";", false, true});
  ASSERT_EQ(header.hints.size(), 2u);
  EXPECT_EQ(header.hints[1], L"Zeile 2 hat keinen Namen: die Kopfzeile bleibt dort leer.");
}

}  // namespace
}  // namespace tandor
