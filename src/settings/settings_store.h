#pragma once
#include <array>
#include <cstddef>
#include <string>

namespace tandor {

class TFormPosReg;

inline constexpr wchar_t kSettingsKey[] = L"Software\\Ostwerk\\Tandor_CSV\\Startwerte";
inline constexpr wchar_t kFormsKey[] = L"Software\\Ostwerk\\Tandor_CSV\\Forms";

// The persisted settings, named after their controls, in load order.
enum class SettingField {
  ComPort,
  Source_Datei,
  CSV_Datei,
  Ausgabepfad,
  Sicherungspfad,
  Export_Datei,
  Feldlaengen,
  Trennzeichen,
  Dateiendung,
  Dateiname,
  Wlan_port,
  Suffix,
  Datei_loeschen,
  Anfuehrzeichen,
  Format_aendern,
  Felderbezeichner,
  Lockup,
  DateiFormat,
  Modus,
  Interface_Auswahl,
  Meldungen,
  Lockup_Datei,
  Lockup_Geraet,
};

enum class SettingType { Text, YesNo, Integer };

// A registry value and its control's design-time state, which is also what a
// missing or mistyped value is replaced with.
struct SettingInfo {
  SettingField field;
  const wchar_t* value_name;
  SettingType type;
  const wchar_t* default_text;
  bool default_checked;
  int default_index;
};

inline constexpr std::array<SettingInfo, 23> kSettings = {{
    {SettingField::ComPort, L"Com_Port", SettingType::Text, L"", false, 0},
    {SettingField::Source_Datei, L"Tandor_Datei", SettingType::Text, L"", false, 0},
    {SettingField::CSV_Datei, L"CSV_Datei", SettingType::Text, L"", false, 0},
    {SettingField::Ausgabepfad, L"Pfad", SettingType::Text, L"", false, 0},
    {SettingField::Sicherungspfad, L"Sicherungspfad", SettingType::Text, L"", false, 0},
    {SettingField::Export_Datei, L"Export_Datei", SettingType::Text, L"", false, 0},
    {SettingField::Feldlaengen, L"Feldlaengen", SettingType::Text, L"", false, 0},
    {SettingField::Trennzeichen, L"Trennzeichen", SettingType::Text, L";", false, 0},
    {SettingField::Dateiendung, L"Dateiendung", SettingType::Text, L"", false, 0},
    {SettingField::Dateiname, L"Dateiname", SettingType::Text, L"", false, 0},
    {SettingField::Wlan_port, L"Wlan_port", SettingType::Text, L"", false, 0},
    {SettingField::Suffix, L"Suffix", SettingType::Text, L"", false, 0},
    {SettingField::Datei_loeschen, L"Datei_loeschen", SettingType::YesNo, L"", true, 0},
    {SettingField::Anfuehrzeichen, L"Anfuehrzeichen", SettingType::YesNo, L"", false, 0},
    {SettingField::Format_aendern, L"Format_aendern", SettingType::YesNo, L"", true, 0},
    {SettingField::Felderbezeichner, L"Felderbezeichner", SettingType::YesNo, L"", false, 0},
    {SettingField::Lockup, L"Lockup", SettingType::YesNo, L"", false, 0},
    {SettingField::DateiFormat, L"DateiFormat", SettingType::Integer, L"", false, 0},
    {SettingField::Modus, L"Modus", SettingType::Integer, L"", false, 0},
    {SettingField::Interface_Auswahl, L"Interface", SettingType::Integer, L"", false, 0},
    {SettingField::Meldungen, L"Meldungen", SettingType::YesNo, L"", true, 0},
    {SettingField::Lockup_Datei, L"LockupDatei", SettingType::Text, L"", false, 0},
    {SettingField::Lockup_Geraet, L"Lockup_Geraet", SettingType::Text, L"", false, 0},
}};

// Info() indexes the table by field.
constexpr bool InFieldOrder() {
  for (std::size_t i = 0; i < kSettings.size(); ++i)
    if (static_cast<std::size_t>(kSettings[i].field) != i) return false;
  return true;
}
static_assert(InFieldOrder());

constexpr const SettingInfo& Info(SettingField field) {
  return kSettings[static_cast<std::size_t>(field)];
}

// The settings as the window holds them: its controls, and ComPort. Text of
// Feldlaengen is the stored layout text (FormatLayoutText/ParseLayoutText);
// the window converts it to and from its rows. SetItemIndex clamps as a radio
// group does (below -1 to -1, past the last item to the last item).
class SettingsFields {
 public:
  virtual ~SettingsFields() = default;
  virtual std::wstring Text(SettingField field) = 0;
  virtual void SetText(SettingField field, const std::wstring& text) = 0;
  virtual bool Checked(SettingField field) = 0;
  virtual void SetChecked(SettingField field, bool checked) = 0;
  virtual int ItemIndex(SettingField field) = 0;
  virtual void SetItemIndex(SettingField field, int index) = 0;
};

// Start-up: every value from the registry into its field. A value that cannot
// be read is stored from its design-time state, which the field then takes.
void LoadSettings(TFormPosReg& store, const std::wstring& key, SettingsFields& fields);
// "OK": every field's current content into the registry, changed or not.
void SaveSettings(TFormPosReg& store, const std::wstring& key, SettingsFields& fields);

}  // namespace tandor
