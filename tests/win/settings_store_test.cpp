/*
 * Checks that settings travel unchanged between the window's fields and the registry, and into a
 * snapshot of the fields. The table kSettings gives each field its type and registry name, and the
 * tests walk it to reach fields they do not name. A test prepares raw values under a scratch key
 * or state in a fake window, calls LoadSettings, SaveSettings or ReadSnapshot, and compares the
 * other side, in the registry down to type and data. Loading also writes: it seeds missing numbers
 * and replaces values it cannot read, so the key is checked after a load as well.
 */
#include "settings_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "Formposreg.h"
#include "layout_text.h"
#include "registry_scratch.h"

namespace tandor {
namespace {

using test::Dword;
using test::RawValue;
using test::ScratchKey;
using test::Sz;
using ::testing::ElementsAre;
using ::testing::Optional;

constexpr wchar_t kScratch[] = L"Software\\Ostwerk\\Tandor_CSV_Test\\Startwerte";

// Stands in for the window: holds the layout as rows, as the grid does, and
// starts from leftovers unlike any default so a load that keeps a control's
// state instead of the default shows.
class FakeFields : public SettingsFields {
 public:
  // Each field gets an entry in all three maps, whatever its type, so two fakes can be compared
  // map by map after a save and a load. The flags start as the opposite of the default and the
  // numbers at 2.
  FakeFields() {
    for (const SettingInfo& info : kSettings) {
      text[info.field] = L"leftover";
      checked[info.field] = !DefaultChecked(info);
      index[info.field] = 2;
    }
    layout = {{L"stale", L"1"}};
  }
  // Logs the read before answering, so the order of a save and a second read of one field can be
  // checked. The layout is not kept in the text map but as rows, and its text is built anew on
  // each read.
  std::wstring Text(SettingField f) override {
    read.push_back(Info(f).value_name);
    return f == SettingField::Feldlaengen ? FormatLayoutText(layout) : text[f];
  }
  // The layout goes to its rows, so text[Feldlaengen] keeps its leftover and a test must look at
  // layout instead.
  void SetText(SettingField f, const std::wstring& t) override {
    if (f == SettingField::Feldlaengen)
      layout = ParseLayoutText(t);
    else
      text[f] = t;
  }
  bool Checked(SettingField f) override {
    read.push_back(Info(f).value_name);
    return checked[f];
  }
  void SetChecked(SettingField f, bool c) override { checked[f] = c; }
  int ItemIndex(SettingField f) override {
    read.push_back(Info(f).value_name);
    return index[f];
  }
  void SetItemIndex(SettingField f, int i) override { index[f] = i; }

