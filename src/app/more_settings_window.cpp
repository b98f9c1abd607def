/*
 * Runs a small modal window that edits one number of days. ShowModalOverOwner empties taken_, runs
 * the modal loop and returns taken_, which Button1Click alone fills once ParseBackupDays has
 * accepted the text. Closing the window in another way therefore returns nothing.
 */
#include "more_settings_window.h"

#include <string>

namespace tandor {
namespace {

constexpr DWORD kMoreSettingsStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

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

TWeitereEinstellungen::TWeitereEinstellungen(HWND owner, MessageSink& messages, int sicherung_tage)
    : vcl::TForm(L"Weitere", kMoreSettingsCaption, {0, 0, 284, 73}, kMoreSettingsStyle),
      owner_(owner),
      messages_(messages) {
  // Owned, so it stays above the settings window and goes with it.
  if (owner_) SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner_));
  Realign();
  Sicherung_Tage.SetText(std::to_wstring(sicherung_tage < 0 ? 0 : sicherung_tage));
  Button1.OnClick = [this] { Button1Click(); };
  Button2.OnClick = [this] { Close(); };
}

void TWeitereEinstellungen::Button1Click() {
  const auto days = ParseBackupDays(Sicherung_Tage.Text());
  if (!days) {
    messages_.ShowMessage(L"Sicherungen löschen nach: bitte eine ganze Zahl von 0 bis " +
                          std::to_wstring(kMostBackupDays) + L" Tagen eingeben.");
    return;
  }
  taken_ = days;
  Close();
}

std::optional<int> TWeitereEinstellungen::ShowModalOverOwner() {
  taken_.reset();
  ShowModalOver(owner_);
  return taken_;
}

}  // namespace tandor
