#include "more_settings_window.h"

#include <string>

namespace tandor {
namespace {

constexpr DWORD kMoreSettingsStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

// What the transfer makes of a stored choice: one it does not know is the
// default, so the window shows the choice in effect.
int ChoiceInEffect(int stored, const vcl::TRadioGroup& group) {
  return stored >= 0 && stored < group.Count() ? stored : 0;
}

}  // namespace

std::optional<int> ParseBackupDays(const std::wstring& text) {
  const auto first = text.find_first_not_of(L' ');
  // Empty text and text of blanks alone are refused, not read as 0.
  if (first == std::wstring::npos) return std::nullopt;
  const auto last = text.find_last_not_of(L' ');
  long long days = 0;
  for (std::size_t i = first; i <= last; ++i) {
    if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
    days = days * 10 + (text[i] - L'0');
    // Tested after each digit, so days never gets past 365009 and cannot overflow, however long
    // the text. Leading zeros do no harm: "007" gives 7.
    if (days > kMostBackupDays) return std::nullopt;
  }
  return static_cast<int>(days);
}

void CopyMoreSettings(const SettingsSnapshot& from, SettingsSnapshot& into) {
  for (const SettingField field : kMoreSettingFields) {
    const SettingInfo& info = Info(field);
    if (info.text) into.*info.text = from.*info.text;
    if (info.yes_no) into.*info.yes_no = from.*info.yes_no;
    if (info.number) into.*info.number = from.*info.number;
  }
}

TWeitereEinstellungen::TWeitereEinstellungen(HWND owner, MessageSink& messages,
                                             const SettingsSnapshot& values, OutputChoice output)
    : vcl::TForm(L"Weitere", kMoreSettingsCaption, {0, 0, 444, 250}, kMoreSettingsStyle),
      owner_(owner),
      messages_(messages),
      values_(values),
      output_(output) {
  // Owned, so it stays above the settings window and goes with it.
  if (owner_) SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner_));
  Realign();
  Sicherung_Tage.SetText(std::to_wstring(values.Sicherung_Tage < 0 ? 0 : values.Sicherung_Tage));
  Ausgabeformat.SetItemIndex(ChoiceInEffect(values.Ausgabeformat, Ausgabeformat));
  Zeichensatz.SetItemIndex(ChoiceInEffect(values.Zeichensatz, Zeichensatz));
  Vorhandene_Datei.SetItemIndex(ChoiceInEffect(values.Vorhandene_Datei, Vorhandene_Datei));
  Leerzeichen.SetItemIndex(ChoiceInEffect(values.Leerzeichen, Leerzeichen));
  CSV_Ordner.SetItemIndex(ChoiceInEffect(values.CSV_Ordner, CSV_Ordner));
  Hinweise_Infobereich.SetChecked(values.Hinweise_Infobereich);
  for (vcl::TRadioGroup* group : {&Ausgabeformat, &Zeichensatz, &Vorhandene_Datei, &Leerzeichen, &CSV_Ordner})
    group->OnClick = [this] { ApplyRules(); };
  ApplyRules();
  Button1.OnClick = [this] { Button1Click(); };
  Button2.OnClick = [this] { Close(); };
  CancelButton = &Button2;
  DefaultButton = &Button1;
}

void TWeitereEinstellungen::ApplyRules() {
  const bool workbook = Ausgabeformat.ItemIndex() == 1;
  for (vcl::TControl* format_choice : {&Ausgabeformat, &Leerzeichen, &CSV_Ordner})
    format_choice->SetEnabled(output_.converts);
  // A workbook has no charset of its own.
  Zeichensatz.SetEnabled(output_.converts && !workbook);
  // Only the unchanged copy and the fixed CSV name meet a file of their name.
  Vorhandene_Datei.SetEnabled(!output_.converts || output_.fixed_name);
  // A workbook cannot take records at its end; a stored "anhängen" stays
  // chosen, and the transfer waits instead.
  Vorhandene_Datei.SetItemEnabled(kAppend, !(output_.converts && workbook));
}

void TWeitereEinstellungen::Button1Click() {
  const auto days = ParseBackupDays(Sicherung_Tage.Text());
  if (!days) {
    messages_.ShowMessage(L"Sicherungen löschen nach: bitte eine ganze Zahl von 0 bis " +
                          std::to_wstring(kMostBackupDays) + L" Tagen eingeben.");
    return;
  }
  Take(*days);
  taken_ = values_;
  Close();
}

void TWeitereEinstellungen::Take(int days) {
  values_.Sicherung_Tage = days;
  values_.Ausgabeformat = Ausgabeformat.ItemIndex();
  values_.Zeichensatz = Zeichensatz.ItemIndex();
  values_.Vorhandene_Datei = Vorhandene_Datei.ItemIndex();
  values_.Leerzeichen = Leerzeichen.ItemIndex();
  values_.CSV_Ordner = CSV_Ordner.ItemIndex();
  values_.Hinweise_Infobereich = Hinweise_Infobereich.Checked();
}

std::optional<SettingsSnapshot> TWeitereEinstellungen::ShowModalOverOwner() {
  taken_.reset();
  ShowModalOver(owner_);
  return taken_;
}

}  // namespace tandor
