#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "activity_log.h"
#include "csv_conversion.h"
#include "layout_text.h"
#include "message_sink.h"

namespace tandor {

// Ausgabeformat.
enum class OutputFormat { kCsv = 0, kWorkbook = 1 };

// Vorhandene_Datei: what an output whose name is reused (the fixed CSV name,
// the unchanged copy) does where a file of that name is there.
enum class ExistingFile {
  kReplace = 0,  // "ersetzen"
  kWait = 1,     // "warten, bis abgeholt": pending until the file is gone
  kAppend = 2,   // "anhängen": the new records behind the old, in one rename
};

// The conversion as the transfer runs it: the settings as the window's
// controls hold them.
struct CsvOptions {
  std::vector<LayoutRow> layout;  // the rows of Feldlaengen
  CsvFormat format;
  CsvNaming naming;
  OutputFormat output = OutputFormat::kCsv;
  // Applies where the name is reused; a workbook never appends (kWait then).
  ExistingFile existing = ExistingFile::kReplace;
  // Where set: the temporary file to write, left there for the caller to
  // place (renamed, or appended to the output's old bytes); final_name is
  // then the file it will become, where the naming would give another.
  std::optional<std::string> write_to = std::nullopt;
  std::optional<std::string> final_name = std::nullopt;
};

inline constexpr wchar_t kLayoutRefusedMessage[] =
    L"Falsche Feldlänge- nur numerische Werte. Oder nicht definiert.";
inline constexpr wchar_t kTooManyFieldsMessage[] = L"Zu viele Felder - höchstens 19.";

// What became of one conversion.
struct CsvOutcome {
  std::string csv;  // the file it was to write
  bool written = false;
  std::wstring reason;               // why not, for the log
  const wchar_t* refusal = nullptr;  // the layout's own message, where the layout was refused
  // Of a written file: its records and the values cut at their first blank.
  std::optional<std::uint64_t> records;
  std::optional<std::uint64_t> cut_values;
  CsvReport report;
};

// The conversion without boxes: a written file goes to the log, a failure only
// comes back, so that a retry need not repeat it there. With write_to the
// file is only written there, and nothing is logged: its caller places it.
CsvOutcome WriteCsvOutput(const std::string& local_data_file_name, const CsvOptions& options,
                          ActivityLog& log);

// What the log calls the output: "CSV-Datei " or "Arbeitsmappe ".
std::wstring Noun(const CsvOptions& options);

// True when the CSV file has been written whole. A refused layout is shown
// through messages; every other failure is left to the caller to report. The
// outcome goes to the log either way.
bool ConvertToCsv(const std::string& local_data_file_name, const CsvOptions& options, MessageSink& messages,
                  ActivityLog& log = NoActivityLog());

}  // namespace tandor
