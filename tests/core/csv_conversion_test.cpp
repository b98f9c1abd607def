/*
 * Checks the conversion of fixed-width text records into CSV, from single functions up to the
 * written file. The helper Convert pushes each text through ConvertText with several block sizes
 * and through ConvertChunks with several read sizes, demands identical bytes from all of them, and
 * hands one result back for comparison with a literal. CsvFileName is checked on plain strings,
 * while WriteCsvFile and ConvertToCsv run in a fresh ScratchDir on a relative input name and are
 * judged by return value, file contents, directory listing and recorded messages. The tests share
 * only constants, so they can run in any order.
 */
#include "csv_conversion.h"
#include "csv_step.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ansi.h"
#include "scratch_dir.h"
#include "recording_activity_log.h"
#include "recording_messages.h"

namespace tandor {
namespace {

using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

// The widths add up to 17 characters: Artikel covers positions 0 to 7, Menge 8 to 12 and Lager 13
// to 16. Many expected strings and record lengths below are worked out from these numbers, so
// changing a width changes them too.
const std::vector<LayoutRow> kExampleRows = {{L"Artikel", L"8"}, {L"Menge", L"5"}, {L"Lager", L"4"}};
// The first line is skipped by the conversion and never becomes a record. The first record fills
// all 17 positions; the second has 14 characters and ends inside Lager, so both a whole and a
// short record are covered.
constexpr std::string_view kExampleInput = "INVENTUR\r\n4711AB  3    L1  \r\n1234567810   X\r\n";
constexpr char kStampName[] = "2018012901140509.txt";

FieldLayout Layout(const std::vector<LayoutRow>& rows) {
  auto layout = ReadFieldLayout(rows);
  // Throwing ends the test at once when its own rows are wrong, and keeps the dereference below
  // from touching an empty optional.
  if (!layout) throw std::invalid_argument("test layout refused");
  return *layout;
}

// A reader of text in pieces of at most `most` bytes.
LineBlocks::Read ReadFrom(std::string_view text, std::size_t most = SIZE_MAX) {
  // The closure carries its own read position, so consecutive calls continue where the last one
  // stopped. It holds only a view of the text, whose characters must outlive the reader.
  return [text, most, pos = std::size_t{0}](char* buffer,
                                            std::size_t size) mutable -> std::optional<std::size_t> {
    // Ten bytes with `most` 3 and a large buffer come out as 3, 3, 3 and 1, and after that as 0.
    // Zero marks the end of the text; this reader never reports a failure, which would be an empty
    // optional.
    const std::size_t n = std::min({size, most, text.size() - pos});
    std::copy_n(text.data() + pos, n, buffer);
    pos += n;
    return n;
  };
}

// Every block but the last must be full; the bytes must depend neither on
// the block size nor on the size of the chunks the text is read in.
std::string Convert(std::string_view text_to_copy, const FieldLayout& layout, const CsvFormat& format) {
  // An exact heap block, so the sanitizer sees any load past the text's end.
  const auto exact = std::make_unique<char[]>(text_to_copy.size());
  // The view below is taken from this copy rather than from the argument, because a string literal
  // has a terminating zero behind it that would hide a read one byte too far.
  std::copy(text_to_copy.begin(), text_to_copy.end(), exact.get());
  const std::string_view text(exact.get(), text_to_copy.size());
  std::string reference;
  // kCsvBlockSize has to stay first: its pass fills `reference`, which the later passes and the
  // chunk loop are compared with.
  for (std::size_t block : {kCsvBlockSize, std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
    std::vector<std::string> blocks;
    const bool ok = ConvertText(text, layout, format, block, [&](std::string_view b) {
      blocks.emplace_back(b);
      return true;
    });
    EXPECT_TRUE(ok);
    std::string joined;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      // With a block size of 3, eleven bytes of output must arrive as 3, 3, 3 and 2; only the last
      // block may be short.
      if (i + 1 < blocks.size()) {
        EXPECT_EQ(blocks[i].size(), block);
      }
      // An empty block is never handed over, not even at the end. When the whole output is empty
      // there is no call at all and `blocks` stays empty.
      EXPECT_FALSE(blocks[i].empty());
      joined += blocks[i];
    }
    if (block == kCsvBlockSize) {
      reference = joined;
    } else {
      EXPECT_EQ(joined, reference) << "block size " << block;
    }
  }
  // The reader gives at most 3 bytes a call, so with the larger chunk sizes it returns less than
  // was asked for. A short read must therefore not be mistaken for the end of the text.
  for (std::size_t chunk :
       {kReadChunkSize, std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{64}}) {
    std::string joined;
    EXPECT_TRUE(
        ConvertChunks(ReadFrom(text, 3), chunk, layout, format, kCsvBlockSize, [&](std::string_view b) {
          joined += b;
          return true;
        }));
    EXPECT_EQ(joined, reference) << "chunk size " << chunk;
  }
  // The callers compare this one string with their literal; the agreement of the other block and
  // chunk sizes has already been checked above.
  return reference;
}

// A naming of the window's four fields only.
CsvNaming N(int date_format, const wchar_t* suffix, const wchar_t* extension, const wchar_t* file_name) {
  // `workbook` and `folder` keep their defaults here; the tests that need them set them on a copy.
  CsvNaming naming;
  naming.date_format = date_format;
  naming.suffix = suffix;
  naming.extension = extension;
  naming.file_name = file_name;
  return naming;
}

// With date_format 0 the name is folder, suffix, stem and extension in a row; each other value
// tried (1, -1 and 7) gives the folder and the fixed file_name.
TEST(CsvFileName, FolderUpToTheLastBackslashAndStemUpToTheFirstDotAfterIt) {
  struct Case {
    const char* local;
    CsvNaming naming;
    const char* csv;
  };
  const CsvNaming inv = N(0, L"INV_", L".csv", L"bestand.csv");
  // In "D:\Sich.1\a.b.c" the dot in the folder does not count, and the stem ends at the first dot
  // behind the last backslash, giving "a". In "D:\Alt.Sich2018012901140509.txt" the same rule
  // leaves "Alt". The extension is appended without adding a dot, so "csv" ends up directly behind
  // the stem.
  const Case cases[] = {
      {"D:\\Sicherung\\2018012901140509.txt", inv, "D:\\Sicherung\\INV_2018012901140509.csv"},
      {"D:\\Sicherung\\2018012901140509.txt", N(1, L"INV_", L".csv", L"bestand.csv"),
       "D:\\Sicherung\\bestand.csv"},
      {"D:\\Sicherung\\2018012901140509.txt", N(0, L"", L"csv", L""), "D:\\Sicherung\\2018012901140509csv"},
      {"D:\\Alt.Sich2018012901140509.txt", inv, "D:\\INV_Alt.csv"},
      {"D:\\Sich.1\\a.b.c", inv, "D:\\Sich.1\\INV_a.csv"},
      {"2018012901140509.txt", inv, "INV_2018012901140509.csv"},
      {"2018012901140509.txt", N(1, L"", L"", L"fest.csv"), "fest.csv"},
      {"D:\\x\\noext", inv, "D:\\x\\INV_noext.csv"},
      {"D:\\x\\.txt", inv, "D:\\x\\INV_.csv"},
      {"D:\\x\\", inv, "D:\\x\\INV_.csv"},
      {"D:\\x\\s.txt", N(-1, L"", L"", L"neg.csv"), "D:\\x\\neg.csv"},
      {"D:\\x\\s.txt", N(7, L"", L"", L""), "D:\\x\\"},
      {"D:\\x\\s.txt", N(0, L"\u00c4 ", L" .\u00fc", L""), "D:\\x\\\xc4 s .\xfc"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvFileName(c.local, c.naming), c.csv) << "local: " << c.local;
}

// ".xlsx" in place of Dateiendung, or of the fixed name's ending; the folder
// of CSV_Ordner 1 as typed.
TEST(CsvFileName, WorkbookEndingAndTheOutputFolder) {
  struct Case {
    CsvNaming naming;
    const char* csv;
  };
  const char* const local = "D:\\Sicherung\\2018012901140509.txt";
  // Both helpers take the naming by value and return the changed copy, so they can be nested to
  // combine a workbook ending with an output folder.
  const auto workbook = [](CsvNaming n) {
    n.workbook = true;
    return n;
  };
  const auto in = [](CsvNaming n, const wchar_t* folder) {
    n.folder = folder;
    return n;
  };
  // A fixed name loses only what follows its last dot: "bestand.2027.csv" becomes
  // "bestand.2027.xlsx". A dot in front of a backslash is no ending, so "ab.c\bestand" gets
  // ".xlsx" appended. No backslash is added to the folder, which is why "E:\Imp" and "bestand.csv"
  // run together.
  const Case cases[] = {
      {workbook(N(0, L"INV_", L".csv", L"")), "D:\\Sicherung\\INV_2018012901140509.xlsx"},
      {workbook(N(0, L"", L"", L"")), "D:\\Sicherung\\2018012901140509.xlsx"},
      {workbook(N(1, L"", L"", L"bestand.csv")), "D:\\Sicherung\\bestand.xlsx"},
      {workbook(N(1, L"", L"", L"bestand.2027.csv")), "D:\\Sicherung\\bestand.2027.xlsx"},
      {workbook(N(1, L"", L"", L"bestand")), "D:\\Sicherung\\bestand.xlsx"},
      {workbook(N(1, L"", L"", L"ab.c\\bestand")), "D:\\Sicherung\\ab.c\\bestand.xlsx"},
      {in(N(0, L"INV_", L".csv", L""), L"E:\\Import\\"), "E:\\Import\\INV_2018012901140509.csv"},
      {in(N(1, L"", L"", L"bestand.csv"), L"E:\\Import\\"), "E:\\Import\\bestand.csv"},
      {in(N(1, L"", L"", L"bestand.csv"), L"E:\\Imp"), "E:\\Impbestand.csv"},
      {in(workbook(N(1, L"", L"", L"bestand.csv")), L"E:\\Import\\"), "E:\\Import\\bestand.xlsx"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvFileName(local, c.naming), c.csv) << c.csv;
}

TEST(ConvertToCsv, WorkedExampleInAllFourFormats) {
  struct Case {
    bool header;
    bool quotes;
    std::string csv;
  };
  // The first record is cut into "4711AB  ", "3    " and "L1  ", and each value stops at its first
  // blank. Quotes apply to the header's names as well as to the values.
  const Case cases[] = {
      {false, false, "4711AB;3;L1\r\n12345678;10;X\r\n"},
      {false, true, "\"4711AB\";\"3\";\"L1\"\r\n\"12345678\";\"10\";\"X\"\r\n"},
      {true, false, "Artikel;Menge;Lager\r\n4711AB;3;L1\r\n12345678;10;X\r\n"},
      {true, true,
       "\"Artikel\";\"Menge\";\"Lager\"\r\n\"4711AB\";\"3\";\"L1\"\r\n\"12345678\";\"10\";\"X\"\r\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteBytes(kStampName, kExampleInput);
    test::RecordingMessages sink;
    // A new directory for each format means that the CSV file read below can only come from this
    // pass.
    const CsvOptions options{kExampleRows, {L";", c.quotes, c.header}, N(0, L"INV_", L".csv", L"")};
    EXPECT_TRUE(ConvertToCsv(kStampName, options, sink));
    EXPECT_EQ(ReadBytes("INV_2018012901140509.csv"), c.csv)
        << "header " << c.header << " quotes " << c.quotes;
    EXPECT_EQ(ReadBytes(kStampName), kExampleInput) << "the backup copy stays as it was";
    EXPECT_TRUE(sink.shown.empty());
  }
}

TEST(ConvertText, CutsRecordsIntoFieldValues) {
  struct Case {
    const char* what;
    std::string_view text;
    std::string csv;
  };
  // CR LF is one line break, but a lone CR and a lone LF are one each, so "H\n\r4711" holds an
  // empty record between its two breaks. An empty record still gives all its separators. In "AB CD
  // 12 34L 1 " the fields are "AB CD   ", "12 34" and "L 1 ", which leaves AB, 12 and L. The
  // zero-byte case passes a length because a view built from the bare literal would already stop
  // at the zero.
  const Case cases[] = {
      {"record shorter than the layout", "H\r\n4711\r\n", "4711;;\r\n"},
      {"record longer than the layout", "H\r\n12345678123451234EXTRA\r\n", "12345678;12345;1234\r\n"},
      {"empty line between records", "H\r\nA\r\n\r\nB\r\n", "A;;\r\n;;\r\nB;;\r\n"},
      {"field led by a blank", "H\r\n  4711  3\r\n", ";3;\r\n"},
      {"value up to the first blank", "H\r\nAB CD   12 34L 1 \r\n", "AB;12;L\r\n"},
      {"quote and separator unchanged", "H\r\na\"b;c   \r\n", "a\"b;c;;\r\n"},
      {"last line without a break", "H\r\n4711AB  3    L1", "4711AB;3;L1\r\n"},
      {"lone CR and lone LF", "H\r4711\n4712\r\n", "4711;;\r\n4712;;\r\n"},
      {"LF CR gives an empty record", "H\n\r4711", ";;\r\n4711;;\r\n"},
      {"empty first line is still skipped", "\r\n4711", "4711;;\r\n"},
      {"a zero byte ends the text", std::string_view("H\r\n4711\0AB\r\nX", 14), "4711;;\r\n"},
      {"one line only", "INVENTUR\r\n", ""},
      {"empty input", "", ""},
      {"bytes above 127 are characters", "H\r\n\xc4\xd6\xdc\xe4\xf6\xfc\xdf\xa7XYZ\r\n",
       "\xc4\xd6\xdc\xe4\xf6\xfc\xdf\xa7;XYZ;\r\n"},
  };
  // The empty format used below stands for the defaults: a semicolon as separator, no quotes, no
  // header, and values cut at the first blank.
  const FieldLayout layout = Layout(kExampleRows);
  for (const auto& c : cases) EXPECT_EQ(Convert(c.text, layout, {}), c.csv) << c.what;
}

TEST(ConvertText, SeparatorQuotesAndHeader) {
  struct Case {
    const char* what;
    std::string_view text;
    CsvFormat format;
    std::string csv;
  };
  const Case cases[] = {
      {"two-character separator", "H\r\n4711AB  3    L1", {L"; ", false, false}, "4711AB; 3; L1\r\n"},
      {"empty separator", "H\r\n4711AB  3    L1", {L"", false, true}, "ArtikelMengeLager\r\n4711AB3L1\r\n"},
      {"empty values in quotes", "H\r\n4711", {L";", true, false}, "\"4711\";\"\";\"\"\r\n"},
      {"quote inside quotes", "H\r\na\"b;c", {L";", true, false}, "\"a\"b;c\";\"\";\"\"\r\n"},
      {"header alone for one line", "INVENTUR", {L";", false, true}, "Artikel;Menge;Lager\r\n"},
      {"header alone for an empty input", "", {L";", true, true}, "\"Artikel\";\"Menge\";\"Lager\"\r\n"},
      {"separator beyond Latin-1", "H\r\n1", {L"\u20ac", false, false}, "1??\r\n"},
  };
  const FieldLayout layout = Layout(kExampleRows);
  for (const auto& c : cases) EXPECT_EQ(Convert(c.text, layout, c.format), c.csv) << c.what;
}

TEST(ConvertText, HeaderNamesAreWrittenAsTypedNotCut) {
  // The widths 2 and 1 apply to the record, which splits into "AB" and "C", but not to the names.
  // An empty name is allowed and leaves an empty header column.
  const FieldLayout layout = Layout({{L"Artikelnummer lang", L"2"}, {L"", L"1"}});
  EXPECT_EQ(Convert("H\r\nABC", layout, {L",", false, true}), "Artikelnummer lang,\r\nAB,C\r\n");
}

TEST(ConvertText, ZeroAndNegativeLengthsMoveTheStart) {
  struct Case {
    std::vector<LayoutRow> rows;
    std::string csv;
  };
  // Each length is added to a running start, and a field of zero or negative length is itself
  // empty. With 4, -2, 3 the third field starts at 2 and gives "CDE". The start may go below zero
  // and is not reset: with 2, -10, 4, 2 it runs 0, 2, -8, -4, and a field with a negative start is
  // read from the record's beginning at full width, hence "ABCD" and then "AB". Two lengths of
  // 2147483647 must not wrap round in 32 bits to -2, or the third field would yield "ABCDE"
  // instead of nothing.
  const Case cases[] = {
      {{{L"a", L"3"}, {L"b", L"0"}, {L"c", L"3"}}, "ABC;;DEF\r\n"},
      {{{L"a", L"4"}, {L"b", L"-2"}, {L"c", L"3"}}, "ABCD;;CDE\r\n"},
      {{{L"a", L"-5"}, {L"b", L"3"}}, ";ABC\r\n"},
      {{{L"a", L"2"}, {L"b", L"-10"}, {L"c", L"4"}, {L"d", L"2"}}, "AB;;ABCD;AB\r\n"},
      {{{L"a", L"-2147483648"}, {L"b", L"3"}}, ";ABC\r\n"},
      {{{L"a", L"2147483647"}, {L"b", L"2147483647"}, {L"c", L"5"}}, "ABCDEFG;;\r\n"},
      {{{L"a", L"6"}, {L"b", L"2"}, {L"c", L"1"}}, "ABCDEF;G;\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Convert("H\r\nABCDEFG", Layout(c.rows), {L";", false, false}), c.csv);
}

TEST(ConvertText, LinesLongerThanABlock) {
  const std::string value(300, 'v');
  const std::string text = "H\r\n" + value + " tail\r\nshort\r\n" + value + value;
  // A width of 1000 takes in all of the 300 and 600 characters, so those values run over several
  // of the 64-byte blocks used in Convert. The word "tail" is dropped because it follows a blank
  // in the same field.
  const FieldLayout layout = Layout({{L"a", L"1000"}, {L"b", L"2"}});
  EXPECT_EQ(Convert(text, layout, {L";", true, false}),
            "\"" + value + "\";\"\"\r\n\"short\";\"\"\r\n\"" + value + value + "\";\"\"\r\n");
}

// Lines far from the end of what was read take the word-at-a-time path, the
// others the careful one: both must cut alike, with any field widths.
TEST(ConvertText, WordCopiesCutAsTheCarefulPath) {
  std::string text = "H\r\n";
  // Line lengths run through 0 to 52 again and again. Within a line a blank comes at every
  // eleventh position, with a start that shifts from line to line, so blanks meet the field
  // borders in many ways. Every third line ends in a lone LF.
  for (int i = 0; i < 200; ++i) {
    std::string line;
    for (int j = 0; j < i % 53; ++j)
      line.push_back((i * 7 + j * 3) % 11 == 0 ? ' ' : static_cast<char>('a' + j % 26));
    text += line + (i % 3 == 0 ? "\n" : "\r\n");
  }
  // The first layout mixes widths just above, at and well beyond 8 and 16. Its field e steps back
  // 9, so f starts at 42 and overlaps d, which covers 18 to 50. In the second layout the field of
  // 70 is wider than the longest line, so it always reaches the line's end.
  const FieldLayout layouts[] = {
      Layout({{L"a", L"1"},
              {L"b", L"17"},
              {L"c", L"0"},
              {L"d", L"33"},
              {L"e", L"-9"},
              {L"f", L"16"},
              {L"g", L"8"}}),
      Layout({{L"a", L"3"}, {L"long", L"70"}, {L"b", L"5"}}),
  };
  for (const auto& layout : layouts) {
    for (const BlankRule rule : {BlankRule::kCutAtFirstBlank, BlankRule::kTrimEnds}) {
      for (const bool quotes : {false, true}) {
        CsvFormat format{L"<>", quotes, true};
        format.blanks = rule;
        std::string careful;
        // The output block of one byte forces the careful path. Its result is kept apart and
        // compared with Convert's, whose returned string comes from the large block.
        ASSERT_TRUE(ConvertText(text, layout, format, 1, [&](std::string_view b) {
          careful += b;
          return true;
        }));
        EXPECT_EQ(Convert(text, layout, format), careful) << "fields " << layout.fields.size() << " rule "
                                                          << static_cast<int>(rule) << " quotes " << quotes;
      }
    }
  }
}

// Leerzeichen 1: only the blanks in front and behind go; nothing is cut, so
// nothing is counted as lost. Rule 0 beside it for the difference. Every path
// alike: whole records, records ending inside a field, the careful path, the
// chunked read and the file.
TEST(ConvertText, TheTrimRuleKeepsInnerBlanksAndDropsOnlyTheOuterOnes) {
  // Menge 6, Text 20, Lager 4.
  const auto cols = [](std::string menge, std::string text, std::string lager) {
    // Padding with blanks brings a record to its full 30 characters. A longer argument would be
    // cut by resize, so the texts given must fit their columns.
    menge.resize(6, ' ');
    text.resize(20, ' ');
    lager.resize(4, ' ');
    return menge + text + lager;
  };
  struct Case {
    const char* what;
    std::string record;
    std::string cut;      // rule 0
    std::string trimmed;  // rule 1
  };
  // For "    12" rule 0 finds a blank at once and yields an empty value, while rule 1 yields "12".
  // Inner runs stay whole under rule 1, as the two blanks in "rot  gr\xfcn" show. A record that
  // ends inside a field is trimmed at its own end, and the fields behind it are empty.
  const Case cases[] = {
      {"a right-aligned quantity", cols("    12", "Heft", "L1"), ";Heft;L1", "12;Heft;L1"},
      {"inner blanks", cols("3", "Kugelschreiber blau", "L1"), "3;Kugelschreiber;L1",
       "3;Kugelschreiber blau;L1"},
      {"all blanks", cols("", "", ""), ";;", ";;"},
      {"no blanks", "123456ABCDEFGHIJKLMNOPQRSTL123", "123456;ABCDEFGHIJKLMNOPQRST;L123",
       "123456;ABCDEFGHIJKLMNOPQRST;L123"},
      {"blanks in front of every field", cols("  7", "   rot  gr\xfcn", "  L2"), ";;", "7;rot  gr\xfcn;L2"},
      {"an empty line", "", ";;", ";;"},
      {"the record ends inside a field", "    12  Heft", ";;", "12;Heft;"},
      {"the record ends in blanks inside a field", "    12  Heft blau   ", ";;", "12;Heft blau;"},
  };
  const std::vector<LayoutRow> rows = {{L"Menge", L"6"}, {L"Text", L"20"}, {L"Lager", L"4"}};
  const FieldLayout layout = Layout(rows);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The record among whole ones, so that it is neither first nor last.
    const std::string filler = cols("1", "x", "y");
    const std::string text = "KOPF\r\n" + filler + "\r\n" + c.record + "\r\n" + filler + "\r\n";
    for (const BlankRule rule : {BlankRule::kCutAtFirstBlank, BlankRule::kTrimEnds}) {
      CsvFormat format;
      format.blanks = rule;
      const std::string& line = rule == BlankRule::kTrimEnds ? c.trimmed : c.cut;
      const std::string csv = "1;x;y\r\n" + line + "\r\n1;x;y\r\n";
      EXPECT_EQ(Convert(text, layout, format), csv) << "rule " << static_cast<int>(rule);
      // Counting under the cutting rule has a test of its own further down.
      if (rule != BlankRule::kTrimEnds) continue;
      // Starting from a value that no result here has shows that the call really stores 0 and does
      // not just leave the variable alone.
      std::uint64_t cut = 99;
      ASSERT_TRUE(ConvertText(
          text, layout, format, kCsvBlockSize, [](std::string_view) { return true; }, &cut));
      EXPECT_EQ(cut, 0u);
      ScratchDir dir;
      WriteBytes(kStampName, text);
      CsvReport report;
      // A chunk of 5 bytes is shorter than the Menge field, so fields and line breaks are spread
      // over several reads.
      ASSERT_EQ(WriteCsvFile(kStampName, "out.csv", rows, format, 5, &report), CsvResult::kWritten);
      EXPECT_EQ(ReadBytes("out.csv"), csv);
      EXPECT_EQ(report.cut_values, 0u);
    }
  }
}

// Zeichensatz 1: the CSV in the ANSI code page (Latin-1 in this build),
// decoded and written as UTF-8 behind a byte-order mark: the values, the
// header's names and the separator alike. Lines behind an existing file get
// neither the mark nor the header.
TEST(ConvertText, Utf8WithAByteOrderMarkByteForByte) {
  const std::vector<LayoutRow> rows = {{L"Name", L"10"}, {L"Gr\u00f6\u00dfe", L"3"}};
  // "Stra\xdf" and "e" are separate literals because a hex escape swallows every hex digit that
  // follows it, and "e" is one. The expected strings are split for the same reason.
  const std::string input =
      "Inventur M\xe4rz\r\n"
      "M\xfcller    XL \r\n"
      "Stra\xdf"
      "e    S  \r\n"
      "\xc4\xd6\xdc\xe4\xf6\xfc\xdf   \xe9\r\n";
  const auto format = [](const wchar_t* separator, bool quotes, bool header, bool continues) {
    CsvFormat f{separator, quotes, header};
    f.charset = Charset::kUtf8Bom;
    f.continues = continues;
    return f;
  };
  struct Case {
    const char* what;
    std::string input;
    CsvFormat format;
    std::string csv;
  };
  const Case cases[] = {
      {"umlauts and sharp s under a header", input, format(L";", false, true, false),
       "\xEF\xBB\xBF"
       "Name;Gr\xc3\xb6\xc3\x9f"
       "e\r\n"
       "M\xc3\xbcller;XL\r\n"
       "Stra\xc3\x9f"
       "e;S\r\n"
       "\xc3\x84\xc3\x96\xc3\x9c\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f;\xc3\xa9\r\n"},
      {"quotes and a separator above ASCII", input, format(L"\u00a7", true, false, false),
       "\xEF\xBB\xBF"
       "\"M\xc3\xbcller\"\xc2\xa7\"XL\"\r\n"
       "\"Stra\xc3\x9f"
       "e\"\xc2\xa7\"S\"\r\n"
       "\"\xc3\x84\xc3\x96\xc3\x9c\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\"\xc2\xa7\"\xc3\xa9\"\r\n"},
      {"behind an existing file: no mark, no header", input, format(L";", false, true, true),
       "M\xc3\xbcller;XL\r\n"
       "Stra\xc3\x9f"
       "e;S\r\n"
       "\xc3\x84\xc3\x96\xc3\x9c\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f;\xc3\xa9\r\n"},
      {"only the first line: the mark alone", "Inventur M\xe4rz\r\n", format(L";", false, false, false),
       "\xEF\xBB\xBF"},
      {"an empty file under a header", "", format(L";", false, true, false),
       "\xEF\xBB\xBF"
       "Name;Gr\xc3\xb6\xc3\x9f"
       "e\r\n"},
  };
  const FieldLayout layout = Layout(rows);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The one-byte blocks in Convert split the mark and each two-byte character, so the encoded
    // bytes must survive being handed over piecemeal.
    EXPECT_EQ(Convert(c.input, layout, c.format), c.csv);
    ScratchDir dir;
    WriteBytes(kStampName, c.input);
    CsvReport report;
    ASSERT_EQ(WriteCsvFile(kStampName, "out.csv", rows, c.format, 3, &report), CsvResult::kWritten);
    EXPECT_EQ(ReadBytes("out.csv"), c.csv);
    // The report counts the bytes as written, after encoding and with the mark: 3 for the case
    // that has only the mark.
    EXPECT_EQ(report.bytes, c.csv.size());
  }
}

// Records whose length is not where the layout's furthest field ends are
// counted with the line of the first, the skipped first line being line 1,
// however the input is read.
TEST(WriteCsvFile, CountsTheRecordsOfAnotherLengthAndTheLineOfTheFirst) {
  struct Case {
    const char* what;
    std::vector<LayoutRow> rows;
    std::string input;
    std::uint64_t other;
    // Line number of the first such record, or 0 when there is none.
    std::uint64_t first;
  };
  const Case cases[] = {
      {"every record of the layout's length", kExampleRows, "H\r\n4711AB  3    L1  \r\n12345678123451234\r\n",
       0, 0},
      {"one short record", kExampleRows, "H\r\n4711AB  3    L1  \r\n4711\r\n4711AB  3    L1  \r\n", 1, 3},
      {"short, long and empty ones", kExampleRows,
       "H\r\n4711\r\n4711AB  3    L1  \r\n4711AB  3    L1  zu lang\r\n\r\n", 3, 2},
      {"the last line without a break", kExampleRows, "H\r\n4711AB  3    L1  \r\n4711AB  3", 1, 3},
      {"a negative length: where the furthest field ends",
       {{L"a", L"4"}, {L"b", L"-2"}, {L"c", L"3"}},
       "H\r\nABCDE\r\nABCD\r\nABCDE\r\n",
       1,
       3},
      {"a zero byte ends the text", kExampleRows,
       std::string("H\r\n4711AB  3    L1  \r\n47\0 11\r\nABC\r\n", 31), 1, 3},
      {"only the first line", kExampleRows, "4711\r\n", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Small chunks spread a record over many reads, so its length and line number have to be
    // carried from one read to the next.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{4}, kReadChunkSize}) {
      ScratchDir dir;
      WriteBytes(kStampName, c.input);
      CsvReport report;
      ASSERT_EQ(WriteCsvFile(kStampName, "out.csv", c.rows, {}, chunk, &report), CsvResult::kWritten);
      EXPECT_EQ(report.other_length, c.other) << "chunk " << chunk;
      EXPECT_EQ(report.first_other_line, c.first) << "chunk " << chunk;
    }
  }
}

TEST(ConvertChunks, AFailedReadFailsTheConversion) {
  int reads = 0;
  // Two reads succeed and the third reports a failure. Each call builds a new reader and so
  // delivers the same first 8 bytes; this input never comes to an end, and only the failure can
  // stop the conversion.
  const auto read = [&](char* buffer, std::size_t size) -> std::optional<std::size_t> {
    if (++reads > 2) return std::nullopt;
    return ReadFrom("H\r\n4711AB  3    L1  \r\n")(buffer, std::min<std::size_t>(size, 8));
  };
  EXPECT_FALSE(
      ConvertChunks(read, 8, Layout(kExampleRows), {}, kCsvBlockSize, [](std::string_view) { return true; }));
}

TEST(ConvertText, StopsAtTheFirstFailedWrite) {
  std::string text = "H\r\n";
  // A thousand records give 13000 bytes, far more than the two blocks of 64 that are handed over,
  // so a conversion that went on after the refusal would show in `calls`.
  for (int i = 0; i < 1000; ++i) text += "4711AB  3    L1  \r\n";
  int calls = 0;
  EXPECT_FALSE(
      ConvertText(text, Layout(kExampleRows), {}, 64, [&](std::string_view) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
}

TEST(ConvertToCsv, RefusedLayoutIsReportedAndCreatesNothing) {
  // A length must be a whole number with nothing else around it: "8x", "8.5", "12 " with its blank
  // and an empty text are all refused. One bad row is enough, even behind a good one.
  const std::vector<std::vector<LayoutRow>> layouts = {
      {{L"", L""}},
      {{L"Artikel", L"8x"}},
      {{L"Artikel", L"8"}, {L"Menge", L"8.5"}},
      {{L"Artikel", L"12 "}},
      {{L"Artikel", L"8"}, {L"Menge", L""}},
  };
  for (const auto& rows : layouts) {
    ScratchDir dir;
    WriteBytes(kStampName, kExampleInput);
    test::RecordingMessages sink;
    EXPECT_FALSE(ConvertToCsv(kStampName, {rows, {}, N(1, L"", L"", L"out.csv")}, sink));
    EXPECT_EQ(sink.shown, std::vector<std::wstring>{kLayoutRefusedMessage});
    EXPECT_EQ(dir.Files(), std::set<std::string>{kStampName});
  }
}

TEST(ConvertToCsv, MissingInputIsFalseWithoutMessageOrFile) {
  ScratchDir dir;
  test::RecordingMessages sink;
  // The layout given here would be refused with a message, so the absence of a message shows that
  // the missing input was noticed first.
  EXPECT_FALSE(ConvertToCsv(kStampName, {{{L"", L""}}, {}, N(1, L"", L"", L"out.csv")}, sink));
  EXPECT_TRUE(sink.shown.empty()) << "loading comes before the layout";
  EXPECT_TRUE(dir.Files().empty());
}

TEST(ConvertToCsv, ReplacesAnExistingFileOfTheSameName) {
  ScratchDir dir;
  WriteBytes(kStampName, kExampleInput);
  // The old file is far longer than the 28 bytes that replace it, so a leftover tail would be seen
  // in the comparison.
  WriteBytes("bestand.csv", std::string(5000, 'x'));
  test::RecordingMessages sink;
  EXPECT_TRUE(ConvertToCsv(kStampName, {kExampleRows, {}, N(1, L"", L"", L"bestand.csv")}, sink));
  EXPECT_EQ(ReadBytes("bestand.csv"), "4711AB;3;L1\r\n12345678;10;X\r\n");
}

// Asked of the file, not its name: every spelling or link of the input is refused.
TEST(ConvertToCsv, NeverReplacesItsOwnInput) {
  // The first naming rebuilds the input's own name from stem and ".txt". The others reach the same
  // file through a different path, a symbolic link and a hard link.
  const CsvNaming namings[] = {N(0, L"", L".txt", L""), N(1, L"", L"", L"./2018012901140509.txt"),
                               N(1, L"", L"", L"sub/../2018012901140509.txt"), N(1, L"", L"", L"symlink.txt"),
                               N(1, L"", L"", L"hardlink.txt")};
  for (const auto& naming : namings) {
    SCOPED_TRACE(ToAnsi(naming.file_name));
    ScratchDir dir;
    WriteBytes(kStampName, kExampleInput);
    // The path "sub/../" resolves only if the folder exists.
    std::filesystem::create_directory("sub");
    std::filesystem::create_symlink(kStampName, "symlink.txt");
    std::filesystem::create_hard_link(kStampName, "hardlink.txt");
    const auto before = dir.Files();
    test::RecordingMessages sink;
    EXPECT_FALSE(ConvertToCsv(kStampName, {kExampleRows, {}, naming}, sink));
    // ConvertToCsv returns just false here, without a message; the direct call confirms that the
    // refusal has the intended reason and is no other failure.
    EXPECT_EQ(WriteCsvFile(kStampName, CsvFileName(kStampName, naming), kExampleRows, {}),
              CsvResult::kSameFile);
    EXPECT_EQ(ReadBytes(kStampName), kExampleInput);
    // The listing must match the earlier one, so neither an output nor a leftover work file may
    // remain and both links must still be there.
    EXPECT_EQ(dir.Files(), before);
    EXPECT_TRUE(sink.shown.empty());
  }
}

// On a file system that tells case apart these are two files.
TEST(WriteCsvFile, ANameThatDiffersOnlyInCaseIsAnotherFileHere) {
  ScratchDir dir;
  WriteBytes(kStampName, kExampleInput);
  EXPECT_EQ(WriteCsvFile(kStampName, "2018012901140509.TXT", kExampleRows, {}), CsvResult::kWritten);
  EXPECT_EQ(ReadBytes(kStampName), kExampleInput);
  EXPECT_EQ(ReadBytes("2018012901140509.TXT"), "4711AB;3;L1\r\n12345678;10;X\r\n");
}

TEST(ConvertToCsv, MoreThanNineteenFieldsAreRefusedAsTooMany) {
  struct Case {
    const char* what;
    std::vector<LayoutRow> rows;
    const wchar_t* message;
  };
  std::vector<LayoutRow> nineteen(kMaxLayoutFields, LayoutRow{L"f", L"1"});
  std::vector<LayoutRow> twenty = nineteen;
  twenty.push_back({L"g", L"1"});
  std::vector<LayoutRow> twenty_refused = twenty;
  // On its own this length would bring the other message, so the case settles that the number of
  // fields is judged before their lengths.
  twenty_refused[3].length = L"x";
  const Case cases[] = {
      {"20 fields", twenty, kTooManyFieldsMessage},
      {"20 fields, one length refused too", twenty_refused, kTooManyFieldsMessage},
      {"19 fields convert", nineteen, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteBytes(kStampName, kExampleInput);
    test::RecordingMessages sink;
    const bool converted = ConvertToCsv(kStampName, {c.rows, {}, N(1, L"", L"", L"out.csv")}, sink);
    // A null message marks the case that is expected to convert.
    if (c.message) {
      EXPECT_FALSE(converted);
      EXPECT_EQ(sink.shown, std::vector<std::wstring>{c.message});
      EXPECT_EQ(dir.Files(), std::set<std::string>{kStampName});
    } else {
      EXPECT_TRUE(converted);
    }
  }
  // The number in the message is fixed text, so this comparison and the layout of kMaxLayoutFields
  // rows above keep both in view when the limit changes.
  EXPECT_EQ(std::wstring(kTooManyFieldsMessage), L"Zu viele Felder - h\u00f6chstens 19.");
}

// A value loses text when anything but blanks follows its first blank within
// the field: padding is no loss, "Kugelschreiber blau" is. Every path of the
// conversion counts alike: whole records, records ending inside a field, the
// careful path of a one-byte block, the chunked read and the file.
TEST(ConvertText, CountsTheValuesThatLoseTextBehindTheirFirstBlank) {
  struct Case {
    const char* what;
    std::string records;  // behind the skipped first line
    // Values are counted, not lost words: "c d e f g h" in one field adds 1.
    std::uint64_t cut;
  };
  // Artikel 8, Text 20, Lager 4: 32 characters.
  const Case cases[] = {
      {"padding only", "4711    Kugelschreiber      L1  \r\n", 0},
      {"two words", "4711    Kugelschreiber blau L1  \r\n", 1},
      {"a blank first", "4711     blau               L1  \r\n", 1},
      {"every field", "47 1    a b                 L 1 \r\n", 3},
      {"the record ends inside a field", "4711    Kugel blau\r\n", 1},
      {"ends right behind a blank", "4711    Kugel \r\n", 0},
      {"no blank at all", "12345678ABCDEFGHIJKLMNOPQRSTWXYZ\r\n", 0},
      {"cut words behind the last field", "4711    Text                L1  rest of it\r\n", 0},
      {"several lines", "4711    a b                 L1  \r\n\r\n0815 x  c d e f g h         L 2 \r\n", 4},
  };
  // In "47 1    a b ... L 1 " each of the three fields has text behind its first blank, which
  // gives 3. A field that begins with a blank and goes on with "blau" loses all of it and counts
  // 1. Text behind position 32 belongs to no field and is not counted. The last case adds 1 for
  // its first record, 0 for the empty one and 3 for the third.
  const auto layout = Layout({{L"Artikel", L"8"}, {L"Text", L"20"}, {L"Lager", L"4"}});
  for (const auto& c : cases) {
    const std::string text = "KOPF\r\n" + c.records;
    for (const std::size_t block : {kCsvBlockSize, std::size_t{1}}) {
      std::uint64_t cut = 99;
      ASSERT_TRUE(ConvertText(
          text, layout, {}, block, [](std::string_view) { return true; }, &cut));
      EXPECT_EQ(cut, c.cut) << c.what << ", block " << block;
    }
    std::uint64_t chunked = 99;
    // Neither 5 nor 7 divides the field widths, so a value's first blank and the text behind it
    // often arrive in different reads.
    ASSERT_TRUE(ConvertChunks(
        ReadFrom(text, 5), 7, layout, {}, kCsvBlockSize, [](std::string_view) { return true; }, &chunked));
    EXPECT_EQ(chunked, c.cut) << c.what << ", chunks";
    ScratchDir dir;
    WriteBytes(kStampName, text);
    CsvReport report;
    ASSERT_EQ(WriteCsvFile(kStampName, "out.csv", {{L"Artikel", L"8"}, {L"Text", L"20"}, {L"Lager", L"4"}},
                           {}, kReadChunkSize, &report),
              CsvResult::kWritten);
    EXPECT_EQ(report.cut_values, c.cut) << c.what << ", file";
  }
}

// A transfer that shifts a record's values leaves a trace in the log.
TEST(ConvertToCsv, TheLogLineNamesTheRecordsOfAnotherLength) {
  ScratchDir dir;
  WriteBytes(kStampName, "INVENTUR\r\n4711AB  3    L1  \r\n4711AB  3    L1\r\n1234567810   X\r\n");
  test::RecordingMessages sink;
  test::RecordingActivityLog log;
  ASSERT_TRUE(ConvertToCsv(kStampName, {kExampleRows, {}, N(1, L"", L"", L"out.csv")}, sink, log));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0],
            L"CSV-Datei out.csv geschrieben: 3 Datensätze, 41 Bytes, 2 Datensätze mit anderer Länge, erste "
            L"Zeile 3");
}

TEST(WriteCsvFile, ReadsTheInputInChunksOfTheGivenSize) {
  ScratchDir dir;
  // The example already ends its last record, so the CR LF, LF and CR added here are three empty
  // records. The 40 letters are then cut to 8, 5 and 4, and what is left over is dropped.
  const std::string input = std::string(kExampleInput) + "\r\n\n\r" + std::string(40, 'Z') + "\r";
  WriteBytes(kStampName, input);
  const std::string expected = "4711AB;3;L1\r\n12345678;10;X\r\n;;\r\n;;\r\n;;\r\nZZZZZZZZ;ZZZZZ;ZZZZ\r\n";
  // With a chunk of 1 the CR and LF of a pair come in separate reads and must still count as one
  // break. The largest chunk takes the whole input at once.
  for (const std::size_t chunk : {1, 2, 3, 16, 1 << 20}) {
    EXPECT_EQ(WriteCsvFile(kStampName, "out.csv", kExampleRows, {}, chunk), CsvResult::kWritten);
    EXPECT_EQ(ReadBytes("out.csv"), expected) << "chunk " << chunk;
  }
}

// A folder opens but cannot be read: found before the CSV file is created,
// so a file of that name stays as it was.
TEST(WriteCsvFile, AnUnreadableInputLeavesAnExistingCsvFileAlone) {
  ScratchDir dir;
  std::filesystem::create_directory("input");
  WriteBytes("out.csv", "old");
  EXPECT_EQ(WriteCsvFile("input", "out.csv", kExampleRows, {}), CsvResult::kInputUnreadable);
  EXPECT_EQ(ReadBytes("out.csv"), "old");
}

TEST(ConvertToCsv, FalseWhenTheCsvFileCannotBeCreated) {
  ScratchDir dir;
  WriteBytes(kStampName, kExampleInput);
  test::RecordingMessages sink;
  // The missing folder is not created on the way; the listing below still holds the input alone.
  EXPECT_FALSE(ConvertToCsv(kStampName, {kExampleRows, {}, N(1, L"", L"", L"no-such-folder/out.csv")}, sink));
  EXPECT_EQ(dir.Files(), std::set<std::string>{kStampName});
}

// A file size limit makes the writes fail part way, as a full disk would.
TEST(ConvertToCsv, RemovesACsvFileThatCouldNotBeWrittenWhole) {
  ScratchDir dir;
  std::string input = "H\r\n";
  // The output would be 1300000 bytes, above the limit of 1048576 set below, so writing begins
  // normally and fails before the end. The input is larger still and has to be on disk before the
  // limit applies.
  for (int i = 0; i < 100000; ++i) input += "4711AB  3    L1  \r\n";
  WriteBytes(kStampName, input);

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. Ignoring it makes the write return an error instead,
  // which the conversion can then handle.
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered; the hard limit stays, so the old value can be restored without
  // special rights.
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  test::RecordingMessages sink;
  const bool converted = ConvertToCsv(kStampName, {kExampleRows, {}, N(1, L"", L"", L"out.csv")}, sink);
  // Limit and signal handler belong to the whole process. They are put back before the results are
  // checked, so that later tests and the test output itself are not affected.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(converted);
  // The partly written CSV file must be gone, with only the untouched input left.
  EXPECT_EQ(dir.Files(), std::set<std::string>{kStampName});
  EXPECT_EQ(ReadBytes(kStampName), input);
}

}  // namespace
}  // namespace tandor
