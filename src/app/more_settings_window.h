#pragma once
#include <windows.h>

#include <optional>

#include "controls.h"
#include "form.h"
#include "message_sink.h"
#include "setting_table.h"

namespace tandor {

// The most days "Sicherungen löschen nach" takes: a hundred years.
inline constexpr int kMostBackupDays = 36500;

// The days typed, when they are a whole number from 0 to kMostBackupDays
// (blanks around it allowed).
std::optional<int> ParseBackupDays(const std::wstring& text);

// The settings "Weitere Einstellungen" edits: those without a control in the
// settings window, in the order its "OK" writes them.
inline constexpr SettingField kMoreSettingFields[] = {
    SettingField::Sicherung_Tage,       SettingField::Ausgabeformat, SettingField::Zeichensatz,
    SettingField::Vorhandene_Datei,     SettingField::Leerzeichen,   SettingField::CSV_Ordner,
    SettingField::Hinweise_Infobereich,
};

// Those fields of from into into; the rest of into stays.
void CopyMoreSettings(const SettingsSnapshot& from, SettingsSnapshot& into);

// What the settings window's options say of the output as they stand now,
// saved or not: they decide which choices here apply.
struct OutputChoice {
  bool converts = true;     // "Format verändern"
  bool fixed_name = false;  // "Datei-Format:" at "Dateiname"
};

// "Weitere Einstellungen": settings seldom changed, over the settings window.
class TWeitereEinstellungen : public vcl::TForm {
 public:
  // The items of "Vorhandene Datei".
  static constexpr int kReplace = 0;
  static constexpr int kWait = 1;
  static constexpr int kAppend = 2;

  // owner is kept disabled while the window shows modally; messages shows
  // why a value is refused; values holds the fields of kMoreSettingFields.
  TWeitereEinstellungen(HWND owner, MessageSink& messages, const SettingsSnapshot& values,
                        OutputChoice output);

  // Modal until closed; the values, the window's fields as chosen, when
  // closed with "OK", else nothing.
  std::optional<SettingsSnapshot> ShowModalOverOwner();
  // "OK": takes valid values and closes, or says why not and stays.
  void Button1Click();
  // Which choices apply, from the output and the chosen format.
  void ApplyRules();

  vcl::TLabel Label1{*this, L"Label1", {8, 12, 210, 13}, L"Sicherungen löschen nach (Tagen, 0 = nie):"};
  vcl::TEdit Sicherung_Tage{*this, L"Sicherung_Tage", {226, 8, 50, 21}};
  vcl::TRadioGroup Ausgabeformat{
      *this, L"Ausgabeformat", {8, 40, 250, 53}, L"Ausgabeformat", {L"CSV", L"Excel-Arbeitsmappe (.xlsx)"}};
  vcl::TRadioGroup CSV_Ordner{
      *this, L"CSV_Ordner", {266, 40, 170, 53}, L"CSV-Ordner", {L"Sicherungspfad", L"Ausgabe-Pfad"}};
  vcl::TRadioGroup Zeichensatz{
      *this, L"Zeichensatz", {8, 99, 250, 53}, L"Zeichensatz", {L"unverändert", L"UTF-8 mit BOM"}};
  vcl::TRadioGroup Vorhandene_Datei{*this,
                                    L"Vorhandene_Datei",
                                    {266, 99, 170, 72},
                                    L"Vorhandene Datei",
                                    {L"ersetzen", L"warten, bis abgeholt", L"anhängen"}};
  vcl::TRadioGroup Leerzeichen{
      *this,
      L"Leerzeichen",
      {8, 158, 250, 53},
      L"Leerzeichen",
      {L"Wert endet am ersten Leerzeichen", L"nur Leerzeichen vorn und hinten entfernen"}};
  vcl::TCheckBox Hinweise_Infobereich{
      *this, L"Hinweise_Infobereich", {8, 221, 200, 17}, L"Hinweise statt Meldungsfenster"};
  vcl::TButton Button1{*this, L"Button1", {280, 217, 75, 25}, L"OK"};
  vcl::TButton Button2{*this, L"Button2", {361, 217, 75, 25}, L"Abbrechen"};

 private:
  // The window's fields into values_.
  void Take(int days);

  HWND owner_;
  MessageSink& messages_;
  SettingsSnapshot values_;
  OutputChoice output_;
  std::optional<SettingsSnapshot> taken_;
};

inline constexpr wchar_t kMoreSettingsCaption[] = L"Weitere Einstellungen";

}  // namespace tandor
