/*
 * Checks the log line for a finished CSV file: CsvWrittenLogLine turns the path and the numbers of
 * a CsvReport into one German sentence, compared in full.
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
  // With no cut value the last clause is left out; 1 takes the singular Wert and 7 the plural
  // Werte.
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

}  // namespace
}  // namespace tandor
