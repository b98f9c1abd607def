#pragma once
#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace tandor {

inline constexpr wchar_t kSettingsKey[] = L"Software\\Ostwerk\\Tandor_CSV\\Startwerte";
inline constexpr wchar_t kFormsKey[] = L"Software\\Ostwerk\\Tandor_CSV\\Forms";

// Every setting, named after the control that holds it. A field's initializer
// is the control's design-time state: what a missing or mistyped registry
// value is replaced with.
struct SettingsSnapshot {
  std::wstring ComPort;
  std::wstring Source_Datei;
  std::wstring CSV_Datei;
  std::wstring Ausgabepfad;
  std::wstring Sicherungspfad;
  std::wstring Export_Datei;
  // The stored layout text: one "Name=Length" line per field.
  std::wstring Feldlaengen;
  std::wstring Trennzeichen = L";";
  std::wstring Dateiendung;
  std::wstring Dateiname;
  std::wstring Wlan_port;
  std::wstring Suffix;
  bool Datei_loeschen = true;
  bool Anfuehrzeichen = false;
  bool Format_aendern = true;
  bool Felderbezeichner = false;
  bool Lockup = false;
  int DateiFormat = 0;
  int Modus = 0;
  // 0 USB, 1 Bluetooth, 2 WLAN, -1 none.
  int Interface_Auswahl = 0;
  bool Meldungen = true;
  std::wstring Lockup_Datei;
  std::wstring Lockup_Geraet;
  // Backups older than this many days are deleted; 0 keeps them forever.
  int Sicherung_Tage = 0;
  // Edited in "Weitere Einstellungen". 0 "CSV", 1 "Excel-Arbeitsmappe (.xlsx)".
  int Ausgabeformat = 0;
  // Of the CSV: 0 "unverändert" (the bytes as delivered), 1 "UTF-8 mit BOM".
  int Zeichensatz = 0;
  // Where the fixed CSV name or the unchanged copy meets a file of its name:
  // 0 "ersetzen", 1 "warten, bis abgeholt", 2 "anhängen".
  int Vorhandene_Datei = 0;
  // 0 "Wert endet am ersten Leerzeichen", 1 "nur Leerzeichen vorn und hinten entfernen".
  int Leerzeichen = 0;
  // The CSV's folder: 0 "Sicherungspfad", 1 "Ausgabe-Pfad".
  int CSV_Ordner = 0;
  // Failures as notices of the tray icon instead of boxes.
  bool Hinweise_Infobereich = false;

  bool operator==(const SettingsSnapshot&) const = default;
};

// The persisted settings, in load order.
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
  Sicherung_Tage,
  Ausgabeformat,
  Zeichensatz,
  Vorhandene_Datei,
  Leerzeichen,
  CSV_Ordner,
  Hinweise_Infobereich,
};

enum class SettingType { Text, YesNo, Integer };

// A registry value and the snapshot's field that holds it: exactly one of the
// three member pointers is set, the one of its type.
struct SettingInfo {
  SettingField field;
  const wchar_t* value_name;
  SettingType type;
  std::wstring SettingsSnapshot::*text = nullptr;
  bool SettingsSnapshot::*yes_no = nullptr;
  int SettingsSnapshot::*number = nullptr;
};

namespace setting_rows {
constexpr SettingInfo Text(SettingField f, const wchar_t* name, std::wstring SettingsSnapshot::*m) {
  return {f, name, SettingType::Text, m, nullptr, nullptr};
}
constexpr SettingInfo YesNo(SettingField f, const wchar_t* name, bool SettingsSnapshot::*m) {
  return {f, name, SettingType::YesNo, nullptr, m, nullptr};
}
constexpr SettingInfo Integer(SettingField f, const wchar_t* name, int SettingsSnapshot::*m) {
  return {f, name, SettingType::Integer, nullptr, nullptr, m};
}
}  // namespace setting_rows

