#pragma once
#include <windows.h>

#include <optional>

#include "controls.h"
#include "form.h"
#include "message_sink.h"

namespace tandor {

// The most days "Sicherungen löschen nach" takes: a hundred years.
inline constexpr int kMostBackupDays = 36500;

// The days typed, when they are a whole number from 0 to kMostBackupDays
// (blanks around it allowed).
std::optional<int> ParseBackupDays(const std::wstring& text);

// "Weitere Einstellungen": settings seldom changed, edited here and saved by
// "OK" of the settings window with the others.
class TWeitereEinstellungen : public vcl::TForm {
 public:
  // owner is kept disabled while the window shows modally; messages shows
  // why a value is refused.
  TWeitereEinstellungen(HWND owner, MessageSink& messages, int sicherung_tage);

  // Modal until closed; the days when closed with "OK", else nothing.
  std::optional<int> ShowModalOverOwner();
  // "OK": takes a valid value and closes, or says why not and stays.
  void Button1Click();

  vcl::TLabel Label1{*this, L"Label1", {8, 12, 210, 13}, L"Sicherungen löschen nach (Tagen, 0 = nie):"};
  vcl::TEdit Sicherung_Tage{*this, L"Sicherung_Tage", {226, 8, 50, 21}};
  vcl::TButton Button1{*this, L"Button1", {120, 40, 75, 25}, L"OK"};
  vcl::TButton Button2{*this, L"Button2", {201, 40, 75, 25}, L"Abbrechen"};

 private:
  HWND owner_;
  MessageSink& messages_;
  std::optional<int> taken_;
};

inline constexpr wchar_t kMoreSettingsCaption[] = L"Weitere Einstellungen";

}  // namespace tandor
