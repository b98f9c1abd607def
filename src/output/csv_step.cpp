/*
 * Turns the settings into the options of one conversion, runs it and puts any failure into German
 * words. ConversionOf builds the CsvOptions; WriteCsvOutput settles the final and temporary names,
 * then hands them to the CSV or the workbook writer. The CsvReport which that writer fills
 * supplies the counts and the system's error text for the outcome. ConvertToCsv wraps this for a
 * caller that wants failures logged and a refused layout shown. No state is kept here between
 * calls.
 */
#include "csv_step.h"

#include "ansi.h"
#include "csv_written_log.h"
#include "file_system.h"
#include "conversion_options.h"
#include "workbook_file.h"

namespace tandor {
namespace {

// The system's text follows after a colon only where the writer left one in report.error. The
// reasons about layout, name and row limit do without it. A result that has no case of its own
// appears as its number, so the log still gets a reason.
std::wstring Reason(CsvResult result, const CsvReport& report, const std::string& input) {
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
    case CsvResult::kTooManyRows:
      return L"mehr als " + std::to_wstring(kWorkbookMaxRows) + L" Zeilen passen auf kein Excel-Blatt";
    default:
      return L"Fehler " + std::to_wstring(static_cast<int>(result)) + system;
  }
}

}  // namespace

// The trailing blank is part of the text, because the file name is appended to it directly.
std::wstring Noun(const CsvOptions& options) {
  return options.output == OutputFormat::kWorkbook ? L"Arbeitsmappe " : L"CSV-Datei ";
}

CsvOutcome WriteCsvOutput(const std::string& local_data_file_name, const CsvOptions& options,
                          ActivityLog& log) {
  CsvOutcome outcome;
  const std::string final_name =
      options.final_name ? *options.final_name : CsvFileName(local_data_file_name, options.naming);
  WriteTarget target{final_name, fs::TemporaryNameOf(final_name), true};
  if (options.write_to) target = WriteTarget{final_name, *options.write_to, false};
  // With write_to set, csv names that temporary file and not final_name, so a failure logged from
  // the outcome names the file that was being written.
  outcome.csv = options.write_to ? *options.write_to : final_name;
  CsvReport& report = outcome.report;
  using Writer = CsvResult (*)(const std::string&, const WriteTarget&, const std::vector<LayoutRow>&,
                               const CsvFormat&, std::size_t, CsvReport*);
  const Writer write =
      options.output == OutputFormat::kWorkbook ? Writer{&WriteWorkbookFile} : Writer{&WriteCsvFile};
  const CsvResult result =
      write(local_data_file_name, target, options.layout, options.format, kReadChunkSize, &report);
  if (result == CsvResult::kWritten) {
    if (!options.write_to) {
      log.Write(CsvWrittenLogLine(outcome.csv, report, Noun(options)));
      log.Delivered(outcome.csv);
    }
    outcome.written = true;
    outcome.records = report.records;
    outcome.cut_values = report.cut_values;
    return outcome;
  }
  outcome.reason = Reason(result, report, local_data_file_name);
  // Only these two results set refusal, so ConvertToCsv shows a message for no other failure. The
  // pointers go to constants that live as long as the program, so the outcome can be copied
  // freely.
  if (result == CsvResult::kLayoutRefused) outcome.refusal = kLayoutRefusedMessage;
  if (result == CsvResult::kTooManyFields) outcome.refusal = kTooManyFieldsMessage;
  return outcome;
}

bool ConvertToCsv(const std::string& local_data_file_name, const CsvOptions& options, MessageSink& messages,
                  ActivityLog& log) {
  const CsvOutcome outcome = WriteCsvOutput(local_data_file_name, options, log);
  if (outcome.written) return true;
  log.Write(Noun(options) + FromAnsi(outcome.csv) + L" nicht erstellt: " + outcome.reason);
  if (outcome.refusal) messages.ShowMessage(outcome.refusal);
  return false;
}

ExistingFile ExistingChoiceOf(const SettingsSnapshot& settings) {
  // Checked before the cast, so that no number outside the enumerators gets through: 2 stays
  // kAppend, while 3 or -1 becomes 0, kReplace.
  const int value = settings.Vorhandene_Datei;
  return static_cast<ExistingFile>(value >= 0 && value <= 2 ? value : 0);
}

CsvOptions ConversionOf(const SettingsSnapshot& settings) {
  CsvOptions options;
  options.layout = ParseLayoutText(settings.Feldlaengen);
  options.format.separator = settings.Trennzeichen;
  options.format.quotes = settings.Anfuehrzeichen;
  options.format.header = settings.Felderbezeichner;
  options.naming.date_format = settings.DateiFormat;
  options.naming.suffix = settings.Suffix;
  options.naming.extension = settings.Dateiendung;
  options.naming.file_name = settings.Dateiname;
  // A value the window never writes reads as the default.
  const auto choice = [](int value, int last) { return value >= 0 && value <= last ? value : 0; };
  options.format.blanks = static_cast<BlankRule>(choice(settings.Leerzeichen, 1));
  options.format.charset = static_cast<Charset>(choice(settings.Zeichensatz, 1));
  options.output = static_cast<OutputFormat>(choice(settings.Ausgabeformat, 1));
  // Set only after output has been range-checked above, so that the naming and the choice of
  // writer go by the same value.
  options.naming.workbook = options.output == OutputFormat::kWorkbook;
  if (choice(settings.CSV_Ordner, 1) == 1) options.naming.folder = settings.Ausgabepfad;
  options.existing = ExistingChoiceOf(settings);
  if (options.output == OutputFormat::kWorkbook && options.existing == ExistingFile::kAppend)
    options.existing = ExistingFile::kWait;
  return options;
}

}  // namespace tandor
