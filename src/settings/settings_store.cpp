#include "settings_store.h"

#include <iterator>

#include "Formposreg.h"

namespace tandor {
namespace {

// The design-time state is the scratch value: what a missing or mistyped value
// is replaced with, in the registry and in the field alike.
void LoadOne(TFormPosReg& store, const std::wstring& key, SettingsFields& fields, SettingField field) {
  const SettingInfo& info = Info(field);
  switch (info.type) {
    case SettingType::Text: {
      std::wstring value = DefaultText(info);
      store.ReadString(key, info.value_name, value);
      fields.SetText(field, value);
      break;
    }
    case SettingType::YesNo: {
      bool value = DefaultChecked(info);
      store.ReadBool(key, info.value_name, value);
      fields.SetChecked(field, value);
      break;
    }
    case SettingType::Integer: {
      int value = DefaultIndex(info);
      store.ReadInteger(key, info.value_name, value);
      fields.SetItemIndex(field, value);
      break;
    }
  }
}

void SaveOne(TFormPosReg& store, const std::wstring& key, SettingsFields& fields, SettingField field) {
  const SettingInfo& info = Info(field);
  switch (info.type) {
    case SettingType::Text:
      store.WriteString(key, info.value_name, fields.Text(field));
      break;
    case SettingType::YesNo:
      store.WriteBool(key, info.value_name, fields.Checked(field));
      break;
    case SettingType::Integer:
      store.WriteInteger(key, info.value_name, fields.ItemIndex(field));
      break;
  }
}

// The order in which "OK" writes the values.
constexpr SettingField kSaveOrder[] = {
    SettingField::Export_Datei,   SettingField::Source_Datei,     SettingField::Ausgabepfad,
    SettingField::Sicherungspfad, SettingField::CSV_Datei,        SettingField::Lockup_Datei,
    SettingField::Lockup_Geraet,  SettingField::Feldlaengen,      SettingField::Trennzeichen,
    SettingField::Dateiendung,    SettingField::Dateiname,        SettingField::Wlan_port,
    SettingField::Suffix,         SettingField::Anfuehrzeichen,   SettingField::Meldungen,
    SettingField::Format_aendern, SettingField::Datei_loeschen,   SettingField::Lockup,
    SettingField::Modus,          SettingField::DateiFormat,      SettingField::Interface_Auswahl,
    SettingField::ComPort,        SettingField::Felderbezeichner, SettingField::Sicherung_Tage,
    SettingField::Ausgabeformat,  SettingField::Zeichensatz,      SettingField::Vorhandene_Datei,
    SettingField::Leerzeichen,    SettingField::CSV_Ordner,       SettingField::Hinweise_Infobereich,
};
static_assert(std::size(kSaveOrder) == kSettings.size());

}  // namespace

void LoadSettings(TFormPosReg& store, const std::wstring& key, SettingsFields& fields) {
  // ComPort comes first: on first start its read creates the key, so every
  // later text read finds the key and takes a missing value as empty text.
  for (const SettingInfo& info : kSettings) LoadOne(store, key, fields, info.field);
}

void SaveSettings(TFormPosReg& store, const std::wstring& key, SettingsFields& fields) {
  SaveSettings(store, key, fields, kSaveOrder);
}

void SaveSettings(TFormPosReg& store, const std::wstring& key, SettingsFields& fields,
                  std::span<const SettingField> which) {
  for (SettingField field : which) SaveOne(store, key, fields, field);
}

}  // namespace tandor
