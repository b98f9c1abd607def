/*
 * Builds one log sentence from a report's counts, adding the clauses on cut values and differing
 * lengths only where their counts are above zero.
 */
#include "csv_written_log.h"

#include "ansi.h"

namespace tandor {

std::wstring CsvWrittenLogLine(const std::string& csv_file_name, const CsvReport& report,
                               std::wstring_view noun) {
  // ConvertedOutput::WrittenLine searches for " geschrieben:" to reword the line for an append, so
  // that wording has to match there.
  std::wstring line = std::wstring(noun) + FromAnsi(csv_file_name) + L" geschrieben: " +
                      std::to_wstring(report.records) + L" Datensätze, " + std::to_wstring(report.bytes) +
                      L" Bytes";
  if (report.cut_values > 0) {
    line += L", " + std::to_wstring(report.cut_values) + (report.cut_values == 1 ? L" Wert" : L" Werte") +
            L" nach dem ersten Leerzeichen gekürzt";
  }
  if (report.other_length == 1) {
    line += L", 1 Datensatz mit anderer Länge, Zeile " + std::to_wstring(report.first_other_line);
  } else if (report.other_length > 1) {
    line += L", " + std::to_wstring(report.other_length) + L" Datensätze mit anderer Länge, erste Zeile " +
            std::to_wstring(report.first_other_line);
  }
  return line;
}

}  // namespace tandor
