#pragma once
#include <string>

#include "csv_conversion.h"

namespace tandor {

// The activity log's line for a CSV file written. Values that lost text
// behind their first blank, and records whose length is not the layout's
// (their values may be shifted), are counted there when there were any, so
// that neither is silent.
std::wstring CsvWrittenLogLine(const std::string& csv_file_name, const CsvReport& report);

}  // namespace tandor
