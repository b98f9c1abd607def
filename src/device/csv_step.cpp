/*
 * Converts one backup file to CSV and tells the outcome: a success is logged and named as
 * delivered, a failure is logged with its reason and returned as false.
 */
#include "csv_step.h"

#include "ansi.h"
#include "csv_written_log.h"

namespace tandor {
namespace {

std::wstring Reason(CsvResult result, const CsvReport& report, const std::string& input) {
  // Carries its own colon, so it can be appended as it is and leaves no trace when the report has
  // no error text.
  const std::wstring system = report.error.empty() ? std::wstring() : L": " + report.error;
  switch (result) {
    case CsvResult::kInputUnreadable:
      return L"Sicherungskopie " + FromAnsi(input) + L" nicht lesbar" + system;
    case CsvResult::kLayoutRefused:
      return L"Feldlängen ungültig";
    case CsvResult::kTooManyFields:
      return L"mehr als 19 Felder";
    case CsvResult::kSameFile:
      return L"der Name ist der der Sicherungskopie";
    case CsvResult::kOutputNotCreated:
      return L"nicht anzulegen" + system;
    case CsvResult::kWriteFailed:
      return L"Schreiben fehlgeschlagen" + system;
    // A result without words of its own still gives a usable line, with its number.
    default:
      return L"Fehler " + std::to_wstring(static_cast<int>(result)) + system;
  }
}

}  // namespace

bool ConvertToCsv(const std::string& local_data_file_name, const CsvOptions& options, MessageSink& messages,
                  ActivityLog& log) {
  const std::string csv = CsvFileName(local_data_file_name, options.naming);
  CsvReport report;
  const CsvResult result =
      WriteCsvFile(local_data_file_name, csv, options.layout, options.format, kReadChunkSize, &report);
  if (result == CsvResult::kWritten) {
    log.Write(CsvWrittenLogLine(csv, report));
    log.Delivered(csv);
    return true;
  }
  log.Write(L"CSV-Datei " + FromAnsi(csv) + L" nicht erstellt: " +
            Reason(result, report, local_data_file_name));
  // Only these two failures also open a box; the others are told by the log and the return value.
  if (result == CsvResult::kLayoutRefused) messages.ShowMessage(kLayoutRefusedMessage);
  if (result == CsvResult::kTooManyFields) messages.ShowMessage(kTooManyFieldsMessage);
  return false;
}

}  // namespace tandor
