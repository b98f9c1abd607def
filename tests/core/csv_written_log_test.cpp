/*
 * Fills a CsvReport by hand and compares the whole log line that CsvWrittenLogLine builds from it.
 * Records and bytes stay at 12 and 345, so the lines differ only in the optional parts about cut
 * values and records of another length.
 */
#include "csv_written_log.h"

#include <gtest/gtest.h>

namespace tandor {
namespace {

TEST(CsvWrittenLog, CountsValuesCutAtTheirFirstBlankOnlyWhenThereAreAny) {
  struct Case {
    std::uint64_t cut;
    const wchar_t* line;
  };
  // A count of zero drops the part with its comma, and one takes the singular "1 Wert".
  const Case cases[] = {
      {0, L"CSV-Datei D:\\S\\INV_1.csv geschrieben: 12 Datensätze, 345 Bytes"},
      {1,
       L"CSV-Datei D:\\S\\INV_1.csv geschrieben: 12 Datensätze, 345 Bytes, 1 Wert nach dem ersten "
       L"Leerzeichen "
       L"gekürzt"},
      {7,
       L"CSV-Datei D:\\S\\INV_1.csv geschrieben: 12 Datensätze, 345 Bytes, 7 Werte nach dem ersten "
       L"Leerzeichen "
       L"gekürzt"},
  };
  for (const auto& c : cases) {
    CsvReport report;
    report.records = 12;
    report.bytes = 345;
    report.cut_values = c.cut;
    EXPECT_EQ(CsvWrittenLogLine("D:\\S\\INV_1.csv", report), c.line);
  }
}

// The record counts and the line of the first, with or without cut values.
TEST(CsvWrittenLog, NamesRecordsOfAnotherLengthWithTheLineOfTheFirst) {
  struct Case {
    std::uint64_t cut, other, first;
    const wchar_t* tail;
  };
  // The line number reads "Zeile 7" for a single record but "erste Zeile 2" for several. When both
  // parts are present, the cut values come first.
  const Case cases[] = {
      {0, 0, 0, L"345 Bytes"},
      {0, 1, 7, L"345 Bytes, 1 Datensatz mit anderer Länge, Zeile 7"},
      {0, 5, 2, L"345 Bytes, 5 Datensätze mit anderer Länge, erste Zeile 2"},
      {2, 3, 4,
       L"345 Bytes, 2 Werte nach dem ersten Leerzeichen gekürzt, 3 Datensätze mit anderer Länge, erste "
       L"Zeile 4"},
  };
  for (const auto& c : cases) {
    CsvReport report;
    report.records = 12;
    report.bytes = 345;
    report.cut_values = c.cut;
    report.other_length = c.other;
    report.first_other_line = c.first;
    EXPECT_EQ(CsvWrittenLogLine("D:\\S\\INV_1.csv", report),
              std::wstring(L"CSV-Datei D:\\S\\INV_1.csv geschrieben: 12 Datensätze, ") + c.tail);
  }
}

}  // namespace
}  // namespace tandor