  std::map<SettingField, std::wstring> text;
  std::map<SettingField, bool> checked;
  std::map<SettingField, int> index;
  std::vector<LayoutRow> layout;
  std::vector<std::wstring> read;  // the values' names, as their fields were read
};

class SettingsTest : public ::testing::Test {
 protected:
  ScratchKey key_{kScratch};
  TFormPosReg store_;
  FakeFields fields_;
};

TEST_F(SettingsTest, FirstStartSeedsNumbersAndComPortAndEmptiesTexts) {
  LoadSettings(store_, kScratch, fields_);

  const std::pair<const wchar_t*, RawValue> seeded[] = {
      {L"Com_Port", Sz(L"")},
      {L"Datei_loeschen", Dword(1)},
      {L"Anfuehrzeichen", Dword(0)},
      {L"Format_aendern", Dword(1)},
      {L"Felderbezeichner", Dword(0)},
      {L"Lockup", Dword(0)},
      {L"DateiFormat", Dword(0)},
      {L"Modus", Dword(0)},
      {L"Interface", Dword(0)},
      {L"Meldungen", Dword(1)},
      {L"Sicherung_Tage", Dword(0)},
      {L"Ausgabeformat", Dword(0)},
      {L"Zeichensatz", Dword(0)},
      {L"Vorhandene_Datei", Dword(0)},
      {L"Leerzeichen", Dword(0)},
      {L"CSV_Ordner", Dword(0)},
      {L"Hinweise_Infobereich", Dword(0)},
  };
  for (const auto& [name, value] : seeded) EXPECT_THAT(key_.Get(name), Optional(value)) << name;
  // With each listed value found above, an equal count rules out any further value, so another
  // text written by the load would show here.
  EXPECT_EQ(key_.ValueCount(), std::size(seeded)) << "no text but Com_Port is written";

  for (const SettingInfo& info : kSettings) {
    // The layout is left out because the fake keeps it as rows; that the stale row is gone is
    // checked after the loop.
    if (info.type == SettingType::Text && info.field != SettingField::Feldlaengen) {
      EXPECT_EQ(fields_.text[info.field], L"") << info.value_name;
    }
  }
  EXPECT_TRUE(fields_.layout.empty());
  EXPECT_TRUE(fields_.checked[SettingField::Datei_loeschen]);
  EXPECT_FALSE(fields_.checked[SettingField::Anfuehrzeichen]);
  EXPECT_TRUE(fields_.checked[SettingField::Format_aendern]);
  EXPECT_FALSE(fields_.checked[SettingField::Felderbezeichner]);
  EXPECT_FALSE(fields_.checked[SettingField::Lockup]);
  EXPECT_TRUE(fields_.checked[SettingField::Meldungen]);
  EXPECT_EQ(fields_.index[SettingField::DateiFormat], 0);
  EXPECT_EQ(fields_.index[SettingField::Modus], 0);
  EXPECT_EQ(fields_.index[SettingField::Interface_Auswahl], 0);
  EXPECT_EQ(fields_.index[SettingField::Sicherung_Tage], 0) << "backups kept forever";
  for (const SettingField field :
       {SettingField::Ausgabeformat, SettingField::Zeichensatz, SettingField::Vorhandene_Datei,
        SettingField::Leerzeichen, SettingField::CSV_Ordner}) {
    EXPECT_EQ(fields_.index[field], 0) << Info(field).value_name << ": as before, by default";
  }
  EXPECT_FALSE(fields_.checked[SettingField::Hinweise_Infobereich]) << "boxes, as before";
}

TEST_F(SettingsTest, SaveWritesEveryValueUnderItsNameAndLoadsBack) {
  auto& f = fields_;
  f.text[SettingField::ComPort] = L"COM5";
  f.text[SettingField::Source_Datei] = L"\\Daten\\INVENT.TXT";
  f.text[SettingField::CSV_Datei] = L"artikel.txt";
  f.text[SettingField::Ausgabepfad] = L"C:\\Ausgabe\\";
  f.text[SettingField::Sicherungspfad] = L"C:\\Sicherung\\";
  f.text[SettingField::Export_Datei] = L"ART.TXT";
  f.layout = {{L"Artikel", L"13"}, {L"Menge", L"5"}};
  f.text[SettingField::Trennzeichen] = L",";
  f.text[SettingField::Dateiendung] = L".csv";
  f.text[SettingField::Dateiname] = L"Bestand";
  f.text[SettingField::Wlan_port] = L"8001";
  f.text[SettingField::Suffix] = L"INV";
  f.text[SettingField::Lockup_Datei] = L"C:\\Lookup\\";
  f.text[SettingField::Lockup_Geraet] = L"\\Daten\\";
  f.checked[SettingField::Datei_loeschen] = false;
  f.checked[SettingField::Anfuehrzeichen] = true;
  f.checked[SettingField::Format_aendern] = false;
  f.checked[SettingField::Felderbezeichner] = true;
  f.checked[SettingField::Lockup] = true;
  f.checked[SettingField::Meldungen] = false;
  f.index[SettingField::DateiFormat] = 1;
  f.index[SettingField::Modus] = 0;
  // -1 is the index of a list with nothing chosen. Stored as an unsigned 32-bit number it becomes
  // 0xFFFFFFFF below, and it must come back as -1.
  f.index[SettingField::Interface_Auswahl] = -1;
  f.index[SettingField::Sicherung_Tage] = 30;
  f.index[SettingField::Ausgabeformat] = 1;
  f.index[SettingField::Zeichensatz] = 1;
  f.index[SettingField::Vorhandene_Datei] = 2;
  f.index[SettingField::Leerzeichen] = 1;
  f.index[SettingField::CSV_Ordner] = 1;
  f.checked[SettingField::Hinweise_Infobereich] = true;

  SaveSettings(store_, kScratch, f);

  // Several values do not bear their field's name, and stored settings are found by these names:
  // Source_Datei is kept as Tandor_Datei, Ausgabepfad as Pfad, Interface_Auswahl as Interface and
  // Lockup_Datei as LockupDatei.
  const std::pair<const wchar_t*, RawValue> expected[] = {
      {L"Com_Port", Sz(L"COM5")},
      {L"Tandor_Datei", Sz(L"\\Daten\\INVENT.TXT")},
      {L"CSV_Datei", Sz(L"artikel.txt")},
      {L"Pfad", Sz(L"C:\\Ausgabe\\")},
      {L"Sicherungspfad", Sz(L"C:\\Sicherung\\")},
      {L"Export_Datei", Sz(L"ART.TXT")},
      {L"Feldlaengen", Sz(L"Artikel=13\r\nMenge=5\r\n")},
      {L"Trennzeichen", Sz(L",")},
      {L"Dateiendung", Sz(L".csv")},
      {L"Dateiname", Sz(L"Bestand")},
      {L"Wlan_port", Sz(L"8001")},
      {L"Suffix", Sz(L"INV")},
      {L"Datei_loeschen", Dword(0)},
      {L"Anfuehrzeichen", Dword(1)},
      {L"Format_aendern", Dword(0)},
      {L"Felderbezeichner", Dword(1)},
      {L"Lockup", Dword(1)},
      {L"DateiFormat", Dword(1)},
      {L"Modus", Dword(0)},
      {L"Interface", Dword(0xFFFFFFFF)},
      {L"Meldungen", Dword(0)},
      {L"LockupDatei", Sz(L"C:\\Lookup\\")},
      {L"Lockup_Geraet", Sz(L"\\Daten\\")},
      {L"Sicherung_Tage", Dword(30)},
      {L"Ausgabeformat", Dword(1)},
      {L"Zeichensatz", Dword(1)},
      {L"Vorhandene_Datei", Dword(2)},
      {L"Leerzeichen", Dword(1)},
      {L"CSV_Ordner", Dword(1)},
      {L"Hinweise_Infobereich", Dword(1)},
  };
  for (const auto& [name, value] : expected) EXPECT_THAT(key_.Get(name), Optional(value)) << name;
  EXPECT_EQ(key_.ValueCount(), std::size(expected));

  FakeFields loaded;
  LoadSettings(store_, kScratch, loaded);
  EXPECT_EQ(loaded.text, f.text);
  EXPECT_EQ(loaded.checked, f.checked);
  EXPECT_EQ(loaded.index, f.index);
  EXPECT_EQ(loaded.layout, f.layout);
}

// "OK" reads each field once, in the order of record.
TEST_F(SettingsTest, SaveReadsTheFieldsInItsOrder) {
  SaveSettings(store_, kScratch, fields_);
  // Comparing the whole log pins the order and shows a field that is read twice or left out. A new
  // setting that is saved needs its name here, at its place.
  EXPECT_EQ(fields_.read,
            (std::vector<std::wstring>{L"Export_Datei",   L"Tandor_Datei",     L"Pfad",
                                       L"Sicherungspfad", L"CSV_Datei",        L"LockupDatei",
                                       L"Lockup_Geraet",  L"Feldlaengen",      L"Trennzeichen",
                                       L"Dateiendung",    L"Dateiname",        L"Wlan_port",
                                       L"Suffix",         L"Anfuehrzeichen",   L"Meldungen",
                                       L"Format_aendern", L"Datei_loeschen",   L"Lockup",
                                       L"Modus",          L"DateiFormat",      L"Interface",
                                       L"Com_Port",       L"Felderbezeichner", L"Sicherung_Tage",
                                       L"Ausgabeformat",  L"Zeichensatz",      L"Vorhandene_Datei",
                                       L"Leerzeichen",    L"CSV_Ordner",       L"Hinweise_Infobereich"}));
}

// A part of the settings, saved on its own, leaves every other value as it is.
TEST_F(SettingsTest, SavingSomeFieldsWritesThoseAloneAndLeavesTheRest) {
  key_.Set(L"Tandor_Datei", Sz(L"\\Alt\\X.TXT"));
  key_.Set(L"Ausgabeformat", Dword(0));
  fields_.text[SettingField::Source_Datei] = L"\\Neu\\Y.TXT";
  fields_.index[SettingField::Ausgabeformat] = 1;
  fields_.checked[SettingField::Hinweise_Infobereich] = true;
  const SettingField some[] = {SettingField::Ausgabeformat, SettingField::Hinweise_Infobereich};
  // The last argument limits the save. Ausgabeformat is overwritten, 0 to 1, Hinweise_Infobereich
  // is created, and with the untouched Tandor_Datei that makes the 3 values counted below.
  SaveSettings(store_, kScratch, fields_, some);
  EXPECT_EQ(fields_.read, (std::vector<std::wstring>{L"Ausgabeformat", L"Hinweise_Infobereich"}));
  EXPECT_THAT(key_.Get(L"Ausgabeformat"), Optional(Dword(1)));
  EXPECT_THAT(key_.Get(L"Hinweise_Infobereich"), Optional(Dword(1)));
  EXPECT_THAT(key_.Get(L"Tandor_Datei"), Optional(Sz(L"\\Alt\\X.TXT")));
  EXPECT_EQ(key_.ValueCount(), 3u);
}

TEST_F(SettingsTest, LayoutTextWithTrailingBreakGivesNoExtraRow) {
  key_.Set(L"Com_Port", Sz(L""));
  // The stored text ends with a line break, as a save writes it. A plain split would make a third,
  // empty row of what follows the last break.
  key_.Set(L"Feldlaengen", Sz(L"Artikel=13\r\nMenge=5\r\n"));
  LoadSettings(store_, kScratch, fields_);
  EXPECT_THAT(fields_.layout, ElementsAre(LayoutRow{L"Artikel", L"13"}, LayoutRow{L"Menge", L"5"}));
}

TEST_F(SettingsTest, YesNoStoredAsTwoIsCheckedAndSavedBackAsOne) {
  // 2 counts as yes. The load leaves the stored number alone, and the next save brings it to 1.
  key_.Set(L"Lockup", Dword(2));
  LoadSettings(store_, kScratch, fields_);
  EXPECT_TRUE(fields_.checked[SettingField::Lockup]);
  EXPECT_THAT(key_.Get(L"Lockup"), Optional(Dword(2)));
  SaveSettings(store_, kScratch, fields_);
  EXPECT_THAT(key_.Get(L"Lockup"), Optional(Dword(1)));
}

// A value that cannot be read takes its control's design-time state, in the
// field and at once in the registry; never the control's current state.
struct UnreadableCase {
  const wchar_t* name;
  RawValue stored;
  SettingField field;
  RawValue stored_after;
};

TEST_F(SettingsTest, UnreadableValueTakesDesignTimeState) {
  // The wrong type alone makes a value unreadable, whatever it seems to say: Meldungen holds the
  // text "0" and still ends as 1, Anfuehrzeichen holds "1" and ends as 0. The separator becomes
  // ";" here, while the first start above, with no value stored, leaves it empty.
  const UnreadableCase cases[] = {
      {L"Interface", Sz(L"2"), SettingField::Interface_Auswahl, Dword(0)},
      {L"DateiFormat", RawValue{REG_BINARY, {1}}, SettingField::DateiFormat, Dword(0)},
      {L"Meldungen", Sz(L"0"), SettingField::Meldungen, Dword(1)},
      {L"Anfuehrzeichen", Sz(L"1"), SettingField::Anfuehrzeichen, Dword(0)},
      {L"Trennzeichen", Dword(9), SettingField::Trennzeichen, Sz(L";")},
      {L"Suffix", Dword(9), SettingField::Suffix, Sz(L"")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
    // Clears what the round before stored and what its load wrote, so that the one unreadable
    // value is this round's.
    key_.Delete();
    key_.Set(L"Com_Port", Sz(L""));
    key_.Set(c.name, c.stored);
    FakeFields fields;
    LoadSettings(store_, kScratch, fields);
    EXPECT_THAT(key_.Get(c.name), Optional(c.stored_after));
    const SettingInfo& info = Info(c.field);
    switch (info.type) {
      case SettingType::Text:
        EXPECT_EQ(fields.text[c.field], DefaultText(info));
        break;
      case SettingType::YesNo:
        EXPECT_EQ(fields.checked[c.field], c.stored_after == Dword(1));
        break;
      case SettingType::Integer:
        EXPECT_EQ(fields.index[c.field], 0);
        break;
    }
  }
}

// The snapshot the layers below read holds each field as the window does,
// through the one table.
TEST(SettingsSnapshotTest, ReadsEveryFieldThroughTheTable) {
  FakeFields fields;
  // The counter makes texts and numbers unique, so a snapshot member filled from the wrong field
  // is noticed; flags can only alternate.
  int n = 0;
  for (const SettingInfo& info : kSettings) {
    fields.text[info.field] = L"Wert " + std::to_wstring(++n);
    fields.checked[info.field] = n % 2 == 0;
    fields.index[info.field] = n;
  }
  // The layout's text is built from these rows, not from the "Wert" text the loop gave the field.
  fields.layout = {{L"Nr", L"4"}, {L"EAN", L"13"}};
  const SettingsSnapshot snapshot = ReadSnapshot(fields);
  // Must stand before the loop below, whose calls of Text are logged as reads too and would raise
  // the count.
  EXPECT_EQ(fields.read.size(), kSettings.size()) << "each control read once";
  for (const SettingInfo& info : kSettings) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(info.value_name)));
    switch (info.type) {
      case SettingType::Text:
        // info.text is a pointer to a member of the snapshot, so the table itself says which
        // member to compare; yes_no and number work alike.
        EXPECT_EQ(snapshot.*info.text, fields.Text(info.field));
        break;
      case SettingType::YesNo:
        EXPECT_EQ(snapshot.*info.yes_no, fields.checked[info.field]);
        break;
      case SettingType::Integer:
        EXPECT_EQ(snapshot.*info.number, fields.index[info.field]);
        break;
    }
  }
  EXPECT_EQ(snapshot.Feldlaengen, L"Nr=4\r\nEAN=13\r\n");
  // The counter runs over every setting, so this ties Trennzeichen to the eighth place in
  // kSettings; an entry put in before it changes the expected text.
  EXPECT_EQ(snapshot.Trennzeichen, L"Wert 8");
}

}  // namespace
}  // namespace tandor
