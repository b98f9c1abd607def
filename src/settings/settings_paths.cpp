/*
 * Finds the paths and file names in the current settings that the ANSI code page cannot hold
 * exactly, and blocks work that would use them. A table pairs each setting with its caption and a
 * test of whether the chosen modes use it; the offending settings are collected in table order.
 * The guard turns that list into a state text, which decides whether the user sees another box.
 */
#include "settings_paths.h"

#include <cstdio>

#include "ansi.h"

namespace tandor {
namespace {

struct PathRow {
  SettingField field;
  const wchar_t* caption;
  bool (*in_use)(const SettingsSnapshot&);
};

// Format_aendern and DateiFormat select the rows: false checks Ausgabepfad, true with DateiFormat
// 0 checks Suffix and Dateiendung, true with another value checks Dateiname. Each field here must
// be a Text setting, because UnholdablePaths goes through its text member pointer, which is null
// for the other types.
constexpr PathRow kPathRows[] = {
    {SettingField::Ausgabepfad, L"Ausgabe-Pfad:",
     [](const SettingsSnapshot& s) { return !s.Format_aendern; }},
    {SettingField::Sicherungspfad, L"Sicherungspfad:", [](const SettingsSnapshot&) { return true; }},
    {SettingField::Lockup_Datei, L"Dateipfad Lockup-Datei:",
     [](const SettingsSnapshot& s) { return s.Lockup; }},
    {SettingField::CSV_Datei, L"CSV-Datei:", [](const SettingsSnapshot& s) { return s.Lockup; }},
    // The CSV file's name is joined to the backup folder.
    {SettingField::Suffix, L"Suffix:",
     [](const SettingsSnapshot& s) { return s.Format_aendern && s.DateiFormat == 0; }},
    {SettingField::Dateiendung, L"Datei-Endung:",
     [](const SettingsSnapshot& s) { return s.Format_aendern && s.DateiFormat == 0; }},
    {SettingField::Dateiname, L"Dateiname:",
     [](const SettingsSnapshot& s) { return s.Format_aendern && s.DateiFormat != 0; }},
};

bool IsFolder(SettingField field) {
  return field == SettingField::Ausgabepfad || field == SettingField::Sicherungspfad ||
         field == SettingField::Lockup_Datei;
}

std::optional<std::wstring> FirstUnholdable(std::wstring_view text) {
  if (ToAnsiExact(text)) return std::nullopt;
  for (std::size_t i = 0; i < text.size();) {
    // A surrogate pair is tested as one character, since neither half converts alone. A lone
    // surrogate, or a high one at the very end, is taken as a single unit.
    const bool pair = i + 1 < text.size() && text[i] >= 0xD800 && text[i] < 0xDC00 && text[i + 1] >= 0xDC00 &&
                      text[i + 1] < 0xE000;
    const std::size_t n = pair ? 2 : 1;
    if (!ToAnsiExact(text.substr(i, n))) return std::wstring(text.substr(i, n));
    i += n;
  }
  // Each character alone fits, only their sequence does not: name the first.
  return std::wstring(text.substr(0, 1));
}

std::wstring CodePoint(std::wstring_view c) {
  unsigned long v = static_cast<unsigned long>(c[0]);
  // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, printed as U+1F600.
  if (c.size() == 2) v = 0x10000 + ((v - 0xD800) << 10) + (static_cast<unsigned long>(c[1]) - 0xDC00);
  wchar_t text[16];
  std::swprintf(text, 16, L"U+%04lX", v);
  return text;
}

}  // namespace

std::vector<UnholdablePath> UnholdablePaths(const SettingsSnapshot& settings) {
  std::vector<UnholdablePath> found;
  for (const PathRow& row : kPathRows) {
    if (!row.in_use(settings)) continue;
    if (auto c = FirstUnholdable(settings.*Info(row.field).text))
      found.push_back({row.field, row.caption, std::move(*c)});
  }
  return found;
}

std::wstring UnholdablePathText(const UnholdablePath& path) {
  const bool folder = IsFolder(path.field);
  return std::wstring(folder ? L"Der Pfad" : L"Der Name") + L" in „" + std::wstring(path.caption) +
         L"“ enthält das Zeichen „" + path.character +
         L"“, das Windows hier nicht in Dateinamen für die Terminal-Bibliothek umsetzen kann. Bitte einen "
         L"anderen " +
         (folder ? L"Ordner" : L"Namen") + L" wählen.";
}

bool PathGuard::Usable(const SettingsSnapshot& settings) {
  const auto found = UnholdablePaths(settings);
  if (found.empty()) {
    // Ending the state and forgetting the shown one lets the same fault, if it comes back later,
    // raise a box again.
    if (!shown_.empty()) states_.End("paths");
    shown_.clear();
    return true;
  }
  std::wstring state;
  // Every path found goes into the state, though box and log line name just the first; a change in
  // a later path therefore counts as a new state.
  for (const auto& p : found) state += std::wstring(p.caption) + L" " + p.character + L"; ";
  const UnholdablePath& first = found.front();
  states_.Report("paths",
                 L"Keine Übertragung: „" + std::wstring(first.caption) + L"“ enthält „" + first.character +
                     L"“ (" + CodePoint(first.character) + L"), das die ANSI-Codepage nicht genau hält",
                 state);
  if (state == shown_) return false;
  // Remembered before the box: work nested in its modal loop shows no second one.
  shown_ = state;
  messages_.ShowMessage(UnholdablePathText(first));
  return false;
}

}  // namespace tandor
