/*
 * Drives the main window TDorir and its Station on a real message loop, with recording fakes in
 * place of the terminal and communication libraries. Start puts dummy library files into a folder
 * of the test's own and builds the Station, which checks, loads and wires everything. The tests
 * then act through control events, commands posted to the tray icon's window or plain window
 * messages, and read the outcome from the recorders, the fakes' call lists and the registry. Where
 * a window opens modally, a short timer does the user's part from inside its loop. The application
 * object and the user's registry hive are shared by the whole process, so termination flags,
 * handlers and keys have to be put back between tests and cases.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "Unit1.h"
#include "Formposreg.h"
#include "application.h"
#include "ansi.h"
#include "fake_communication.h"
#include "fake_libraries.h"
#include "device_hosts.h"
#include "conversion_options.h"
#include "fake_loader.h"
#include "library_loader.h"
#include "process_entry.h"
#include "recording_activity_log.h"
#include "recording_messages.h"
#include "started_window.h"
#include "registry_scratch.h"
#include "trace.h"
#include "tray_hint.h"
#include "ui_pump.h"

namespace tandor {
namespace {

namespace fsys = std::filesystem;
using test::PumpUntil;

// The library test deletes this key with everything below it before each case, so finding it
// afterwards proves that a failed start wrote something.
constexpr wchar_t kProductKey[] = L"Software\\Ostwerk\\Tandor_CSV";
// Lies below kProductKey, so deleting that tree removes the stored window place as well.
constexpr wchar_t kPlaceKey[] = L"Software\\Ostwerk\\Tandor_CSV\\Forms\\Dorir";

using test::FakeLoader;

using test::KeyExists;
using test::ReadNumber;

// Start-up looks for the libraries in the current directory: each test gets
// its own folder holding the files it asks for.
class DorirTest : public ::testing::Test {
 protected:
  // The application object outlives each test. A termination left over from an earlier one is
  // cancelled first, and the error handler is pointed at this fixture's list. The handler captures
  // this, which is why TearDown has to take it away again.
  void SetUp() override {
    vcl::Application().CancelTermination();
    vcl::Application().OnException = [this](const std::wstring& text) { errors.push_back(text); };
    previous_ = fsys::current_path();
    // Process id and test name together keep apart both the tests of one run and several runs at
    // the same time.
    folder_ = fsys::temp_directory_path() / ("tandor_dorir_" + std::to_string(GetCurrentProcessId()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fsys::create_directories(folder_);
    fsys::current_path(folder_);
  }
  // The order matters. The window goes first, while the handler, the recorders and the fakes it
  // uses still exist. The old current directory comes back before the folder is removed, because
  // Windows does not delete a directory that is a process's current one.
  void TearDown() override {
    dorir.reset();
    fsys::current_path(previous_);
    // The overload with an error code does not throw, so a file still held open cannot turn the
    // clean-up into a test failure.
    std::error_code ignored;
    fsys::remove_all(folder_, ignored);
    vcl::Application().OnException = nullptr;
    // Many tests end with the application terminated; the flag must not reach the next one.
    vcl::Application().CancelTermination();
  }
  // Each file gets a single zero byte, which is enough because start-up only has to find it: what
  // gets loaded comes from FakeLoader. An empty list creates no file and so plays a missing
  // library. Callers that need other registry contents or another loader set them up before this
  // call.
  void Start(std::initializer_list<const char*> libraries = {"Communication.dll", "TDProtocol.dll"}) {
    for (const char* name : libraries) std::ofstream(folder_ / name).put('\0');
    // Constructing the Station is the whole start: when this line returns, the libraries are
    // loaded and the timer runs, or the start has failed with a message.
    dorir.station = std::make_unique<Station>(&sink, &loader, &activity);
  }
  const fsys::path& Folder() const { return folder_; }

  test::RecordingMessages sink;
  test::RecordingActivityLog activity;
  std::vector<std::wstring> errors;
  // They outlive the window, as the loaded libraries outlive it in the product.
  test::RecordingTerminal terminal;
  test::FakeCommunication communication;
  // Takes the addresses of the two fakes, so it is declared after them. Tests swap its pointers
  // before Start to change what gets loaded.
  FakeLoader loader{&terminal, &communication};
  // Dereferencing gives the TDorir window, while the station member gives the Station around it.
  // After reset the test may call Start again.
  test::StartedWindow dorir;

 private:
  fsys::path previous_;
  fsys::path folder_;
};

// Compares a control with its designed place, relative to its parent. Button3 at {384, 24, 75, 25}
// has a caption, so it may lie further right or down and be larger, but not smaller than 75 by 25.
// Export_Datei without one may move too, yet must be exactly 346 by 21.
void ExpectPlace(const vcl::TControl& control, HWND parent, vcl::TBounds b, bool captioned) {
  SCOPED_TRACE(::testing::Message() << "component " << ToAnsi(control.Name()));
  EXPECT_EQ(GetParent(control.Handle()), parent);
  const RECT r = control.BoundsInParent();
  // What has a caption grows to its text where the font is wider than the
  // designer's, and pushes what it would cover right or down (the fit rule,
  // dorir_fit_test.cpp); the rest keeps its designed size.
  EXPECT_GE(r.left, b.Left);
  EXPECT_GE(r.top, b.Top);
  if (captioned) {
    EXPECT_GE(r.right - r.left, b.Width);
    EXPECT_GE(r.bottom - r.top, b.Height);
  } else {
    EXPECT_EQ(r.right - r.left, b.Width);
    EXPECT_EQ(r.bottom - r.top, b.Height);
  }
}

TEST_F(DorirTest, TheWindowIsBuiltAsDesigned) {
  Start();
  TDorir& d = *dorir;
  EXPECT_EQ(d.Caption(), L"Korvel Serie");
  EXPECT_EQ(d.Name(), L"Dorir");
  // At least as designed: it grows with controls whose captions need more.
  const SIZE client = d.ClientSize();
  EXPECT_GE(client.cx, kFormDesign.Width);
  EXPECT_GE(client.cy, kFormDesign.Height);
  const LONG style = GetWindowLongW(d.Handle(), GWL_STYLE);
  // Without WS_SYSMENU the title bar has no close box, so the window is left through its buttons
  // or the tray menu.
  EXPECT_FALSE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_TRUE(style & WS_CAPTION);

  const HWND form = d.Handle();
  // A null text means that the text is not compared, as it depends on the loaded settings; an
  // empty string means that the control must show nothing.
  struct Row {
    const vcl::TControl& control;
    HWND parent;
    vcl::TBounds place;
    const wchar_t* text;
  };
  // Places count from the parent named in the row: Lockup at (9, 2) lies inside Panel2, which
  // itself starts at (8, 212) of the form.
  const Row rows[] = {
      {d.Label1, form, {8, 12, 109, 13}, L"Datei mit Pfad in Tandor:"},
      {d.Datei_loeschen, form, {8, 188, 185, 17}, L"Datei nach Übertragung löschen."},
      {d.Button3, form, {384, 24, 75, 25}, L"OK"},
      {d.Button4, form, {384, 55, 75, 25}, L"Beenden"},
      {d.Panel2, form, {8, 212, 362, 192}, L""},
      {d.Lockup, d.Panel2.Handle(), {9, 2, 137, 17}, L"Lockup-Datei übertragen"},
      {d.Label7, d.Panel2.Handle(), {8, 69, 124, 13}, L"Gerätepfad Lockup-Datei:"},
      {d.Export_Datei, d.Panel2.Handle(), {8, 167, 346, 21}, L""},
      {d.Interface_Auswahl, form, {373, 163, 86, 89}, L""},
      {d.Meldungen, d.Panel3.Handle(), {6, 2, 73, 38}, L"Text Meldungen"},
      {d.Label10, form, {438, 304, 25, 13}, L"- - - -"},
      {d.ListBox1, form, {376, 323, 83, 89}, L""},
      {d.Format_aendern, form, {17, 410, 137, 17}, L"Format verändern"},
      {d.Trennzeichen, d.Panel1.Handle(), {13, 19, 33, 21}, nullptr},
      {d.Dateiname, d.Panel1.Handle(), {264, 22, 89, 21}, nullptr},
      {d.DateiFormat, d.Panel1.Handle(), {158, 62, 188, 53}, L"    Datei-Format:"},
      {d.Feldlaengen, d.Panel1.Handle(), {10, 118, 336, 130}, L""},
      {d.Modus, form, {373, 418, 102, 89}, L""},
      {d.Button5, form, {384, 520, 75, 25}, L"Vorschau"},
      {d.Button6, form, {465, 520, 128, 25}, L"Weitere Einstellungen…"},
      {d.Button7, form, {384, 551, 75, 25}, L"Verlauf"},
  };
  for (const auto& row : rows) {
    // Decides whether the size may grow. Containers and radio groups count as captioned even
    // without a text, since they hold captioned controls: Panel2 has L"" but may be larger than
    // designed. The null test has to come before the dereference. The casts work on pointers, so a
    // control of another type gives null and no exception.
    const bool captioned = (row.text && *row.text) || dynamic_cast<const vcl::TContainer*>(&row.control) ||
                           dynamic_cast<const vcl::TRadioGroup*>(&row.control);
    ExpectPlace(row.control, row.parent, row.place, captioned);
    if (row.text) {
      EXPECT_EQ(row.control.Text(), row.text) << ToAnsi(row.control.Name());
    }
  }
  EXPECT_FALSE(d.Button2.Visible());
  EXPECT_EQ(d.Label10.FontColor(), RGB(255, 0, 0));
  EXPECT_TRUE(GetWindowLongW(d.Meldungen.Handle(), GWL_STYLE) & BS_MULTILINE);
  EXPECT_EQ(d.Modus.Count(), 3);
  EXPECT_EQ(d.DateiFormat.Columns(), 2);
  // Other tests choose menu items as kFirstCommand plus their position: 0 for "Einstellungen", 2
  // for "Protokoll", 3 for "Beenden". A changed order here would make them trigger the wrong
  // command.
  std::vector<std::wstring> menu;
  for (const auto& item : d.PopupMenu1.Items()) menu.push_back(item.Caption);
  EXPECT_EQ(menu, (std::vector<std::wstring>{L"Einstellungen", L"Verlauf", L"Protokoll", L"Beenden"}));
  EXPECT_EQ(d.TrayIcon1.Hint(), L"Tandor CSV");
}

// A file that is there but cannot be loaded ends the start as a missing one
// does: one message, no window, no timer, nothing read from or written to the
// registry.
TEST_F(DorirTest, AMissingOrUnloadableLibraryIsNamedAndEndsTheStart) {
  // present lists the files to create, the two flags say whether the loader delivers each library,
  // and asked is what it must have been asked for, in order.
  struct Case {
    std::initializer_list<const char*> present;
    bool communication_loads, terminal_loads;
    const wchar_t* message;
    std::vector<std::wstring> asked;
  };
  const std::vector<std::wstring> both = {L"Communication.dll", L"TDProtocol.dll"};
  // Both files are looked for before anything is loaded, so the third case asks for nothing
  // although Communication.dll is there. Loading stops at the first failure: with both unloadable,
  // only Communication.dll is asked for and named, and the user sees one message.
  const Case cases[] = {
      {{}, true, true, L"Communication.dll fehlt!", {}},
      {{"TDProtocol.dll"}, true, true, L"Communication.dll fehlt!", {}},
      {{"Communication.dll"}, true, true, L"TDProtocol.dll fehlt!", {}},
      {{"Communication.dll", "TDProtocol.dll"},
       false,
       true,
       L"Communication.dll kann nicht geladen werden!",
       {L"Communication.dll"}},
      {{"Communication.dll", "TDProtocol.dll"},
       true,
       false,
       L"TDProtocol.dll kann nicht geladen werden!",
       both},
      {{"Communication.dll", "TDProtocol.dll"},
       false,
       false,
       L"Communication.dll kann nicht geladen werden!",
       {L"Communication.dll"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << ToAnsi(c.message));
    // The relative names work because SetUp made the test's folder the current directory. Removing
    // a file that is not there is no error.
    for (const char* name : {"Communication.dll", "TDProtocol.dll"}) fsys::remove(name);
    // The result is ignored since the key may not exist. Without the deletion, a key left by an
    // earlier start would fail the KeyExists check below.
    RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
    sink.shown.clear();
    loader.asked.clear();
    // A null pointer makes the fake loader answer as if the file were there but could not be
    // loaded.
    loader.communication = c.communication_loads ? &communication : nullptr;
    loader.terminal = c.terminal_loads ? &terminal : nullptr;
    // The case before ended terminated; without this the check for Terminated would pass even if
    // this case did nothing.
    vcl::Application().CancelTermination();
    Start(c.present);
    EXPECT_EQ(sink.shown, std::vector<std::wstring>{c.message});
    EXPECT_EQ(loader.asked, c.asked);
    EXPECT_TRUE(vcl::Application().Terminated());
    // After a failed start the window object still exists and can be asked. It has no store, its
    // timer is off and it stays hidden.
    EXPECT_FALSE(dorir.station->Started());
    EXPECT_EQ(dorir->Store, nullptr);
    EXPECT_FALSE(dorir->Timer1.Enabled());
    EXPECT_FALSE(dorir->Visible());
    EXPECT_FALSE(KeyExists(kProductKey));
    // Takes the old station down before the next case builds its own. Assigning over it in Start
    // would create the new one while the old one still lives.
    dorir.reset();
  }
}

// Loaded right after the check, in its order; the window never frees them: a
// thread of the library may still run in it.
TEST_F(DorirTest, LibrariesAreLoadedAtStartAndOutliveTheWindow) {
  // The destructor reports through a pointer, so the test can tell whether anybody deleted the
  // object, even through its base class.
  struct Tracked : test::RecordingTerminal {
    bool* freed;
    explicit Tracked(bool* f) : freed(f) {}
    ~Tracked() override { *freed = true; }
  };
  struct TrackedComm : test::FakeCommunication {
    bool* freed;
    explicit TrackedComm(bool* f) : freed(f) {}
    ~TrackedComm() override { *freed = true; }
  };
  // Declared before the objects that write to them, because those destructors run at the end of
  // the test and still need the flags.
  bool terminal_freed = false;
  bool communication_freed = false;
  // The test keeps the ownership and the loader gets plain pointers. If the window freed a
  // library, the flag would show it, and the unique_ptr would delete it a second time.
  auto tracked_terminal = std::make_unique<Tracked>(&terminal_freed);
  auto tracked_communication = std::make_unique<TrackedComm>(&communication_freed);
  loader.terminal = tracked_terminal.get();
  loader.communication = tracked_communication.get();
  Start();
  EXPECT_EQ(loader.asked, (std::vector<std::wstring>{L"Communication.dll", L"TDProtocol.dll"}));
  EXPECT_EQ(&dorir.station->Terminal(), tracked_terminal.get());
  EXPECT_EQ(&dorir.station->Communication(), tracked_communication.get());
  dorir->Wlan_port.SetText(L"4711");
  dorir->Timer1Timer();  // the listener is asked for
  // The window must be gone before the flags are read, and also before the tracked objects die at
  // the end of this body.
  dorir.reset();
  EXPECT_FALSE(terminal_freed);
  EXPECT_FALSE(communication_freed);
}

TEST_F(DorirTest, StartUpArmsTheTimerAndAppliesTheRules) {
  Start();
  TDorir& d = *dorir;
  EXPECT_TRUE(dorir.station->Started());
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_NE(d.Store, nullptr);
  EXPECT_EQ(d.SettingsKey, L"Software\\Ostwerk\\Tandor_CSV\\Startwerte");
  EXPECT_TRUE(d.Timer1.Enabled());
  EXPECT_EQ(d.Timer1.Interval(), 1000u);
  // The kind in use has to match the radio group from the start, without a click by the user.
  EXPECT_EQ(d.InterfaceKind, d.Interface_Auswahl.ItemIndex());
  // Start-up opens no device, channel or listener; that is left to the ticks.
  EXPECT_EQ(dorir.station->Link().DeviceHandle, 0u);
  EXPECT_EQ(dorir.station->Link().ChannelHandle, 0u);
  EXPECT_EQ(dorir.station->Link().ListenerHandle, 0u);
  // Compared with the check box and not with a fixed value, because the settings loaded here are
  // whatever the registry holds.
  EXPECT_EQ(d.Feldlaengen.Enabled(), d.Format_aendern.Checked());
  EXPECT_EQ(d.Lockup_Datei.Enabled(), d.Lockup.Checked());
}

TEST_F(DorirTest, FormatRulesEnableTheCsvOptions) {
  Start();
  TDorir& d = *dorir;
  // Three groups with a rule each: always needs only "Format verändern", stamp needs it with a
  // file format other than 1, and fixed needs it with file format 1.
  const std::vector<vcl::TControl*> always = {&d.Anfuehrzeichen, &d.Trennzeichen, &d.Label6,
                                              &d.Label11,        &d.Feldlaengen,  &d.Felderbezeichner,
                                              &d.DateiFormat,    &d.Button5};
  const std::vector<vcl::TControl*> stamp = {&d.Label12, &d.Suffix, &d.Label14, &d.Dateiendung};
  const std::vector<vcl::TControl*> fixed = {&d.Label15, &d.Dateiname};
  struct Case {
    bool format;
    int file_format;
    bool always, stamp, fixed;
  };
  // With the format change off, everything is disabled whatever the file format. An index of -1,
  // nothing chosen, counts like 0: the stamp controls are enabled and the fixed name is not.
  const Case cases[] = {
      {false, 0, false, false, false}, {false, 1, false, false, false}, {true, 1, true, false, true},
      {true, 0, true, true, false},    {true, -1, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.format << " file format " << c.file_format);
    // Set to the opposite first, so that the second SetChecked is a real change whatever the case
    // before left behind.
    d.Format_aendern.SetChecked(!c.format);
    d.DateiFormat.SetItemIndex(c.file_format);
    d.Format_aendern.SetChecked(c.format);  // its click applies the rules
    for (auto* control : always) EXPECT_EQ(control->Enabled(), c.always) << ToAnsi(control->Name());
    for (auto* control : stamp) EXPECT_EQ(control->Enabled(), c.stamp) << ToAnsi(control->Name());
    for (auto* control : fixed) EXPECT_EQ(control->Enabled(), c.fixed) << ToAnsi(control->Name());
  }
}

TEST_F(DorirTest, LockupEnablesItsEightFields) {
  Start();
  TDorir& d = *dorir;
  // On first, then off, so both directions are seen regardless of the loaded state.
  for (bool on : {true, false}) {
    d.Lockup.SetChecked(on);
    for (vcl::TControl* control :
         std::initializer_list<vcl::TControl*>{&d.Lockup_Datei, &d.Lockup_Geraet, &d.Label8, &d.Label7,
                                               &d.Export_Datei, &d.CSV_Datei, &d.Label4, &d.Label5})
      EXPECT_EQ(control->Enabled(), on) << ToAnsi(control->Name());
  }
}

// Copies the list's entries in display order, so a test can compare the whole content at once.
std::vector<std::wstring> Items(const vcl::TListBox& list) {
  std::vector<std::wstring> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list.Item(i));
  return items;
}

TEST_F(DorirTest, TheInterfaceChoiceShowsPortListOrWlanPort) {
  Start();
  TDorir& d = *dorir;
  // Replaces the question to the system, so the outcome does not depend on the ports of the
  // machine that runs the test.
  std::set<std::string> ports = {"COM3", "COM7"};
  d.DosDeviceExists = [&](const std::string& name) { return ports.contains(name); };
  d.ComPort = L"COM7";

  struct Case {
    int kind;
    bool list, wlan, labels;
    int selected;
  };
  // The order of the rows counts. Kind 1 returns after 0 to show that the selection is found
  // again: COM7 is the second of two ports, hence index 1. Kind -1 follows 2 and must keep the
  // WLAN port visible that 2 had shown.
  const Case cases[] = {
      {1, true, false, true, 1},   {0, false, false, false, -1}, {1, true, false, true, 1},
      {2, false, true, false, -1}, {-1, false, true, false, -1},  // none: left as it was
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "interface " << c.kind);
    d.Interface_Auswahl.SetItemIndex(c.kind);
    // Runs the handler by hand after the index was set; a repeated run for the same choice must
    // give the same state.
    d.Interface_AuswahlClick();
    EXPECT_EQ(d.InterfaceKind, c.kind);
    EXPECT_EQ(d.ListBox1.Visible(), c.list);
    EXPECT_EQ(d.Wlan_port.Visible(), c.wlan);
    EXPECT_EQ(d.Label13.Visible(), c.wlan);
    EXPECT_EQ(d.Label9.Enabled(), c.labels);
    EXPECT_EQ(d.Label10.Enabled(), c.labels);
    EXPECT_EQ(d.ListBox1.ItemIndex(), c.selected);
    // Switching the interface must not lose the port, even while the list is hidden or has no
    // selection.
    EXPECT_EQ(d.ComPort, L"COM7");
  }
  // The last two cases hide the list but do not empty it.
  EXPECT_EQ(Items(d.ListBox1), (std::vector<std::wstring>{L"COM3", L"COM7"}));
  EXPECT_EQ(d.Label10.Text(), L"COM7");
}

TEST_F(DorirTest, ThePortListFollowsTheSystemsPorts) {
  Start();
  TDorir& d = *dorir;
  std::set<std::string> ports;
  std::vector<std::string> asked;
  d.DosDeviceExists = [&](const std::string& name) {
    asked.push_back(name);
    return ports.contains(name);
  };
  d.ComPort = L"COM12";  // gone from the system
  // Starts from another kind, so that choosing 1 below is a change. The names asked for up to then
  // are thrown away to count one filling only.
  d.Interface_Auswahl.SetItemIndex(0);
  asked.clear();
  d.Interface_Auswahl.SetItemIndex(1);  // its click fills the list once
  // Without a port the list shows a single placeholder and is disabled, so it cannot be picked as
  // a port. The label goes on naming the configured COM12 although the system no longer has it.
  EXPECT_EQ(Items(d.ListBox1), std::vector<std::wstring>{L"----"});
  EXPECT_FALSE(d.ListBox1.Enabled());
  EXPECT_EQ(d.ListBox1.ItemIndex(), -1);
  EXPECT_EQ(d.Label10.Text(), L"COM12");
  // An assertion that ends the test, because front and back of an empty vector are undefined.
  ASSERT_EQ(asked.size(), 254u);
  EXPECT_EQ(asked.front(), "COM1");
  EXPECT_EQ(asked.back(), "COM254");

  // The lambda holds ports by reference, so the next filling sees the new set. The two names are
  // the first and the last that get tried.
  ports = {"COM1", "COM254"};
  d.FillComPortList();
  EXPECT_EQ(Items(d.ListBox1), (std::vector<std::wstring>{L"COM1", L"COM254"}));
  EXPECT_TRUE(d.ListBox1.Enabled());

  // A user's pick sets ComPort and the label.
  d.ListBox1.SetItemIndex(1);
  // Selecting an entry by program sends no LBN_SELCHANGE, so the notification a user's click would
  // cause is sent by hand. The list box is identified by its handle in lParam; the control id is
  // left at 0.
  SendMessageW(d.Handle(), WM_COMMAND, MAKEWPARAM(0, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(d.ListBox1.Handle()));
  EXPECT_EQ(d.ComPort, L"COM254");
  EXPECT_EQ(d.Label10.Text(), L"COM254");
}

TEST_F(DorirTest, SettingsFieldsReachTheControls) {
  Start();
  TDorir& d = *dorir;
  // The grid's rows travel as one string with a "name=value" line for each field, and reading the
  // field back must give the same string.
  d.SetText(SettingField::Feldlaengen, L"Artikel=8\r\nMenge=5\r\n");
  EXPECT_EQ(d.Feldlaengen.Rows(), (std::vector<vcl::TKeyValue>{{L"Artikel", L"8"}, {L"Menge", L"5"}}));
  EXPECT_EQ(d.Text(SettingField::Feldlaengen), L"Artikel=8\r\nMenge=5\r\n");
  d.SetText(SettingField::Feldlaengen, L"");
  // An emptied grid still has one blank row to type into, but that row does not appear in the
  // text.
  EXPECT_EQ(d.Feldlaengen.RowCount(), 1);
  EXPECT_EQ(d.Text(SettingField::Feldlaengen), L"");

  d.SetText(SettingField::Trennzeichen, L"|");
  EXPECT_EQ(d.Trennzeichen.Text(), L"|");
  d.SetText(SettingField::ComPort, L"COM5");
  EXPECT_EQ(d.ComPort, L"COM5");
  d.SetChecked(SettingField::Meldungen, false);
  EXPECT_FALSE(d.Meldungen.Checked());
  // stored is the number as read from the settings, index is what the radio group must then show.
  struct Case {
    int stored, index;
  };
  // The group has the choices 0 to 2. A stored 5 is pulled down to 2, a stored -3 up to -1, which
  // means no choice, and 1 passes unchanged.
  for (const Case c : {Case{5, 2}, Case{-3, -1}, Case{1, 1}}) {
    d.SetItemIndex(SettingField::Interface_Auswahl, c.stored);
    EXPECT_EQ(d.ItemIndex(SettingField::Interface_Auswahl), c.index);
  }
}

TEST_F(DorirTest, TheFirstTickHidesTheWindowAndSlowsTheCycle) {
  Start();
  TDorir& d = *dorir;
  // Shown first, as otherwise the check that the tick hides it would prove nothing.
  d.Show();
  d.Timer1Timer();
  EXPECT_FALSE(d.Visible());
  EXPECT_FALSE(d.FirstTick());
  // Start-up runs the timer at 1000 ms so that the first tick comes soon; from then on it ticks
  // every 10 seconds.
  EXPECT_EQ(d.Timer1.Interval(), 10000u);
  EXPECT_TRUE(d.Timer1.Enabled());
  d.Show();
  d.Timer1Timer();  // later ticks leave the window alone
  EXPECT_TRUE(d.Visible());
}

TEST_F(DorirTest, SettingsOpenModallyWithTheTimerStoppedAndBeendenLeadsBackToTheTray) {
  Start();
  TDorir& d = *dorir;
  // Long enough that no tick comes in between, and unlike the start value, so the check at the end
  // shows that stopping and restarting keeps the interval.
  d.Timer1.SetInterval(10000);
  // Begins as true, so the check fails if the closer never ran.
  bool timer_during = true;
  // Fires inside the modal loop that "Einstellungen" enters. It switches itself off first, which
  // makes it run once and also marks that it did.
  vcl::TTimer closer(20, true);
  closer.OnTimer = [&] {
    closer.SetEnabled(false);
    timer_during = d.Timer1.Enabled();
    EXPECT_TRUE(d.Modal());
    PostMessageW(d.TrayIcon1.WindowHandle(), WM_COMMAND, vcl::TPopupMenu::kFirstCommand + 3, 0);  // "Beenden"
  };
  // Posted and not sent: the call returns at once and the command runs inside PumpUntil. A sent
  // message would come back only after the settings window closed.
  PostMessageW(d.TrayIcon1.WindowHandle(), WM_COMMAND, vcl::TPopupMenu::kFirstCommand, 0);  // "Einstellungen"
  // Modal alone is not enough, since it is false before the window opens as well. The closer being
  // switched off shows that it was open in between.
  EXPECT_TRUE(PumpUntil([&] { return !closer.Enabled() && !d.Modal(); }));
  EXPECT_FALSE(timer_during);
  EXPECT_FALSE(d.Visible());
  EXPECT_TRUE(d.Timer1.Enabled());
  EXPECT_EQ(d.Timer1.Interval(), 10000u);
  EXPECT_FALSE(vcl::Application().Terminated());
  EXPECT_TRUE(errors.empty());
}

TEST_F(DorirTest, EinstellungenOnAVisibleWindowOnlyBringsItForward) {
  Start();
  TDorir& d = *dorir;
  d.Show();
  // Called directly: had it opened the window modally, the call would not return, as nothing here
  // closes it.
  d.Einstellungen1Click();
  EXPECT_TRUE(d.Visible());
  EXPECT_FALSE(d.Modal());
  EXPECT_TRUE(d.Timer1.Enabled());
  EXPECT_TRUE(errors.empty());
}

// "OK" writes what the controls hold, changed or not, and ends the display;
// "Beenden" in the settings window writes nothing and the edits stay in use.
TEST_F(DorirTest, OkSavesEveryValueWhileBeendenKeepsEditsForTheRunOnly) {
  using test::Dword;
  using test::Sz;
  Start();
  TDorir& d = *dorir;
  // A key of the test's own, so that saving does not touch the settings the program really uses.
  const test::ScratchKey key(L"Software\\Ostwerk\\Tandor_CSV_Test\\Dorir_Ok");
  d.SettingsKey = key.path();

  d.Source_Datei.SetText(L"\\Daten\\INVENT.TXT");
  d.Sicherungspfad.SetText(L"C:\\Sich\\");
  d.Feldlaengen.SetStrings({{L"Artikel", L"8"}, {L"Menge", L"5"}});
  d.Anfuehrzeichen.SetChecked(true);
  d.Datei_loeschen.SetChecked(false);
  d.Modus.SetItemIndex(2);
  d.ComPort = L"COM7";
  d.Button3Click();

  // Each entry of kSettings becomes exactly one value, including those the test never touched.
  EXPECT_EQ(key.ValueCount(), kSettings.size());
  // Texts are stored as strings, check marks and choices as numbers. Some value names differ from
  // the controls': Source_Datei is kept as "Tandor_Datei" and ComPort as "Com_Port". An empty text
  // is written too, as "Pfad" shows. What the test did not set is compared with its control, since
  // it came from the loaded settings.
  const std::vector<std::pair<const wchar_t*, test::RawValue>> expected = {
      {L"Tandor_Datei", Sz(L"\\Daten\\INVENT.TXT")},
      {L"Sicherungspfad", Sz(L"C:\\Sich\\")},
      {L"Feldlaengen", Sz(L"Artikel=8\r\nMenge=5\r\n")},
      {L"Trennzeichen", Sz(d.Trennzeichen.Text())},
      {L"Pfad", Sz(L"")},
      {L"Anfuehrzeichen", Dword(1)},
      {L"Datei_loeschen", Dword(0)},
      {L"Meldungen", Dword(d.Meldungen.Checked())},
      {L"Modus", Dword(2)},
      {L"Interface", Dword(static_cast<DWORD>(d.Interface_Auswahl.ItemIndex()))},
      {L"Com_Port", Sz(L"COM7")},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(key.Get(name), value) << name;
  EXPECT_TRUE(vcl::Application().Terminated()) << "OK outside the settings window ends the program";

  vcl::Application().CancelTermination();
  // Removed after the first half, so that the key's existence at the end would mean "Beenden" had
  // written something.
  key.Delete();
  vcl::TTimer editor(20, true);
  // A copy of the text, because the settings in effect are replaced when the window closes.
  const std::wstring in_effect_before = dorir.station->Settings().Get()->Source_Datei;
  // If the typed value were already in effect, the comparisons below could not tell old from new.
  ASSERT_NE(in_effect_before, L"\\Neu\\X.TXT");
  std::wstring in_effect_while_open;
  // Edits the field and reads the settings in effect before closing, which shows that typing alone
  // does not reach a running transfer.
  editor.OnTimer = [&] {
    editor.SetEnabled(false);
    d.Source_Datei.SetText(L"\\Neu\\X.TXT");
    in_effect_while_open = dorir.station->Settings().Get()->Source_Datei;
    d.Button4.Click();  // "Beenden"
  };
  PostMessageW(d.TrayIcon1.WindowHandle(), WM_COMMAND, vcl::TPopupMenu::kFirstCommand, 0);  // "Einstellungen"
  EXPECT_TRUE(PumpUntil([&] { return !editor.Enabled() && !d.Modal(); }));
  EXPECT_FALSE(key.Exists()) << "nothing saved";
  EXPECT_EQ(d.Source_Datei.Text(), L"\\Neu\\X.TXT");
  EXPECT_EQ(in_effect_while_open, in_effect_before) << "a transfer meanwhile uses what was in effect";
  EXPECT_EQ(dorir.station->Settings().Get()->Source_Datei, L"\\Neu\\X.TXT") << "in effect once it closed";
  EXPECT_FALSE(vcl::Application().Terminated());
}

// A new user sets up the fields with the keyboard alone; "Feldlaengen" then
// holds exactly the rows entered, and the tick converts with those.
TEST_F(DorirTest, FieldsEnteredByKeyboardAreSavedAsEnteredAndNoEmptyRowIs) {
  Start();
  TDorir& d = *dorir;
  const test::ScratchKey key(L"Software\\Ostwerk\\Tandor_CSV_Test\\Dorir_Fields");
  d.SettingsKey = key.path();
  vcl::TValueListEditor& grid = d.Feldlaengen;
  // Turns a string into key presses. Tab, Enter and Insert go as WM_KEYDOWN, everything else as
  // WM_CHAR. Sending waits for each key to be handled, so the next one finds the grid in its new
  // state.
  const auto type = [&](const std::wstring& keys) {
    for (const wchar_t c : keys) {
      // Chosen anew for each key, because the cell editor opens and closes while typing, and only
      // the window that would have the focus may get the key.
      const HWND target = grid.Editing() ? grid.EditorHandle() : grid.Handle();
      if (c == L'\t' || c == L'\r')
        SendMessageW(target, WM_KEYDOWN, c == L'\t' ? VK_TAB : VK_RETURN, 0);
      else if (c == L'+')
        SendMessageW(target, WM_KEYDOWN, VK_INSERT, 0);
      else
        SendMessageW(target, WM_CHAR, c, 0);
    }
  };
  struct Case {
    const char* what;
    const wchar_t* keys;  // Tab, Enter, and + for Einfg
    const wchar_t* saved;
    size_t fields;
  };
  // In the last case Enter after A=1 and then Insert add rows before B is typed; the row left
  // blank must appear neither in the saved text nor in the count. Insert on an empty grid likewise
  // saves an empty text and gives no field.
  const Case cases[] = {
      {"three fields", L"Artikel\t13\tMenge\t5\tLager\t4\r", L"Artikel=13\r\nMenge=5\r\nLager=4\r\n", 3},
      {"Zeile hinzufügen on the empty grid", L"+", L"", 0},
      {"an empty row between two", L"A\t1\r+B\t2", L"A=1\r\nB=2\r\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    grid.SetStrings({});
    SetFocus(grid.Handle());
    type(c.keys);
    // Keys that do not end with Enter, like the final 2 of the last case, can leave the editor
    // open. Ending it with true takes the text over into the cell.
    if (grid.Editing()) grid.EndEdit(true);
    d.Button3Click();  // "OK"
    // "OK" outside the settings window terminates the application, which the next case must not
    // inherit.
    vcl::Application().CancelTermination();
    EXPECT_EQ(key.Get(L"Feldlaengen"), test::Sz(c.saved));
    EXPECT_EQ(ConversionOf(d.Snapshot()).layout.size(), c.fields) << "the tick converts what is saved";
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(DorirTest, ADeliveredFileShowsInTheTooltipAndTheLineReachesTheLog) {
  Start();
  TDorir& d = *dorir;
  dorir.station->Log().Write(L"eine Zeile");
  dorir.station->Log().Delivered("C:\\Sicherung\\INV_2026121603140509.csv");

  EXPECT_EQ(activity.lines, std::vector<std::wstring>{L"eine Zeile"});
  // The log receives the full path, the tooltip only the file name.
  EXPECT_EQ(activity.delivered, std::vector<std::string>{"C:\\Sicherung\\INV_2026121603140509.csv"});
  const std::wstring hint = d.TrayIcon1.Hint();
  const std::wstring head = L"Tandor CSV\nLetzte Übertragung: ";
  const std::wstring tail = L" \u2013 INV_2026121603140509.csv";
  // 16 is the length of the time stamp, "DD.MM.YYYY hh:mm". The test ends here on a wrong length,
  // because the positions used below would no longer fit.
  ASSERT_EQ(hint.size(), head.size() + 16 + tail.size()) << ToAnsi(hint);
  EXPECT_EQ(hint.substr(0, head.size()), head);
  EXPECT_EQ(hint.substr(hint.size() - tail.size()), tail);
  const std::wstring when = hint.substr(head.size(), 16);  // DD.MM.YYYY hh:mm
  // The time comes from the clock and cannot be compared as a whole, so only its separators are
  // checked: dots at 2 and 5, a space at 10, a colon at 13.
  for (size_t i : {2u, 5u}) EXPECT_EQ(when[i], L'.') << ToAnsi(when);
  EXPECT_EQ(when[10], L' ');
  EXPECT_EQ(when[13], L':');
}

TEST(TrayHint, ALongFileNameIsCutToWhatTheShellKeeps) {
  const ClockReading when{2026, 3, 7, 8, 5, 9};
  const std::wstring head = L"Tandor CSV\nLetzte Übertragung: 07.03.2026 08:05 \u2013 ";
  // What remains for the file name. A name of exactly room characters stays whole. One more, and
  // the name is cut to room - 1 characters plus a one-character ellipsis, so the hint again has
  // kTrayHintRoom characters.
  const size_t room = kTrayHintRoom - head.size();
  EXPECT_EQ(LastTransferHint(when, L"INVENT.TXT"), head + L"INVENT.TXT");
  EXPECT_EQ(LastTransferHint(when, std::wstring(room, L'n')), head + std::wstring(room, L'n'));
  EXPECT_EQ(LastTransferHint(when, std::wstring(room + 1, L'n')),
            head + std::wstring(room - 1, L'n') + L"\u2026");
  EXPECT_EQ(LastTransferHint(when, std::wstring(500, L'n')).size(), kTrayHintRoom);
}

TEST_F(DorirTest, ProtokollOpensTheLogOrSaysThereIsNone) {
  Start();
  TDorir& d = *dorir;
  std::vector<std::wstring> opened;
  // Takes the place of opening the file in another program; returning true reports success.
  d.OpenDocument = [&](const std::wstring& file) {
    opened.push_back(file);
    return true;
  };
  // Posts the third menu item and pumps for the full 200 ms, as the condition never holds, so a
  // message that should not come would be seen too. The timer is switched off because a tick in
  // that time could add messages of its own.
  const auto protokoll = [&] {
    PostMessageW(d.TrayIcon1.WindowHandle(), WM_COMMAND, vcl::TPopupMenu::kFirstCommand + 2, 0);
    d.Timer1.SetEnabled(false);
    PumpUntil([] { return false; }, 200);
  };
  protokoll();  // no log file named
  const std::wstring file = (Folder() / "Tandor_CSV.log").wstring();
  d.LogFileName = file;
  protokoll();  // named, not there yet
  EXPECT_EQ(sink.shown, (std::vector<std::wstring>{L"Noch kein Protokoll vorhanden.",
                                                   L"Noch kein Protokoll vorhanden."}));
  EXPECT_TRUE(opened.empty());

  // The temporary stream closes at the end of the statement, so the file exists with its content
  // before the command runs.
  std::ofstream(fsys::path(file)) << "2026-03-07 08:05:09 Tandor CSV beendet\r\n";
  protokoll();
  EXPECT_EQ(opened, std::vector<std::wstring>{file});
  // Still the two from before: with the log present, no message appears.
  EXPECT_EQ(sink.shown.size(), 2u);
}

TEST_F(DorirTest, BeendenOutsideTheSettingsWindowEndsTheProgram) {
  Start();
  // The same command only closes the settings window while that is open; here nothing is open, so
  // it ends the application.
  dorir->Beenden1Click();
  EXPECT_TRUE(vcl::Application().Terminated());
}

}  // namespace
}  // namespace tandor

namespace tandor {
namespace {

// The window's members reach the work below: the tick, the poll, the
// listener, the channel and the library's window messages.
class DorirWiringTest : public DorirTest {
 protected:
  void StartWithFakes() { Start(); }
  // Both pointers refer to the base fixture's own fakes, which are constructed before this class's
  // members.
  test::RecordingTerminal* terminal_ = &terminal;
  test::FakeCommunication* communication_ = &communication;
};

TEST_F(DorirWiringTest, ATickRegistersThenPollsOrOpensTheChannelAsTextMeldungenSays) {
  StartWithFakes();
  TDorir& d = *dorir;
  d.Wlan_port.SetText(L"4711");
  d.Meldungen.SetChecked(false);
  d.Interface_Auswahl.SetItemIndex(0);
  // Puts the controls' values into effect. Without it the tick would work with the settings loaded
  // at start.
  dorir.TakeSettings();
  d.Timer1Timer();
  // The first three calls are the registration, the last two the poll. The fake refuses the
  // registration, which gives one message but does not keep the same tick from polling.
  const std::vector<std::string> expected = {"TD_Prepare", "TD_Open", "TD_MSGRegister", "TD_Prepare",
                                             "TD_USBEnumerate"};
  EXPECT_EQ(terminal_->calls, expected);
  EXPECT_EQ(sink.shown, std::vector<std::wstring>{L"TD_MSGRegister fail"});
  EXPECT_EQ(communication_->opens, 0);

  // Changed in the control only. The next tick must still poll, and only after TakeSettings does a
  // tick open the channel.
  d.Meldungen.SetChecked(true);
  d.Timer1Timer();
  EXPECT_EQ(communication_->opens, 0) << "the tick reads the settings in effect, not the controls";
  dorir.TakeSettings();
  d.Timer1Timer();
  EXPECT_EQ(communication_->opens, 1);
  EXPECT_TRUE(d.Timer1.Enabled());
}

TEST_F(DorirWiringTest, TheLibraryMessagesAreServedAndNeverPassedOn) {
  StartWithFakes();
  TDorir& d = *dorir;
  const HWND window = d.Handle();

  d.Interface_Auswahl.SetItemIndex(0);
  dorir.TakeSettings();
  EXPECT_EQ(SendMessageW(window, WM_TERMINAL_CONNECT, 0, 5), 0);
  EXPECT_TRUE(terminal_->calls.empty()) << "a WLAN terminal is served only while WLAN is chosen";

  d.Interface_Auswahl.SetItemIndex(2);
  dorir.TakeSettings();
  // Even with WLAN chosen, an lParam of 0 leads to no library call; the 5 sent next does and lists
  // the directory.
  EXPECT_EQ(SendMessageW(window, WM_TERMINAL_CONNECT, 0, 0), 0);
  EXPECT_TRUE(terminal_->calls.empty());
  EXPECT_EQ(SendMessageW(window, WM_TERMINAL_CONNECT, 0, 5), 0);
  EXPECT_EQ(terminal_->calls, std::vector<std::string>{"TD_DirList"});

  EXPECT_EQ(SendMessageW(window, WM_TERMINAL_OTHER, 1, 2), 0);
  // The fake fails to deliver the text, which shows as a message. As the list is compared whole,
  // it also proves that WM_TERMINAL_OTHER before it displayed nothing.
  EXPECT_EQ(SendMessageW(window, WM_TERMINAL_TEXT, 9, 0), 0);
  EXPECT_EQ(terminal_->calls.back(), "TD_MSGReceive");
  EXPECT_EQ(sink.shown, std::vector<std::wstring>{L"Receive message fail"});
}

}  // namespace
}  // namespace tandor

namespace tandor {
namespace {

// A window's place in the order left, top, width, height, as the case tables below list it.
struct Geometry {
  int left, top, width, height;
};

Geometry PlaceOf(const TDorir& d) {
  return {d.Left(), d.Top(), d.Width(), d.Height()};
}

// Registry numbers are unsigned, so the expected values are cast; a negative position would
// compare by its 32-bit pattern. The place must be stored as not maximized.
void ExpectStoredPlace(const Geometry& g) {
  EXPECT_EQ(ReadNumber(kPlaceKey, L"Maximized"), 0u);
  EXPECT_EQ(ReadNumber(kPlaceKey, L"Left"), static_cast<DWORD>(g.left));
  EXPECT_EQ(ReadNumber(kPlaceKey, L"Top"), static_cast<DWORD>(g.top));
  EXPECT_EQ(ReadNumber(kPlaceKey, L"Width"), static_cast<DWORD>(g.width));
  EXPECT_EQ(ReadNumber(kPlaceKey, L"Height"), static_cast<DWORD>(g.height));
}

// The place stored under Forms is where the window starts, and closing the
// settings window stores where it is then, whichever button closed it. The
// places lie on the test screen (1024x768) and hold the layout.
TEST_F(DorirTest, ThePlaceIsRestoredAtStartAndStoredWhenTheSettingsWindowCloses) {
  // This is the key the program itself uses, and it has to be filled before Start, as the window
  // takes its place from it while starting.
  const test::ScratchKey place(kPlaceKey);
  place.Set(L"Maximized", test::Dword(0));
  place.Set(L"Left", test::Dword(37));
  place.Set(L"Top", test::Dword(11));
  place.Set(L"Width", test::Dword(700));
  place.Set(L"Height", test::Dword(750));
  Start();
  TDorir& d = *dorir;
  const Geometry restored = PlaceOf(d);
  EXPECT_EQ(restored.left, 37);
  EXPECT_EQ(restored.top, 11);
  EXPECT_EQ(restored.width, 700);
  EXPECT_EQ(restored.height, 750);

  const test::ScratchKey settings(L"Software\\Ostwerk\\Tandor_CSV_Test\\Dorir_Place");
  d.SettingsKey = settings.path();
  struct Case {
    const char* button;
    vcl::TButton& press;
    Geometry moved;
  };
  // The two places differ from each other and from the restored one, so neither case can pass on
  // values left by another.
  const Case cases[] = {{"OK", d.Button3, {120, 15, 640, 750}}, {"Beenden", d.Button4, {60, 5, 720, 760}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // Deleted before each round, so what is found afterwards was written by this close.
    place.Delete();
    vcl::TTimer mover(20, true);
    // Moves the window while it is open modally and then presses the button, so the stored place
    // must be the one at closing and not the one at opening.
    mover.OnTimer = [&] {
      mover.SetEnabled(false);
      d.SetLeft(c.moved.left);
      d.SetTop(c.moved.top);
      d.SetWidth(c.moved.width);
      d.SetHeight(c.moved.height);
      c.press.Click();
    };
    PostMessageW(d.TrayIcon1.WindowHandle(), WM_COMMAND, vcl::TPopupMenu::kFirstCommand,
                 0);  // "Einstellungen"
    EXPECT_TRUE(PumpUntil([&] { return !mover.Enabled() && !d.Modal(); }));
    ExpectStoredPlace(c.moved);
    EXPECT_FALSE(vcl::Application().Terminated()) << "the program goes on in the tray";
  }
}

// Settings unlike the design-time states: the window shows them only if
// start-up applies the enable rules and the interface choice.
TEST_F(DorirTest, StartUpAppliesTheRulesToTheLoadedSettings) {
  // Filled before Start, since the point is what start-up makes of stored values. Unlike the other
  // tests that redirect SettingsKey later, this one needs the key the program reads first.
  const test::ScratchKey settings(kSettingsKey);
  settings.Set(L"Format_aendern", test::Dword(0));
  settings.Set(L"Lockup", test::Dword(0));
  settings.Set(L"Interface", test::Dword(2));
  Start();
  TDorir& d = *dorir;
  EXPECT_FALSE(d.Format_aendern.Checked());
  EXPECT_FALSE(d.Feldlaengen.Enabled());
  EXPECT_FALSE(d.Trennzeichen.Enabled());
  EXPECT_FALSE(d.Lockup_Datei.Enabled());
  EXPECT_FALSE(d.Export_Datei.Enabled());
  EXPECT_EQ(d.InterfaceKind, 2);
  EXPECT_FALSE(d.ListBox1.Visible());
  EXPECT_TRUE(d.Wlan_port.Visible());
  EXPECT_FALSE(d.Label9.Enabled());
}

// Every tick fails while the first failure's box is open: the timer keeps its
// cadence, and those ticks leave traces instead of boxes on top of the box.
TEST_F(DorirTest, ATickThatAlwaysFailsShowsOneBoxAtATimeAndFoldsTheRepeats) {
  // Throws on each TD_Prepare, so every tick fails; the counter tells how many ticks have run.
  struct Failing : test::RecordingTerminal {
    int prepares = 0;
    std::int32_t TD_Prepare(std::int32_t) override {
      ++prepares;
      throw vcl::Exception(L"TD_Prepare kaputt");
    }
  } failing;
  loader.terminal = &failing;
  Start();
  TDorir& d = *dorir;
  std::vector<std::wstring> traces;
  // The former sink is kept and put back below, because this one writes into a local vector.
  const TraceSink previous = SetTraceSink([&](const std::wstring& line) { traces.push_back(line); });
  int open = 0;
  int most_open = 0;
  // Plays the modal error box: it stays open as long as it pumps messages. If a second box came up
  // during that time, open would reach 2 and most_open would keep it.
  vcl::Application().OnException = [&](const std::wstring& text) {
    errors.push_back(text);
    most_open = std::max(most_open, ++open);
    // The box is modal: the timer's ticks go on in its loop.
    EXPECT_TRUE(d.Timer1.Enabled());
    // Shortened so that the four further failures come quickly.
    d.Timer1.SetInterval(10);
    // The first failure brings the count to 1 and the box then waits for four more. When the
    // second box opens, the count is already 5 and it closes at once.
    PumpUntil([&] { return failing.prepares >= 5; });
    --open;
  };
  d.Timer1Timer();  // the first tick, as the timer would run it
  // No further tick may run now, or the exact count of 5 would be wrong.
  d.Timer1.SetEnabled(false);
  SetTraceSink(previous);

  EXPECT_EQ(failing.prepares, 5);
  // The four that failed while the box was open wait as one.
  EXPECT_EQ(errors, (std::vector<std::wstring>{L"TD_Prepare kaputt.", L"TD_Prepare kaputt."}));
  // The boxes came one after the other; the second opened only when the first was closed.
  EXPECT_EQ(most_open, 1);
  EXPECT_NE(std::find(activity.lines.begin(), activity.lines.end(),
                      L"Meldung 4-mal eingegangen, einmal angezeigt: TD_Prepare kaputt"),
            activity.lines.end());
}

// Log-off runs the close query as a close would, so the place is stored; the
// program ends once the session really ends.
TEST_F(DorirTest, SessionEndStoresThePlaceAndEndsTheProgram) {
  Start();
  TDorir& d = *dorir;
  const test::ScratchKey place(kPlaceKey);
  // Moved after the start, so the 77 read back can only have been stored by the query below.
  d.SetLeft(77);
  // TRUE agrees to the log-off. The place is stored now, before it is known whether the session
  // will really end.
  EXPECT_EQ(SendMessageW(d.Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  ExpectStoredPlace(PlaceOf(d));
  EXPECT_EQ(ReadNumber(kPlaceKey, L"Left"), 77u);
  EXPECT_FALSE(vcl::Application().Terminated()) << "only asked so far";
  SendMessageW(d.Handle(), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
  EXPECT_FALSE(vcl::Application().Terminated()) << "the session goes on";
  SendMessageW(d.Handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_TRUE(vcl::Application().Terminated());
}

// Whatever escapes the process entry is shown in the standard box, a foreign
// exception with an empty message, and the exit code stays 0.
TEST_F(DorirTest, TheProcessEntryShowsWhatEscapesAndExitsWithZero) {
  struct Case {
    const char* name;
    std::function<void()> body;
    std::vector<std::wstring> shown;
  };
  // The box adds a full stop to the toolkit's own text, "Fenster kaputt" becoming "Fenster
  // kaputt."; anything else thrown, even an int, shows as an empty text. Without an exception no
  // box appears.
  const Case cases[] = {
      {"none", [] {}, {}},
      {"toolkit", [] { throw vcl::Exception(L"Fenster kaputt"); }, {L"Fenster kaputt."}},
      {"standard", [] { throw std::runtime_error("bad"); }, {L""}},
      {"other", [] { throw 42; }, {L""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    EXPECT_EQ(RunProcess(c.body), 0);
    EXPECT_EQ(errors, c.shown);
  }
}

// The worker's display runs on the user-interface thread; a failed display is
// shown there in the standard box and fails on the worker's thread too, so the
// text goes unacknowledged.
TEST_F(DorirTest, AFailedDisplayOfATextFailsForTheWorker) {
  test::RecordingMessages texts;
  // The chain under test: the worker calls the function from ShowOnUiThread, the gate carries the
  // call to the user-interface thread, and there the display hands the text to the recorder.
  GateDisplay display(texts);
  WorkGate gate(display, activity, &vcl::ExceptionMessage);
  {
    // Before the user-interface thread has its window the text is not shown
    // on the worker instead: the worker hears that nobody saw it.
    bool threw = false;
    std::thread worker([&] {
      try {
        ShowOnUiThread(gate)(L"4006381333931");
      } catch (const std::runtime_error&) {
        threw = true;
      }
    });
    // Joined without pumping messages, so the worker must fail at once; if it waited for this
    // thread, both would hang. After the join, threw can be read although it is no atomic.
    worker.join();
    EXPECT_TRUE(threw);
    EXPECT_TRUE(texts.shown.empty());
  }
  vcl::Application().Initialize();
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    errors.clear();
    texts.shown.clear();
    // The recorder notes the text before the failure, so shown is the same in both rounds and only
    // the error differs.
    texts.on_show = [fails](const std::wstring&) {
      if (fails) throw vcl::Exception(L"Anzeige gescheitert");
    };
    // Read by this thread while the worker still runs, hence atomic. It is set last, after the
    // exception has been caught.
    std::atomic<bool> done{false};
    bool threw = false;
    std::thread worker([&] {
      try {
        ShowOnUiThread(gate)(L"4006381333931");
      } catch (const std::exception&) {
        threw = true;
      }
      done = true;
    });
    // This thread has to pump, since the display runs on it. Joining first would leave the worker
    // waiting for a thread that waits for the worker.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(texts.shown, std::vector<std::wstring>{L"4006381333931"});
    EXPECT_EQ(threw, fails);
    EXPECT_EQ(errors,
              fails ? std::vector<std::wstring>{L"Anzeige gescheitert."} : std::vector<std::wstring>{});
  }
}

// A box that could not be shown (MessageBoxW answered 0) is no display either:
// the logged sink says so, and the worker hears it, so the text stays
// unacknowledged.
TEST_F(DorirTest, ABoxThatCouldNotBeShownIsNoDisplay) {
  // Stands for a box that reports failure without throwing, and counts the attempts.
  struct Unshown final : MessageSink {
    void ShowMessage(const std::wstring&) override {}
    bool TryShowMessage(const std::wstring& text) override {
      tried.push_back(text);
      return false;
    }
    std::vector<std::wstring> tried;
  } boxes;
  test::RecordingActivityLog log;
  LoggedMessages messages(boxes, log);
  EXPECT_FALSE(messages.TryShowMessage(L"4006381333931"));
  // The text is logged before the attempt and a second line records the failure, so it is kept
  // even though nobody saw it.
  EXPECT_EQ(log.lines, (std::vector<std::wstring>{L"Meldung: 4006381333931",
                                                  L"Meldung nicht angezeigt: 4006381333931"}));

  // Without it the worker would fail for lack of a window, as in the test above, and the box would
  // never be tried.
  vcl::Application().Initialize();
  GateDisplay display(messages);
  WorkGate gate(display, log, &vcl::ExceptionMessage);
  std::atomic<bool> done{false};
  bool threw = false;
  std::thread worker([&] {
    try {
      ShowOnUiThread(gate)(L"4006381333931");
    } catch (const std::runtime_error&) {
      threw = true;
    }
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(threw) << "the worker must not acknowledge it";
  // One attempt from the direct call above, one through the gate, which proves that the worker's
  // text did reach the box.
  EXPECT_EQ(boxes.tried.size(), 2u);
  EXPECT_TRUE(errors.empty()) << "nothing threw on the user-interface thread";
}

}  // namespace
}  // namespace tandor

namespace tandor {
namespace {

// A folder typed without its "\" makes the backups and copies land beside it
// under a longer name: the window says so under the field while it is typed,
// and changes nothing itself.
TEST_F(DorirTest, AFolderWithoutItsSeparatorIsExplainedUnderItsField) {
  Start();
  TDorir& d = *dorir;
  const std::wstring folder = Folder().wstring() + L"\\Sicherung";
  fsys::create_directories(folder);
  // The last part of this path is the name a copy gets, so it appears in the hint under
  // Ausgabepfad.
  d.Source_Datei.SetText(L"\\Daten\\INVENT.TXT");
  // Builds the expected sentence. Setting and file name are simply joined: "...\Sicherung" and
  // "INVENT.TXT" give "...\SicherungINVENT.TXT", which is what the user is told.
  const auto hint = [](const std::wstring& typed, const std::wstring& name) {
    return L"Ohne \\ am Ende heißen die Dateien " + typed + name + L"; mit \\ liegen sie im Ordner.";
  };
  struct Case {
    const char* what;
    std::wstring typed;
    bool hinted;
  };
  const Case cases[] = {
      {"an existing folder without \\", folder, true},
      {"with \\", folder + L"\\", false},
      {"with /", folder + L"/", false},
      {"no such folder", folder + L"2", false},
      {"a file, not a folder", (Folder() / "TDProtocol.dll").wstring(), false},
      {"empty", L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.Sicherungspfad.SetText(c.typed);
    d.Ausgabepfad.SetText(c.typed);
    EXPECT_EQ(d.Label17.Text(), c.hinted ? hint(c.typed, L"2026….txt") : L"");
    EXPECT_EQ(d.Label16.Text(), c.hinted ? hint(c.typed, L"INVENT.TXT") : L"");
    EXPECT_EQ(d.Sicherungspfad.Text(), c.typed) << "nothing changed without the user";
  }
  // Typed by the user, key by key: the edit's own change event.
  d.Sicherungspfad.SetText(L"");
  for (const wchar_t c : folder) SendMessageW(d.Sicherungspfad.Handle(), WM_CHAR, c, 0);
  EXPECT_EQ(d.Label17.Text(), hint(folder, L"2026….txt"));
  SendMessageW(d.Sicherungspfad.Handle(), WM_CHAR, L'\\', 0);
  EXPECT_EQ(d.Label17.Text(), L"");

  // A folder made after the field was typed shows when the window opens.
  const std::wstring later = Folder().wstring() + L"\\Ausgabe";
  d.Ausgabepfad.SetText(later);
  EXPECT_EQ(d.Label16.Text(), L"");
  // The folder appears without any change in the field, so no event updates the hint; the window
  // has to look again when it opens.
  fsys::create_directories(later);
  std::wstring shown_on_open;
  vcl::TTimer closer(20, true);
  closer.OnTimer = [&] {
    closer.SetEnabled(false);
    shown_on_open = d.Label16.Text();
    d.Button4.Click();  // "Beenden"
  };
  PostMessageW(d.TrayIcon1.WindowHandle(), WM_COMMAND, vcl::TPopupMenu::kFirstCommand, 0);  // "Einstellungen"
  EXPECT_TRUE(PumpUntil([&] { return !closer.Enabled() && !d.Modal(); }));
  EXPECT_EQ(shown_on_open, hint(later, L"INVENT.TXT"));
}

// The preview finds the backups where the transfer writes them for that
// setting: beside the folder, named with its name in front.
TEST_F(DorirTest, ThePreviewLooksWhereTheTransferWritesForAFolderWithoutSeparator) {
  Start();
  TDorir& d = *dorir;
  fsys::create_directories(Folder() / "Sicherung");
  std::ofstream(Folder() / "Sicherung" / "2026121609000000.txt") << "Kopf\r\n123\r\n";
  std::ofstream(Folder() / "Sicherung2026121610000000.txt") << "Kopf\r\n456\r\n";
  d.Sicherungspfad.SetText(Folder().wstring() + L"\\Sicherung");
  EXPECT_EQ(d.MakePreview()->Datei.Text(), Folder().wstring() + L"\\Sicherung2026121610000000.txt");
  d.Sicherungspfad.SetText(Folder().wstring() + L"\\Sicherung\\");
  EXPECT_EQ(d.MakePreview()->Datei.Text(), Folder().wstring() + L"\\Sicherung\\2026121609000000.txt");
}

// Opens "Weitere Einstellungen" from its button as a user does and lets act
// work on it while it shows modally; act has to close it.
void OpenMoreSettingsAnd(TDorir& d, const std::function<void(TWeitereEinstellungen&)>& act) {
  vcl::TTimer typist(20, true);
  typist.OnTimer = [&] {
    typist.SetEnabled(false);
    // The window is created inside Button6's click and not handed out, so it is found by its
    // caption and turned back into its object.
    HWND shown = FindWindowW(nullptr, kMoreSettingsCaption);
    auto* window = dynamic_cast<TWeitereEinstellungen*>(vcl::TWindow::FromHandle(shown));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Modal());
    EXPECT_FALSE(IsWindowEnabled(d.Handle())) << "modal over the settings window";
    act(*window);
  };
  // Returns only after act has closed the window. The checks that follow show that act did run and
  // that the settings window can be used again.
  d.Button6.Click();
  EXPECT_FALSE(typist.Enabled());
  EXPECT_TRUE(IsWindowEnabled(d.Handle()));
}

// BM_CLICK makes the button behave as if pressed with the mouse, with its notification to the
// parent, so the handlers run as they would for a user.
void UserClick(HWND button) {
  SendMessageW(button, BM_CLICK, 0, 0);
}

// "OK" of "Weitere Einstellungen" writes its values under their names at once
// and puts them into effect, and only them: an edit of the settings window
// still waits for that window to close. "Abbrechen", or days that are no
// number, write nothing.
TEST_F(DorirTest, WeitereOkSavesItsValuesAtOnceAndPutsOnlyThemIntoEffect) {
  using test::Dword;
  Start();
  TDorir& d = *dorir;
  const test::ScratchKey key(L"Software\\Ostwerk\\Tandor_CSV_Test\\Dorir_Weitere");
  d.SettingsKey = key.path();
  d.More = {};  // the defaults, whatever an earlier run left in the product's key
  d.Format_aendern.SetChecked(true);
  d.DateiFormat.SetItemIndex(1);  // the fixed name: every choice applies
  const SettingsSnapshot more_before = d.More;
  const auto more = d.MakeMoreSettings();
  EXPECT_EQ(more->Caption(), L"Weitere Einstellungen");
  EXPECT_EQ(more->Label1.Text(), L"Sicherungen löschen nach (Tagen, 0 = nie):");
  EXPECT_EQ(more->Sicherung_Tage.Text(), std::to_wstring(d.More.Sicherung_Tage));
  EXPECT_EQ(more->Hinweise_Infobereich.Text(), L"Hinweise statt Meldungsfenster");
  EXPECT_EQ(more->Button1.Text(), L"OK");
  EXPECT_EQ(more->Button2.Text(), L"Abbrechen");

  const std::wstring source_before = dorir.station->Settings().Get()->Source_Datei;
  d.Source_Datei.SetText(L"\\Neu\\X.TXT");  // typed, not yet taken
  // Used in both rounds below. The click on the check box toggles it, so it ends up set only
  // because each opening starts again from d.More, where it is off.
  const auto choose_all = [](TWeitereEinstellungen& w) {
    UserClick(w.Ausgabeformat.ButtonHandle(1));
    UserClick(w.Ausgabeformat.ButtonHandle(0));  // back to CSV: the charset applies again
    UserClick(w.Zeichensatz.ButtonHandle(1));
    UserClick(w.Vorhandene_Datei.ButtonHandle(TWeitereEinstellungen::kAppend));
    UserClick(w.Leerzeichen.ButtonHandle(1));
    UserClick(w.CSV_Ordner.ButtonHandle(1));
    UserClick(w.Hinweise_Infobereich.Handle());
  };

  const auto in_effect = dorir.station->Settings().Get();
  OpenMoreSettingsAnd(d, [&](TWeitereEinstellungen& w) {
    choose_all(w);
    // A word where a number belongs: "OK" gives a message naming the field and leaves the window
    // open, so the test has to close it with "Abbrechen".
    w.Sicherung_Tage.SetText(L"dreißig");
    w.Button1.Click();
    EXPECT_TRUE(w.Visible()) << "refused, still open";
    w.Button2.Click();  // "Abbrechen"
  });
  // Ends the test if no message came, since the next line reads the first entry.
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_NE(sink.shown[0].find(L"Sicherungen löschen nach"), std::wstring::npos);
  EXPECT_FALSE(key.Exists()) << "nothing written";
  EXPECT_EQ(d.More, more_before) << "nothing taken";
  EXPECT_EQ(dorir.station->Settings().Get(), in_effect) << "nothing put into effect";

  OpenMoreSettingsAnd(d, [&](TWeitereEinstellungen& w) {
    choose_all(w);
    // Blanks around the number are accepted and do not reach the stored value.
    w.Sicherung_Tage.SetText(L" 30 ");
    SetFocus(w.Sicherung_Tage.Handle());
    // Posted, so the key passes through the modal message loop like a real one; sending it would
    // go straight to the edit.
    PostMessageW(w.Sicherung_Tage.Handle(), WM_KEYDOWN, VK_RETURN, 0);  // "OK"
  });
  // Ausgabeformat is 0 because choose_all went back to CSV, and Vorhandene_Datei is 2, the index
  // of kAppend.
  const std::pair<const wchar_t*, test::RawValue> written[] = {
      {L"Sicherung_Tage", Dword(30)},      {L"Ausgabeformat", Dword(0)}, {L"Zeichensatz", Dword(1)},
      {L"Vorhandene_Datei", Dword(2)},     {L"Leerzeichen", Dword(1)},   {L"CSV_Ordner", Dword(1)},
      {L"Hinweise_Infobereich", Dword(1)},
  };
  for (const auto& [name, value] : written) EXPECT_EQ(key.Get(name), value) << name;
  // Exactly these seven values: the source path typed in the settings window is not among them.
  EXPECT_EQ(key.ValueCount(), std::size(written)) << "the settings window's values wait for its OK";
  const auto now = dorir.station->Settings().Get();
  EXPECT_EQ(now->Sicherung_Tage, 30);
  EXPECT_EQ(now->Ausgabeformat, 0);
  EXPECT_EQ(now->Zeichensatz, 1);
  EXPECT_EQ(now->Vorhandene_Datei, 2);
  EXPECT_EQ(now->Leerzeichen, 1);
  EXPECT_EQ(now->CSV_Ordner, 1);
  EXPECT_TRUE(now->Hinweise_Infobereich);
  EXPECT_EQ(now->Source_Datei, source_before) << "a transfer now still uses what was in effect";
  EXPECT_EQ(now->DateiFormat, in_effect->DateiFormat) << "nor the file name's kind chosen but not taken";
  EXPECT_EQ(d.More.Vorhandene_Datei, 2);

  // Opened again, it shows what it took; Esc ("Abbrechen") after changes keeps it.
  OpenMoreSettingsAnd(d, [&](TWeitereEinstellungen& w) {
    EXPECT_EQ(w.Sicherung_Tage.Text(), L"30");
    EXPECT_EQ(w.Zeichensatz.ItemIndex(), 1);
    EXPECT_EQ(w.Vorhandene_Datei.ItemIndex(), 2);
    EXPECT_TRUE(w.Hinweise_Infobereich.Checked());
    // Real changes before Esc, so the unchanged registry values and settings below show that they
    // were dropped.
    UserClick(w.Leerzeichen.ButtonHandle(0));
    w.Sicherung_Tage.SetText(L"7");
    PostMessageW(w.Sicherung_Tage.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_EQ(key.Get(L"Leerzeichen"), Dword(1));
  EXPECT_EQ(key.Get(L"Sicherung_Tage"), Dword(30));
  EXPECT_EQ(dorir.station->Settings().Get(), now);

  // The settings window's "OK" still writes everything, these included.
  d.Button3Click();
  vcl::Application().CancelTermination();
  // Now every setting is present, the path typed long before included.
  EXPECT_EQ(key.ValueCount(), kSettings.size());
  EXPECT_EQ(key.Get(L"Tandor_Datei"), test::Sz(L"\\Neu\\X.TXT"));
  EXPECT_EQ(key.Get(L"Hinweise_Infobereich"), Dword(1));
  EXPECT_TRUE(errors.empty());
}

// Start-up reads these values like the others, a missing one as its default;
// the window shows each as the transfer takes it.
TEST_F(DorirTest, WeitereShowsTheStoredValuesAndAMissingOneAsItsDefault) {
  using test::Dword;
  Start();
  TDorir& d = *dorir;
  const test::ScratchKey key(L"Software\\Ostwerk\\Tandor_CSV_Test\\Dorir_Weitere_Load");
  struct Stored {
    const wchar_t* name;
    DWORD value;
  };
  struct Case {
    const char* what;
    std::vector<Stored> stored;
    const wchar_t* days;
    int format, charset, existing, blanks, folder;
    bool notices;
  };
  // As signed numbers 0xFFFFFFFF is -1 and 0xFFFFFFFB is -5. Each value outside its range shows as
  // the default 0: 9 as a format, 3 for an existing file where 2 is the highest, and negative
  // days.
  const Case cases[] = {
      {"nothing stored", {}, L"0", 0, 0, 0, 0, 0, false},
      {"some stored",
       {{L"Ausgabeformat", 1}, {L"Vorhandene_Datei", 2}, {L"Hinweise_Infobereich", 1}},
       L"0",
       1,
       0,
       2,
       0,
       0,
       true},
      {"all stored",
       {{L"Sicherung_Tage", 14},
        {L"Ausgabeformat", 0},
        {L"Zeichensatz", 1},
        {L"Vorhandene_Datei", 1},
        {L"Leerzeichen", 1},
        {L"CSV_Ordner", 1},
        {L"Hinweise_Infobereich", 0}},
       L"14",
       0,
       1,
       1,
       1,
       1,
       false},
      // Values no window writes: the transfer takes the default, and so does the window.
      {"out of range",
       {{L"Ausgabeformat", 9},
        {L"Zeichensatz", 0xFFFFFFFF},
        {L"Vorhandene_Datei", 3},
        {L"Sicherung_Tage", 0xFFFFFFFB}},
       L"0",
       0,
       0,
       0,
       0,
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Loading writes defaults for missing values, so without this a later case would find what an
    // earlier one left.
    key.Delete();
    // One value unrelated to this window, so that the key exists even when the case stores
    // nothing.
    key.Set(L"Com_Port", test::Sz(L""));
    for (const Stored& v : c.stored) key.Set(v.name, Dword(v.value));
    LoadSettings(*d.Store, key.path(), d);
    EXPECT_TRUE(key.Get(L"Leerzeichen").has_value()) << "a missing value is stored from its default";
    const auto w = d.MakeMoreSettings();
    EXPECT_EQ(w->Sicherung_Tage.Text(), c.days);
    EXPECT_EQ(w->Ausgabeformat.ItemIndex(), c.format);
    EXPECT_EQ(w->Zeichensatz.ItemIndex(), c.charset);
    EXPECT_EQ(w->Vorhandene_Datei.ItemIndex(), c.existing);
    EXPECT_EQ(w->Leerzeichen.ItemIndex(), c.blanks);
    EXPECT_EQ(w->CSV_Ordner.ItemIndex(), c.folder);
    EXPECT_EQ(w->Hinweise_Infobereich.Checked(), c.notices);
  }
}

// Which choices of "Weitere Einstellungen" can be made; append: "anhängen", the group's own switch included.
struct MoreEnabled {
  bool format, charset, existing, append, blanks, folder;
  bool operator==(const MoreEnabled&) const = default;
  // Lets a failed comparison print the six states by name.
  friend std::ostream& operator<<(std::ostream& out, const MoreEnabled& e) {
    return out << "format " << e.format << ", charset " << e.charset << ", existing " << e.existing
               << ", append " << e.append << ", blanks " << e.blanks << ", folder " << e.folder;
  }
};
// Which choices a user can make follows what the settings window says of the
// output as it stands, saved or not, and the format chosen here.
TEST_F(DorirTest, WeitereEnablesTheChoicesThatApplyToTheOutput) {
  Start();
  TDorir& d = *dorir;

  // Reads the states from the controls; "anhängen" is asked for as an item of its own, because it
  // can be off while its group is on.
  const auto enabled = [](const TWeitereEinstellungen& w) {
    return MoreEnabled{
        w.Ausgabeformat.Enabled(),    w.Zeichensatz.Enabled(),
        w.Vorhandene_Datei.Enabled(), w.Vorhandene_Datei.ItemEnabled(TWeitereEinstellungen::kAppend),
        w.Leerzeichen.Enabled(),      w.CSV_Ordner.Enabled()};
  };
  struct Case {
    const char* what;
    bool converts;
    int file_format;  // 0 "Datum-Uhrzeit", 1 "Dateiname"
    int output;       // 0 CSV, 1 workbook
    MoreEnabled expected;
  };
  // The rules behind the rows: format, blanks and folder need the conversion, charset needs CSV as
  // well. The group for existing files applies to an unchanged copy and to a fixed name, not to a
  // stamp. Appending also falls away for a workbook, but an unchanged copy ignores a stored
  // workbook, as the second row shows.
  const Case cases[] = {
      {"copy unchanged", false, 0, 0, {false, false, true, true, false, false}},
      {"copy unchanged, a workbook stored", false, 1, 1, {false, false, true, true, false, false}},
      {"CSV by stamp", true, 0, 0, {true, true, false, false, true, true}},
      {"CSV by fixed name", true, 1, 0, {true, true, true, true, true, true}},
      {"workbook by stamp", true, 0, 1, {true, false, false, false, true, true}},
      {"workbook by fixed name", true, 1, 1, {true, false, true, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.Format_aendern.SetChecked(c.converts);
    d.DateiFormat.SetItemIndex(c.file_format);
    d.More.Ausgabeformat = c.output;
    const auto w = d.MakeMoreSettings();
    EXPECT_EQ(enabled(*w), c.expected);
    EXPECT_TRUE(w->Sicherung_Tage.Enabled());
    EXPECT_TRUE(w->Hinweise_Infobereich.Enabled());
    EXPECT_TRUE(w->Button1.Enabled());
    // Without the conversion the format group is disabled, so there is nothing to switch.
    if (!c.converts) continue;
    // The other format, chosen in the window: its rules follow at once.
    UserClick(w->Ausgabeformat.ButtonHandle(1 - c.output));
    // Only two states depend on the format chosen here. From workbook to CSV, charset becomes
    // available, and so does appending if the group applies; from CSV to workbook both go.
    // "workbook by fixed name" thus ends with all six enabled.
    MoreEnabled other = c.expected;
    other.charset = c.output == 1;
    other.append = c.output == 1 && other.existing;
    EXPECT_EQ(enabled(*w), other) << "after choosing the other format";
  }
}

// A stored "anhängen" with the workbook stays chosen and is written back as it
// was; the transfer waits instead.
TEST_F(DorirTest, WeitereKeepsAStoredAppendWithTheWorkbook) {
  Start();
  TDorir& d = *dorir;
  const test::ScratchKey key(L"Software\\Ostwerk\\Tandor_CSV_Test\\Dorir_Weitere_Append");
  d.SettingsKey = key.path();
  d.Format_aendern.SetChecked(true);
  d.DateiFormat.SetItemIndex(1);
  d.More.Ausgabeformat = 1;
  d.More.Vorhandene_Datei = TWeitereEinstellungen::kAppend;
  OpenMoreSettingsAnd(d, [&](TWeitereEinstellungen& w) {
    EXPECT_EQ(w.Vorhandene_Datei.ItemIndex(), TWeitereEinstellungen::kAppend);
    EXPECT_FALSE(w.Vorhandene_Datei.ItemEnabled(TWeitereEinstellungen::kAppend));
    // A click on the disabled item must change nothing.
    UserClick(w.Vorhandene_Datei.ButtonHandle(TWeitereEinstellungen::kAppend));
    w.Button1.Click();
  });
  EXPECT_EQ(key.Get(L"Vorhandene_Datei"), test::Dword(2));
  const auto now = dorir.station->Settings().Get();
  EXPECT_EQ(now->Vorhandene_Datei, 2);
  // The stored number stays 2, but the conversion made from it waits for the existing file to go
  // instead of appending to a workbook.
  EXPECT_EQ(ConversionOf(*now).existing, ExistingFile::kWait);
}

TEST(BackupDays, AWholeNumberOfDaysFromNoneToAHundredYears) {
  struct Case {
    const wchar_t* typed;
    std::optional<int> days;
  };
  // Accepted are 0 to 36500, with blanks around the digits but not between them. An empty optional
  // means refused: 36501 is one too many, and 99999999999 does not fit an int and must not wrap
  // into a valid number. Signs, decimals and trailing words are refused as well.
  const Case cases[] = {{L"0", 0},      {L"30", 30},      {L" 7 ", 7},          {L"36500", 36500},
                        {L"36501", {}}, {L"", {}},        {L"  ", {}},          {L"-1", {}},
                        {L"3 0", {}},   {L"30 Tage", {}}, {L"99999999999", {}}, {L"1.5", {}}};
  for (const Case& c : cases) EXPECT_EQ(ParseBackupDays(c.typed), c.days) << ToAnsi(c.typed);
}

}  // namespace
}  // namespace tandor
