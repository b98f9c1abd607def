/*
 * Starts the real exe in a folder of its own and watches what a user would see: its window, its
 * message boxes, its exit code and what it leaves in the registry. One case has both simulator
 * libraries in place and goes through to an orderly end; the others take a library away or spoil
 * it and expect one message, no visible window and no registry key. Each case starts with the
 * product's registry key removed, since leftovers would hide what a first start writes.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "registry_scratch.h"
#include "ui_driver.h"

namespace tandor::e2e {
namespace {

// Keeps one char per wchar_t, enough for the ASCII names printed in failure messages.
std::string ToString(const wchar_t* text) {
  return std::string(text, text + lstrlenW(text));
}

constexpr wchar_t kProductKey[] = L"Software\\Ostwerk\\Tandor_CSV";
constexpr wchar_t kSettingsKey[] = L"Software\\Ostwerk\\Tandor_CSV\\Startwerte";
constexpr wchar_t kPlaceKey[] = L"Software\\Ostwerk\\Tandor_CSV\\Forms\\Dorir";

using test::KeyExists;
using test::ReadNumber;
using test::ReadText;

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey); }
};

// The simulator libraries, as a working start needs them.
void CopySimulators(const TempFolder& folder) {
  for (const char* library : {TANDOR_SIM_TDPROTOCOL, TANDOR_SIM_COMMUNICATION}) {
    const std::filesystem::path source = HostPath(library);
    std::filesystem::copy_file(source, folder.Path() / source.filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

TEST_F(StartupTest, AFirstStartSeedsTheSettingsAndBeendenStoresThePlace) {
  TempFolder folder(L"first_start");
  CopySimulators(folder);
  Process exe(ExePath(), folder.Path());
  ASSERT_TRUE(exe.Started()) << "CreateProcess error " << exe.StartError();

  HWND window = nullptr;
  // The window can exist before it is shown, so both are polled for; window keeps the handle for
  // the checks below.
  ASSERT_TRUE(WaitFor([&] {
    window = exe.WindowWithCaption(L"Korvel Serie");
    return window && IsWindowVisible(window);
  })) << "the window is shown";
  EXPECT_TRUE(exe.Windows(L"#32770").empty()) << "no message";

  EXPECT_EQ(ReadText(kSettingsKey, L"Com_Port"), std::wstring());
  struct Number {
    const wchar_t* name;
    DWORD value;
  };
  const Number defaults[] = {
      {L"Datei_loeschen", 1}, {L"Anfuehrzeichen", 0}, {L"Format_aendern", 1}, {L"Felderbezeichner", 0},
      {L"Lockup", 0},         {L"DateiFormat", 0},    {L"Modus", 0},          {L"Interface", 0},
      {L"Meldungen", 1}};
  for (const auto& d : defaults) EXPECT_EQ(ReadNumber(kSettingsKey, d.name), d.value) << ToString(d.name);
  // A missing text value reads as empty and is not written.
  EXPECT_EQ(ReadText(kSettingsKey, L"Trennzeichen"), std::nullopt);

  HWND beenden = FindWindowExW(window, nullptr, L"Button", L"Beenden");
  ASSERT_NE(beenden, nullptr);
  // Posted, not sent: the click ends the program, and the test must go on to wait for the exit
  // code without depending on the handler's return.
  PostMessageW(beenden, BM_CLICK, 0, 0);
  EXPECT_EQ(exe.WaitForExit(), 0u);
  EXPECT_EQ(ReadNumber(kPlaceKey, L"Maximized"), 0u);
  for (const wchar_t* name : {L"Top", L"Left", L"Width", L"Height"})
    EXPECT_TRUE(ReadNumber(kPlaceKey, name).has_value()) << ToString(name);
  EXPECT_GT(ReadNumber(kPlaceKey, L"Width").value_or(0), 602u);
}

TEST_F(StartupTest, AMissingLibraryFileIsNamedAndTheProgramEnds) {
  struct Case {
    const wchar_t* present;
    const wchar_t* message;
  };
  // With neither file present Communication.dll is named, so it is looked for first. The last case
  // puts only a touched file there and still gets TDProtocol.dll as missing, so both files are
  // looked for before either is loaded.
  const Case cases[] = {
      {nullptr, L"Communication.dll fehlt!"},
      {L"TDProtocol.dll", L"Communication.dll fehlt!"},
      {L"Communication.dll", L"TDProtocol.dll fehlt!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "present: " << (c.present ? ToString(c.present) : "none"));
    // SetUp runs once per test, not once per loop pass, and the key check at the end of the pass
    // needs a clean start.
    RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
    TempFolder folder(L"missing");
    if (c.present) folder.Touch(c.present);
    Process exe(ExePath(), folder.Path());
    ASSERT_TRUE(exe.Started()) << "CreateProcess error " << exe.StartError();
    EXPECT_EQ(exe.TakeMessageBox(), c.message);
    const HWND window = exe.WindowWithCaption(L"Korvel Serie");
    EXPECT_TRUE(!window || !IsWindowVisible(window)) << "no window shown";
    EXPECT_EQ(exe.WaitForExit(), 0u);
    // The process has ended by now, so a look without waiting is enough.
    EXPECT_EQ(exe.TakeMessageBox(0), std::nullopt) << "one message only";
    EXPECT_FALSE(KeyExists(kProductKey));
  }
}

// A file that is there but no library, or a library without an operation the
// tool uses, stops the start as a missing file does, naming the file.
TEST_F(StartupTest, ALibraryThatCannotBeLoadedIsNamedAndTheProgramEnds) {
  struct Case {
    const char* what;
    const wchar_t* file;
    const char* replacement;  // null: a text file
    const wchar_t* message;
  };
  const Case cases[] = {
      {"TDProtocol.dll no library", L"TDProtocol.dll", nullptr, L"TDProtocol.dll kann nicht geladen werden!"},
      {"TDProtocol.dll without 507", L"TDProtocol.dll", TANDOR_TDPROTOCOL_WITHOUT_507,
       L"TDProtocol.dll kann nicht geladen werden!"},
      {"Communication.dll no library", L"Communication.dll", nullptr,
       L"Communication.dll kann nicht geladen werden!"},
      {"Communication.dll without 201", L"Communication.dll", TANDOR_COMMUNICATION_WITHOUT_201,
       L"Communication.dll kann nicht geladen werden!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
    TempFolder folder(L"unloadable");
    // Both working libraries first, then one is overwritten, so the message can only stem from
    // that file.
    CopySimulators(folder);
    const std::filesystem::path target = folder.Path() / c.file;
    if (c.replacement) {
      std::filesystem::copy_file(HostPath(c.replacement), target,
                                 std::filesystem::copy_options::overwrite_existing);
    } else {
      // Replaces the copied simulator with 18 bytes of text. The handle shares nothing, so it has
      // to be closed before the exe starts or the library could not be opened at all.
      HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      ASSERT_NE(file, INVALID_HANDLE_VALUE);
      DWORD written = 0;
      WriteFile(file, "keine Bibliothek\r\n", 18, &written, nullptr);
      CloseHandle(file);
    }
    Process exe(ExePath(), folder.Path());
    ASSERT_TRUE(exe.Started()) << "CreateProcess error " << exe.StartError();
    EXPECT_EQ(exe.TakeMessageBox(), c.message);
    const HWND window = exe.WindowWithCaption(L"Korvel Serie");
    EXPECT_TRUE(!window || !IsWindowVisible(window)) << "no window shown";
    EXPECT_EQ(exe.WaitForExit(), 0u);
    EXPECT_EQ(exe.TakeMessageBox(0), std::nullopt) << "one message only";
    EXPECT_FALSE(KeyExists(kProductKey));
  }
}

}  // namespace
}  // namespace tandor::e2e
