#pragma once
#include "csv_step.h"
#include "setting_table.h"

namespace tandor {

// The conversion's settings in a snapshot. The layout as saved: a row without
// name and length is no field.
CsvOptions ConversionOf(const SettingsSnapshot& settings);

// "Vorhandene Datei" as chosen; a value the window never writes reads as
// "ersetzen".
ExistingFile ExistingChoiceOf(const SettingsSnapshot& settings);

}  // namespace tandor
