/*
 * Builds the tray tooltip from a time and a file name, shortening only the name so that the fixed
 * text before it survives.
 */
#include "tray_hint.h"

#include <cwchar>

namespace tandor {

std::wstring LastTransferHint(const ClockReading& t, const std::wstring& file_name) {
  wchar_t when[64];
  std::swprintf(when, 64, L"%02d.%02d.%04d %02d:%02d", t.day, t.month, t.year, t.hour, t.minute);
  std::wstring hint = std::wstring(kTrayHint) + L"\nLetzte Übertragung: " + when + L" \u2013 ";
  if (hint.size() + file_name.size() <= kTrayHintRoom) return hint + file_name;
  if (hint.size() + 1 > kTrayHintRoom) return hint.substr(0, kTrayHintRoom);
  // The fixed part takes 50 characters, so 77 remain; a 78-character name keeps 76 and the
  // ellipsis.
  std::size_t keep = kTrayHintRoom - hint.size() - 1;
  // Never end on the first half of a surrogate pair.
  if (keep > 0 && file_name[keep - 1] >= 0xD800 && file_name[keep - 1] <= 0xDBFF) --keep;
  return hint + file_name.substr(0, keep) + L"\u2026";
}

}  // namespace tandor
