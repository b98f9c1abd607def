/*
 * Checks the way of start values into the registry: parsed from an installer's property string or
 * from a .reg file into a list of StartValue, written below a root key, and copied from the
 * machine's key to a user's. The parser tests need no registry and compare whole lists, order
 * included. The registry tests work below one scratch key of HKEY_CURRENT_USER, where ScratchKey
 * prepares and reads values and Root lends the handles that the tested functions take.
 */
#include "startwerte.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "machine_defaults.h"
#include "registry_scratch.h"

namespace tandor {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartValue and outside the unnamed one. Characters are narrowed one by one, which is enough for
// ASCII. Number(L"Interface", 2) prints as "Interface=/2".
void PrintTo(const StartValue& v, std::ostream* out) {
  *out << std::string(v.name.begin(), v.name.end()) << "=" << std::string(v.text.begin(), v.text.end()) << "/"
       << v.number;
}

namespace {

using test::Dword;
using test::ScratchKey;
using test::Sz;
using ::testing::ElementsAre;
using ::testing::Optional;

// The builders fill the member that their type does not use with 0 or an empty text, so expected
// values are spelled alike in all tests.
StartValue Text(const wchar_t* name, std::wstring text) {
  return {name, SettingType::Text, std::move(text), 0};
}
StartValue Flag(const wchar_t* name, DWORD n) {
  return {name, SettingType::YesNo, {}, n};
}
StartValue Number(const wchar_t* name, DWORD n) {
  return {name, SettingType::Integer, {}, n};
}

TEST(StartwerteRequest, PropertiesBecomeValuesOfTheirTypeAndEmptyOnesAreNotGiven) {
  std::wstring error;
  // Entries start at a bar and split at the equals sign. "wlan" becomes the number 2, while 4711
  // stays a text because Wlan_port is a text setting. The empty Com_Port is left out of the list,
  // and the two @ entries go to reg_file and machine instead of values.
  const auto request = ParseRequest(
      L"|Sicherungspfad=C:\\Tandor\\Sicherung\\|Pfad=\\\\server\\share\\|Tandor_Datei=\\Daten\\INVENT.TXT"
      L"|Interface=wlan|Wlan_port=4711|Meldungen=0|Com_Port=|@reg=|@root=HKCU",
      error);
  ASSERT_TRUE(request) << error;
  EXPECT_FALSE(request->machine);
  EXPECT_EQ(request->reg_file, L"");
  EXPECT_THAT(
      request->values,
      ElementsAre(Text(L"Sicherungspfad", L"C:\\Tandor\\Sicherung\\"), Text(L"Pfad", L"\\\\server\\share\\"),
                  Text(L"Tandor_Datei", L"\\Daten\\INVENT.TXT"), Number(L"Interface", 2),
                  Text(L"Wlan_port", L"4711"), Flag(L"Meldungen", 0)));

  // The other side of both choices: Bluetooth gives 1, and HKLM sets machine. The blank in the
  // file name must survive.
  const auto machine = ParseRequest(L"|Interface=Bluetooth|Meldungen=1|@reg=C:\\a b.reg|@root=HKLM", error);
  ASSERT_TRUE(machine) << error;
  EXPECT_TRUE(machine->machine);
  EXPECT_EQ(machine->reg_file, L"C:\\a b.reg");
  EXPECT_THAT(machine->values, ElementsAre(Number(L"Interface", 1), Flag(L"Meldungen", 1)));
}

// The rows cover a word or number outside the allowed ones, a name that is no setting (Sicherung),
// and an entry without an equals sign. One such entry fails the whole request, and the message has
// to contain the name so that the user can find it.
TEST(StartwerteRequest, AWrongValueStopsTheInstallationWithItsName) {
  const struct {
    const wchar_t* tail;
    const wchar_t* names;
  } cases[] = {
      {L"|Interface=LAN", L"Interface"}, {L"|Interface=3", L"Interface"},    {L"|Meldungen=ja", L"Meldungen"},
      {L"|Meldungen=2", L"Meldungen"},   {L"|Sicherung=C:\\", L"Sicherung"}, {L"|Pfad", L"Pfad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    std::wstring error;
    EXPECT_FALSE(ParseRequest(c.tail, error));
    EXPECT_THAT(error, ::testing::HasSubstr(c.names));
  }
}

// regedit's export: UTF-16LE with its mark, CR LF.
std::string Utf16File(const std::wstring& text) {
  // FF FE is the byte order mark for little endian, so the loop puts the low byte first: 'C'
  // becomes 43 00. wchar_t has 16 bits on Windows, so one character is one pair of bytes.
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

TEST(StartwerteRegFile, TakesOnlyTheStartwerteKeysSettingsInTheirTypes) {
  // "Com_Port" as hex(1): "COM5"; "Feldlaengen" over two lines.
  const std::wstring text =
      L"Windows Registry Editor Version 5.00\r\n\r\n"
      L"[HKEY_CURRENT_USER\\Software\\Ostwerk\\Tandor_CSV\\Startwerte]\r\n"
      L"\"Sicherungspfad\"=\"C:\\\\Tandor\\\\Sicherung\\\\\"\r\n"
      L"\"Trennzeichen\"=\"\\\"\"\r\n"
      L"\"Interface\"=dword:00000002\r\n"
      L"\"Meldungen\"=dword:00000007\r\n"
      L"\"Com_Port\"=hex(1):43,00,4f,00,4d,00,\\\r\n  35,00,00,00\r\n"
      L"\"Format_aendern\"=\"1\"\r\n"  // a yes/no as text: not taken
      L"\"Pfad\"=dword:00000001\r\n"   // a text as number: not taken
      L"\"Unbekannt\"=\"x\"\r\n"       // no setting
      L"@=\"default\"\r\n"
      L"\r\n[HKEY_CURRENT_USER\\Software\\Ostwerk\\Tandor_CSV\\Forms\\Dorir]\r\n"
      L"\"Top\"=dword:00000010\r\n"
      L"\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
      L"\"Tandor_Datei\"=\"C:\\\\evil.exe\"\r\n";
  std::wstring error;
  // Escapes are undone, so a doubled backslash becomes one. The yes/no value 7 is normalised to 1.
  // The hex bytes 43,00 4f,00 4d,00 35,00 00,00 give "COM5", without the closing zero in the text.
  // Tandor_Datei is a known setting, but under the Run key it must not count.
  const auto values = ParseRegFile(Utf16File(text), error);
  ASSERT_TRUE(values) << error;
  EXPECT_THAT(*values,
              ElementsAre(Text(L"Sicherungspfad", L"C:\\Tandor\\Sicherung\\"), Text(L"Trennzeichen", L"\""),
                          Number(L"Interface", 2), Flag(L"Meldungen", 1), Text(L"Com_Port", L"COM5")));
}

TEST(StartwerteRegFile, ReadsRegedit4AndRefusesWhatIsNoRegFile) {
  std::wstring error;
  // The old format has no byte order mark and is read as single bytes. The short root name HKCU is
  // accepted as well.
  const auto old = ParseRegFile(
      "REGEDIT4\r\n\r\n[HKCU\\Software\\Ostwerk\\Tandor_CSV\\Startwerte]\r\n\"Wlan_port\"=\"4711\"\r\n",
      error);
  ASSERT_TRUE(old) << error;
  EXPECT_THAT(*old, ElementsAre(Text(L"Wlan_port", L"4711")));

  // Empty input, plain text, and a well-formed value line without the header: the header decides,
  // not whether the lines look right.
  for (const char* bytes : {"", "Sicherungspfad=C:\\\r\n", "\"Wlan_port\"=\"4711\"\r\n"}) {
    SCOPED_TRACE(bytes);
    EXPECT_FALSE(ParseRegFile(bytes, error));
    EXPECT_THAT(error, ::testing::HasSubstr(L"Keine Registrierungsdatei"));
  }
}

constexpr wchar_t kScratch[] = L"Software\\Ostwerk\\Tandor_CSV_Test";

// A key of the scratch area as a root, so that both "machine" and "user" are
// places the test may write.
class Root {
 public:
  // Creates missing keys on the way and opens the key if it exists. Being below HKEY_CURRENT_USER,
  // it needs no administrator rights, even where it plays the machine.
  explicit Root(const std::wstring& path) {
    RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  }
  ~Root() { RegCloseKey(key_); }
  // A copy would close the same handle a second time.
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

TEST(StartwerteSeed, WritesOnlyWhatIsMissingAndTheFirstOfOneName) {
  ScratchKey scratch(kScratch);
  scratch.Set(L"Sicherungspfad", Sz(L"D:\\Eigene\\"), L"Startwerte");
  scratch.Set(L"Meldungen", Dword(1), L"Startwerte");
  // Declared after scratch, so its handle is closed before scratch is destroyed.
  Root root(kScratch);
  // Two of the names exist already and keep the user's values, which still counts as success. Pfad
  // is given twice, and the first one wins.
  EXPECT_TRUE(
      SeedValues(root.get(), L"Startwerte",
                 {Text(L"Sicherungspfad", L"C:\\Tandor\\"), Flag(L"Meldungen", 0), Number(L"Interface", 1),
                  Text(L"Pfad", L"C:\\Export\\"), Text(L"Pfad", L"C:\\Anders\\")}));
  EXPECT_THAT(scratch.Get(L"Sicherungspfad", L"Startwerte"), Optional(Sz(L"D:\\Eigene\\")));
  EXPECT_THAT(scratch.Get(L"Meldungen", L"Startwerte"), Optional(Dword(1)));
  EXPECT_THAT(scratch.Get(L"Interface", L"Startwerte"), Optional(Dword(1)));
  EXPECT_THAT(scratch.Get(L"Pfad", L"Startwerte"), Optional(Sz(L"C:\\Export\\")));
  // Two old values plus Interface and Pfad; the second Pfad adds nothing.
  EXPECT_EQ(scratch.ValueCount(L"Startwerte"), 4u);

  // Nothing given: no key, so the first start is a first start.
  EXPECT_TRUE(SeedValues(root.get(), L"Leer", {}));
  EXPECT_FALSE(scratch.Exists(L"Leer"));
}

TEST(MachineDefaults, AUserWithoutAKeyGetsTheMachinesSettingsOnlyOnce) {
  ScratchKey scratch(kScratch);
  const std::wstring key = L"Startwerte";
  scratch.Set(L"Sicherungspfad", Sz(L"C:\\Tandor\\"), L"Maschine\\Startwerte");
  scratch.Set(L"Interface", Dword(2), L"Maschine\\Startwerte");
  scratch.Set(L"Meldungen", Sz(L"0"), L"Maschine\\Startwerte");  // wrong type: no setting
  scratch.Set(L"Fremd", Sz(L"x"), L"Maschine\\Startwerte");
  // Maschine exists through the values set above. Benutzer is created here, but without a
  // Startwerte key below it, and that is what makes this a user without settings.
  Root machine(std::wstring(kScratch) + L"\\Maschine");
  Root user(std::wstring(kScratch) + L"\\Benutzer");

  EXPECT_TRUE(CopyMachineDefaults(key, machine.get(), user.get()));
  EXPECT_THAT(scratch.Get(L"Sicherungspfad", L"Benutzer\\Startwerte"), Optional(Sz(L"C:\\Tandor\\")));
  EXPECT_THAT(scratch.Get(L"Interface", L"Benutzer\\Startwerte"), Optional(Dword(2)));
  // Meldungen with the wrong type and the unknown Fremd stay behind, so two of four values arrive.
  EXPECT_EQ(scratch.ValueCount(L"Benutzer\\Startwerte"), 2u);

  // His own key is there now: a changed machine value no longer reaches him.
  scratch.Set(L"Interface", Dword(0), L"Maschine\\Startwerte");
  // Whether the user's key exists decides, not the single values, so false here means that nothing
  // was copied.
  EXPECT_FALSE(CopyMachineDefaults(key, machine.get(), user.get()));
  EXPECT_THAT(scratch.Get(L"Interface", L"Benutzer\\Startwerte"), Optional(Dword(2)));

  // No machine key: nothing made for the user either.
  scratch.Delete();
  // Fresh handles, since those opened above refer to keys that have been deleted. Both roots exist
  // again, but the machine has no Startwerte key.
  Root bare_machine(std::wstring(kScratch) + L"\\Maschine");
  Root bare_user(std::wstring(kScratch) + L"\\Benutzer");
  EXPECT_FALSE(CopyMachineDefaults(key, bare_machine.get(), bare_user.get()));
  EXPECT_FALSE(scratch.Exists(L"Benutzer\\Startwerte"));
}

}  // namespace
}  // namespace tandor
