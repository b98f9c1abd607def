/*
 * Checks which settings hold a character that the ANSI code page cannot keep exactly, and how the
 * user and the log learn of it. UnholdablePaths looks only at settings the chosen mode uses and
 * gives the first such character of each; UnholdablePathText words one of these for a message box.
 * PathGuard answers whether the settings are usable and keeps repeated refusals from showing the
 * same box again. The tests start from Plain() and change just what a case needs.
 */
#include "settings_paths.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ansi.h"
#include "recording_activity_log.h"
#include "recording_messages.h"

namespace tandor {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// UnholdablePath. Inside the unnamed namespace it would not be found, and failures would print raw
// bytes.
void PrintTo(const UnholdablePath& p, std::ostream* out) {
  *out << ToUtf8(std::wstring(p.caption)) << " " << ToUtf8(p.character);
}

namespace {

using F = SettingField;

// Every path the window offers, all holdable, converting to CSV by stamp.
SettingsSnapshot Plain() {
  SettingsSnapshot s;
  // Not plain ASCII, yet holdable: a check that refused everything beyond ASCII would fail the
  // first case.
  s.Sicherungspfad = L"C:\\Gr\u00F6\u00DFe\\";
  s.Ausgabepfad = L"C:\\Aus\\";
  s.Lockup_Datei = L"C:\\Lookup\\";
  s.CSV_Datei = L"artikel.csv";
  s.Suffix = L"INV_";
  s.Dateiendung = L".csv";
  s.Dateiname = L"bestand.csv";
  s.Source_Datei = L"\\Daten\\INVENT.TXT";
  s.Format_aendern = true;
  // With 0 the CSV name is built from parts such as Suffix; with 1 it is the fixed Dateiname. Only
  // the setting in use may be reported.
  s.DateiFormat = 0;
  s.Lockup = false;
  return s;
}

TEST(UnholdablePaths, NamesEachPathInUseWithItsFirstUnholdableCharacter) {
  struct Case {
    const char* name;
    std::function<void(SettingsSnapshot&)> change;
    std::vector<UnholdablePath> expected;
  };
  // A best-fit conversion would turn U+0141 into a plain L and so name a different folder without
  // any error, which is why such letters count as unholdable. U+1F600 takes two units where
  // wchar_t has 16 bits, and both must be returned together.
  const Case cases[] = {
      {"all holdable", [](SettingsSnapshot&) {}, {}},
      {"a letter best fit would make L",
       [](SettingsSnapshot& s) { s.Sicherungspfad = L"C:\\\u0141ager\\"; },
       {{F::Sicherungspfad, L"Sicherungspfad:", L"\u0141"}}},
      {"a fullwidth backslash",
       [](SettingsSnapshot& s) { s.Sicherungspfad = L"C:\\Lager\uFF3C"; },
       {{F::Sicherungspfad, L"Sicherungspfad:", L"\uFF3C"}}},
      {"the first of several",
       [](SettingsSnapshot& s) { s.Sicherungspfad = L"C:\\a\u20AC\u0141\\"; },
       {{F::Sicherungspfad, L"Sicherungspfad:", L"\u20AC"}}},
      {"a character beyond the basic plane is named whole",
       [](SettingsSnapshot& s) { s.Sicherungspfad = L"C:\\\U0001F600\\"; },
       {{F::Sicherungspfad, L"Sicherungspfad:", L"\U0001F600"}}},
      {"the output folder only when copying unchanged",
       [](SettingsSnapshot& s) { s.Ausgabepfad = L"C:\\\u0141\\"; },
       {}},
      {"the output folder of an unchanged copy",
       [](SettingsSnapshot& s) {
         s.Ausgabepfad = L"C:\\\u0141\\";
         // An unchanged copy goes to the output folder, so the same bad letter that was ignored in
         // the case before is now reported.
         s.Format_aendern = false;
       },
       {{F::Ausgabepfad, L"Ausgabe-Pfad:", L"\u0141"}}},
      {"the CSV name's parts by its naming rule",
       [](SettingsSnapshot& s) {
         // Both names are bad, but DateiFormat is still 0, so Dateiname is not in use and goes
         // unreported.
         s.Suffix = L"\u0141_";
         s.Dateiname = L"\u0142.csv";
       },
       {{F::Suffix, L"Suffix:", L"\u0141"}}},
      {"the fixed CSV name",
       [](SettingsSnapshot& s) {
         s.Dateiendung = L".\u0141";
         s.Dateiname = L"\u0142.csv";
         // Now the choice is reversed: the bad Dateiendung is passed over and Dateiname is named.
         s.DateiFormat = 1;
       },
       {{F::Dateiname, L"Dateiname:", L"\u0142"}}},
      {"no CSV name when copying unchanged",
       [](SettingsSnapshot& s) {
         s.Suffix = L"\u0141_";
         // An unchanged copy makes no CSV file, so the bad Suffix does not matter.
         s.Format_aendern = false;
       },
       {}},
      {"the lookup file's folder and name only when it is sent",
       [](SettingsSnapshot& s) {
         // Plain() leaves Lockup off, so neither of these two is looked at.
         s.Lockup_Datei = L"C:\\\u0141\\";
         s.CSV_Datei = L"\uFF3C.csv";
       },
       {}},
      {"the lookup file's folder and name",
       [](SettingsSnapshot& s) {
         s.Lockup_Datei = L"C:\\\u0141\\";
         s.CSV_Datei = L"\uFF3C.csv";
         // Switching the lookup file on brings both into use. Each gets its own entry, the folder
         // before the name.
         s.Lockup = true;
       },
       {{F::Lockup_Datei, L"Dateipfad Lockup-Datei:", L"\u0141"}, {F::CSV_Datei, L"CSV-Datei:", L"\uFF3C"}}},
      {"terminal paths are the terminal's",
       [](SettingsSnapshot& s) {
         // These paths belong to the terminal's own file system and are not reported, even with
         // Lockup on.
         s.Source_Datei = L"\\\u0141\\INVENT.TXT";
         s.Lockup_Geraet = L"\\\u0141\\";
         s.Export_Datei = L"\u0141.TXT";
         s.Lockup = true;
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh snapshot for each case, so that no change carries over to the next.
    SettingsSnapshot s = Plain();
    c.change(s);
    EXPECT_EQ(UnholdablePaths(s), c.expected);
  }
}

TEST(UnholdablePaths, TheBoxNamesTheSettingAndTheCharacter) {
  EXPECT_EQ(
      UnholdablePathText({F::Sicherungspfad, L"Sicherungspfad:", L"\u0141"}),
      L"Der Pfad in „Sicherungspfad:“ enthält das Zeichen „\u0141“, das Windows hier nicht in Dateinamen "
      L"für die Terminal-Bibliothek umsetzen kann. Bitte einen anderen Ordner wählen.");
  // A part of a file name gets other words than a folder: "Der Name" and "Namen wählen" in place
  // of "Der Pfad" and "Ordner wählen".
  EXPECT_EQ(UnholdablePathText({F::Suffix, L"Suffix:", L"\u0141"}),
            L"Der Name in „Suffix:“ enthält das Zeichen „\u0141“, das Windows hier nicht in Dateinamen "
            L"für die Terminal-Bibliothek umsetzen kann. Bitte einen anderen Namen wählen.");
}

TEST(PathGuard, ShowsItsBoxAndLineOncePerState) {
  test::RecordingMessages messages;
  test::RecordingActivityLog log;
  // No clock is given here, so the closing line below shows 00:00:00 as the beginning.
  StateLines states{log, {}};
  PathGuard guard{messages, states};
  const auto with = [](const wchar_t* backup) {
    SettingsSnapshot s = Plain();
    s.Sicherungspfad = backup;
    return s;
  };
  EXPECT_TRUE(guard.Usable(Plain()));
  EXPECT_FALSE(guard.Usable(with(L"C:\\\u0141ager\\")));
  EXPECT_FALSE(guard.Usable(with(L"C:\\\u0141ager\\")));
  EXPECT_FALSE(guard.Usable(with(L"C:\\\u0141ager\\")));
  EXPECT_FALSE(guard.Usable(with(L"C:\\Lager\uFF3C")));  // another state
  EXPECT_TRUE(guard.Usable(Plain()));
  EXPECT_FALSE(guard.Usable(with(L"C:\\Lager\uFF3C")));  // again after a good one

  // Five of the seven calls are refused but only three show a box: the two repeats of the first
  // path stay silent. The good settings in between end the second state, so its return counts as
  // new.
  ASSERT_EQ(messages.shown.size(), 3u);
  EXPECT_NE(messages.shown[0].find(L"„\u0141“"), std::wstring::npos);
  EXPECT_NE(messages.shown[1].find(L"„\uFF3C“"), std::wstring::npos);
  EXPECT_EQ(messages.shown[2], messages.shown[1]);
  // Only the state seen three times gets a closing line. The fullwidth backslash was seen once
  // before the good settings ended it, so it is simply written again.
  EXPECT_EQ(
      log.lines,
      (std::vector<std::wstring>{
          L"Keine Übertragung: „Sicherungspfad:“ enthält „\u0141“ (U+0141), das die ANSI-Codepage nicht "
          L"genau hält",
          L"Ende: Keine Übertragung: „Sicherungspfad:“ enthält „\u0141“ (U+0141), das die ANSI-Codepage "
          L"nicht genau hält (seit 00:00:00, 3-mal)",
          L"Keine Übertragung: „Sicherungspfad:“ enthält „\uFF3C“ (U+FF3C), das die ANSI-Codepage nicht "
          L"genau hält",
          L"Keine Übertragung: „Sicherungspfad:“ enthält „\uFF3C“ (U+FF3C), das die ANSI-Codepage nicht "
          L"genau hält",
      }));
}

}  // namespace
}  // namespace tandor
