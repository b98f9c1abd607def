/*
 * Uses each row's member pointer to reach its snapshot field, both for defaults and for reading
 * the window's controls.
 */
#include "setting_table.h"

namespace tandor {

std::wstring DefaultText(const SettingInfo& info) {
  // A fresh snapshot supplies the initializer, such as ";" for Trennzeichen; a row of another type
  // gives empty text.
  return info.text ? SettingsSnapshot{}.*info.text : std::wstring();
}

bool DefaultChecked(const SettingInfo& info) {
  return info.yes_no && SettingsSnapshot{}.*info.yes_no;
}

int DefaultIndex(const SettingInfo& info) {
  return info.number ? SettingsSnapshot{}.*info.number : 0;
}

SettingsSnapshot ReadSnapshot(SettingsFields& fields) {
  SettingsSnapshot snapshot;
  for (const SettingInfo& info : kSettings) {
    // The type picks the one pointer that WellFormed proves non-null.
    switch (info.type) {
      case SettingType::Text:
        snapshot.*info.text = fields.Text(info.field);
        break;
      case SettingType::YesNo:
        snapshot.*info.yes_no = fields.Checked(info.field);
        break;
      case SettingType::Integer:
        snapshot.*info.number = fields.ItemIndex(info.field);
        break;
    }
  }
  return snapshot;
}

}  // namespace tandor