// The one table of the settings: a new setting is a row here and a field of
// SettingsSnapshot.
inline constexpr std::array<SettingInfo, 30> kSettings = [] {
  using F = SettingField;
  using S = SettingsSnapshot;
  using namespace setting_rows;
  return std::array<SettingInfo, 30>{{
      Text(F::ComPort, L"Com_Port", &S::ComPort),
      Text(F::Source_Datei, L"Tandor_Datei", &S::Source_Datei),
      Text(F::CSV_Datei, L"CSV_Datei", &S::CSV_Datei),
      Text(F::Ausgabepfad, L"Pfad", &S::Ausgabepfad),
      Text(F::Sicherungspfad, L"Sicherungspfad", &S::Sicherungspfad),
      Text(F::Export_Datei, L"Export_Datei", &S::Export_Datei),
      Text(F::Feldlaengen, L"Feldlaengen", &S::Feldlaengen),
      Text(F::Trennzeichen, L"Trennzeichen", &S::Trennzeichen),
      Text(F::Dateiendung, L"Dateiendung", &S::Dateiendung),
      Text(F::Dateiname, L"Dateiname", &S::Dateiname),
      Text(F::Wlan_port, L"Wlan_port", &S::Wlan_port),
      Text(F::Suffix, L"Suffix", &S::Suffix),
      YesNo(F::Datei_loeschen, L"Datei_loeschen", &S::Datei_loeschen),
      YesNo(F::Anfuehrzeichen, L"Anfuehrzeichen", &S::Anfuehrzeichen),
      YesNo(F::Format_aendern, L"Format_aendern", &S::Format_aendern),
      YesNo(F::Felderbezeichner, L"Felderbezeichner", &S::Felderbezeichner),
      YesNo(F::Lockup, L"Lockup", &S::Lockup),
      Integer(F::DateiFormat, L"DateiFormat", &S::DateiFormat),
      Integer(F::Modus, L"Modus", &S::Modus),
      Integer(F::Interface_Auswahl, L"Interface", &S::Interface_Auswahl),
      YesNo(F::Meldungen, L"Meldungen", &S::Meldungen),
      Text(F::Lockup_Datei, L"LockupDatei", &S::Lockup_Datei),
      Text(F::Lockup_Geraet, L"Lockup_Geraet", &S::Lockup_Geraet),
      Integer(F::Sicherung_Tage, L"Sicherung_Tage", &S::Sicherung_Tage),
      Integer(F::Ausgabeformat, L"Ausgabeformat", &S::Ausgabeformat),
      Integer(F::Zeichensatz, L"Zeichensatz", &S::Zeichensatz),
      Integer(F::Vorhandene_Datei, L"Vorhandene_Datei", &S::Vorhandene_Datei),
      Integer(F::Leerzeichen, L"Leerzeichen", &S::Leerzeichen),
      Integer(F::CSV_Ordner, L"CSV_Ordner", &S::CSV_Ordner),
      YesNo(F::Hinweise_Infobereich, L"Hinweise_Infobereich", &S::Hinweise_Infobereich),
  }};
}();

// Info() indexes the table by field, and each row names its own type's field.
constexpr bool WellFormed() {
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    const SettingInfo& row = kSettings[i];
    if (static_cast<std::size_t>(row.field) != i) return false;
    const int set = (row.text != nullptr) + (row.yes_no != nullptr) + (row.number != nullptr);
    if (set != 1) return false;
    if ((row.type == SettingType::Text) != (row.text != nullptr)) return false;
    if ((row.type == SettingType::YesNo) != (row.yes_no != nullptr)) return false;
  }
  return true;
}
static_assert(WellFormed());

constexpr const SettingInfo& Info(SettingField field) {
  return kSettings[static_cast<std::size_t>(field)];
}

// A setting's design-time state.
std::wstring DefaultText(const SettingInfo& info);
bool DefaultChecked(const SettingInfo& info);
int DefaultIndex(const SettingInfo& info);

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

// Every field as the controls hold it now.
SettingsSnapshot ReadSnapshot(SettingsFields& fields);

// Where the layers above find the settings in effect. A piece of work holds
// the snapshot it started with, so a transfer never sees half of an edit.
class SettingsSource {
 public:
  virtual ~SettingsSource() = default;
  virtual std::shared_ptr<const SettingsSnapshot> Get() const = 0;
};

// The settings in effect, replaced as a whole. User-interface thread only.
class CurrentSettings final : public SettingsSource {
 public:
  explicit CurrentSettings(SettingsSnapshot initial = {})
      : current_(std::make_shared<const SettingsSnapshot>(std::move(initial))) {}
  std::shared_ptr<const SettingsSnapshot> Get() const override { return current_; }
  void Replace(SettingsSnapshot next) {
    current_ = std::make_shared<const SettingsSnapshot>(std::move(next));
  }

 private:
  std::shared_ptr<const SettingsSnapshot> current_;
};

}  // namespace tandor
