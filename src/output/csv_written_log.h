#pragma once
#include <string>
#include <string_view>

#include "csv_conversion.h"

namespace tandor {

// The activity log's line for a CSV file written. Values that lost text
// behind their first blank, and records whose length is not the layout's
// (their values may be shifted), are counted there when there were any, so
// that neither is silent. noun names the kind of file.
std::wstring CsvWrittenLogLine(const std::string& csv_file_name, const CsvReport& report,
                               std::wstring_view noun = L"CSV-Datei ");

}  // namespace tandor
