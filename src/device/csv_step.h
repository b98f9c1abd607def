#pragma once
#include <string>
#include <vector>

#include "activity_log.h"
#include "csv_conversion.h"
#include "layout_text.h"
#include "message_sink.h"

namespace tandor {

// The conversion as the transfer runs it: the settings as the window's
// controls hold them.
struct CsvOptions {
  std::vector<LayoutRow> layout;  // the rows of Feldlaengen
  CsvFormat format;
  CsvNaming naming;
};

inline constexpr wchar_t kLayoutRefusedMessage[] =
    L"Falsche Feldlänge- nur numerische Werte. Oder nicht definiert.";
inline constexpr wchar_t kTooManyFieldsMessage[] = L"Zu viele Felder - höchstens 19.";

// True when the CSV file has been written whole. A refused layout is shown
// through messages; every other failure is left to the caller to report. The
// outcome goes to the log either way.
bool ConvertToCsv(const std::string& local_data_file_name, const CsvOptions& options, MessageSink& messages,
                  ActivityLog& log = NoActivityLog());

}  // namespace tandor
