#pragma once
#include <span>
#include <string>

#include "setting_table.h"

namespace tandor {

class TFormPosReg;

// Start-up: every value from the registry into its field. A value that cannot
// be read is stored from its design-time state, which the field then takes.
void LoadSettings(TFormPosReg& store, const std::wstring& key, SettingsFields& fields);
// "OK": every field's current content into the registry, changed or not.
void SaveSettings(TFormPosReg& store, const std::wstring& key, SettingsFields& fields);
// Only these fields' content, in the order given.
void SaveSettings(TFormPosReg& store, const std::wstring& key, SettingsFields& fields,
                  std::span<const SettingField> which);

}  // namespace tandor
