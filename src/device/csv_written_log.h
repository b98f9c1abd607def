#pragma once
#include <string>

#include "csv_conversion.h"

namespace tandor {

// The activity log's line for a CSV file written. Values that lost text
// behind their first blank are counted there when there were any, so that
// loss is never silent.
std::wstring CsvWrittenLogLine(const std::string& csv_file_name, const CsvReport& report);

}  // namespace tandor
