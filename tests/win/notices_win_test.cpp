// "Hinweise statt Meldungsfenster" on the real window and station: failures of
// a tick reach the tray icon as one notification, never as a box.
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Unit1.h"
#include "application.h"
#include "fake_communication.h"
#include "fake_libraries.h"
#include "fake_loader.h"
#include "recording_activity_log.h"
#include "recording_messages.h"
#include "started_window.h"
#include "ui_pump.h"

namespace tandor {
namespace {

namespace fsys = std::filesystem;
using test::PumpUntil;

// A first line that the conversion skips, then two records cut by the 8, 5 and 4 characters that
// Start puts in the grid. The first gives "4711AB  ", "3    " and "L1  ", 17 characters in all;
// the second ends after "X", so its last field is short.
constexpr char kInventory[] = "INVENTUR\r\n4711AB  3    L1  \r\n1234567810   X\r\n";

// Two USB terminals, each with the data file; the listener registers.
struct TwoTerminals : test::RecordingTerminal {
  TwoTerminals() {
    usb_count = 1;  // indices 0 and 1
    msg_register = test::Answer(0);
    open = [](std::int32_t kind, std::int32_t port, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
              std::int32_t, std::int32_t,
              NotifyTarget*) -> Handle32 { return kind == 2 ? 0x100 + static_cast<Handle32>(port) : 0x900; };
    dir_list = [](Handle32, const char*, std::int32_t* count, char* buffer, std::int32_t*) {
      // Exactly 11 bytes, 8 for the name and 3 for the extension. The literal's own terminator is
      // not copied, so a reader must go by these widths.
      std::memcpy(buffer, "INVENT\0\0TXT", 11);  // 8.3, padded with zeros
      *count = 1;
      return 0;
    };
    file_download = [](Handle32, const char*, const char* local, std::int32_t) {
      // The temporary stream closes at the end of this statement, so the download is complete on
      // disk before success is returned.
      std::ofstream(local, std::ios::binary) << kInventory;
      return 0;
    };
    file_delete = test::Answer(0);
  }
};

// A shell that keeps the icon and records what the tool asks of it.
struct Shell {
  struct Balloon {
    std::wstring title;
    std::wstring text;
    DWORD flags;
  };
  std::vector<Balloon> balloons;
  std::vector<HICON> pictures;
  // Sorts by flags, not by message alone: one NIM_MODIFY can add both a balloon and a picture, and
  // a picture counts on NIM_ADD too. The answer is true for every message, so the icon is taken as
  // present.
  bool Notify(DWORD message, const NOTIFYICONDATAW& data) {
    if (message == NIM_MODIFY && (data.uFlags & NIF_INFO))
      balloons.push_back({data.szInfoTitle, data.szInfo, data.dwInfoFlags});
    if (data.uFlags & NIF_ICON) pictures.push_back(data.hIcon);
    return true;
  }
};

// Runs the real window against fakes, in a folder of its own. The members' order matters: loader
// holds the addresses of terminal and communication, and dorir, declared after the fakes and the
// shell, is destroyed before them.
class NoticesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().CancelTermination();
    previous_ = fsys::current_path();
    folder_ = fsys::temp_directory_path() / ("tandor_notices_" + std::to_string(GetCurrentProcessId()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fsys::create_directories(folder_ / "Sicherung");
    fsys::current_path(folder_);
    for (const char* name : {"Communication.dll", "TDProtocol.dll"}) std::ofstream(folder_ / name).put('\0');
  }
  void TearDown() override {
    // The order is needed: Windows will not delete a file held open without delete sharing, nor a
    // directory that is the process's current one. So the handle is closed, the window dropped and
    // the old directory restored before remove_all.
    if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
    dorir.reset();
    fsys::current_path(previous_);
    std::error_code ignored;
    fsys::remove_all(folder_, ignored);
    vcl::Application().CancelTermination();
  }

  // The fixed-name CSV, held by a program that lets nobody write it.
  void HoldCsv() {
    const fsys::path csv = folder_ / "Sicherung" / "bestand.csv";
    std::ofstream(csv, std::ios::binary) << "alt\r\n";
    // Sharing for reading alone makes a later open for writing fail with a sharing violation,
    // which is the failure the tick then meets. The stream above is already closed, so this open
    // does not collide with it.
    held_ = CreateFileW(csv.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held_, INVALID_HANDLE_VALUE);
  }

  // Order counts here. The shell hook is set before Add, so the icon's first message already
  // reaches the fake, and TakeSettings follows the last control, so the values set above are the
  // ones the tick works with.
  TDorir& Start(bool notices) {
    dorir.station = std::make_unique<Station>(&sink, &loader, &activity);
    TDorir& d = *dorir;
    d.TrayIcon1.SetShellNotifyForTesting(
        [this](DWORD message, NOTIFYICONDATAW& data) { return shell.Notify(message, data); });
    d.TrayIcon1.Add();
    d.Source_Datei.SetText(L"\\Daten\\INVENT.TXT");
    d.Sicherungspfad.SetText((folder_ / "Sicherung").wstring() + L"\\");
    d.Format_aendern.SetChecked(true);
    d.Feldlaengen.SetStrings({{L"Artikel", L"8"}, {L"Menge", L"5"}, {L"Lager", L"4"}});
    // With item 1 the CSV has the fixed name below, so both terminals' data go to the one file
    // that HoldCsv locks.
    d.DateiFormat.SetItemIndex(1);
    d.Dateiname.SetText(L"bestand.csv");
    d.Datei_loeschen.SetChecked(true);
    d.Meldungen.SetChecked(false);
    d.Wlan_port.SetText(L"4711");
    d.Interface_Auswahl.SetItemIndex(0);
    d.InterfaceKind = 0;
    d.More.Hinweise_Infobereich = notices;
    dorir.TakeSettings();
    return d;
  }

  size_t Count(const std::string& call) const {
    return static_cast<size_t>(std::count(terminal.calls.begin(), terminal.calls.end(), call));
  }

  test::RecordingMessages sink;
  test::RecordingActivityLog activity;
  TwoTerminals terminal;
  test::FakeCommunication communication;
  test::FakeLoader loader{&terminal, &communication};
  Shell shell;
  test::StartedWindow dorir;

 private:
  fsys::path previous_;
  fsys::path folder_;
  HANDLE held_ = INVALID_HANDLE_VALUE;
};

constexpr wchar_t kCsvFailed[] = L"Fehler bei der Erstellung der Daten-Datei!";

TEST_F(NoticesTest, ALockedCsvOfTwoTerminalsIsOneNotificationAndTheWarningUntilVerlaufOpens) {
  ASSERT_NO_FATAL_FAILURE(HoldCsv());
  TDorir& d = Start(true);
  std::vector<std::wstring> boxes_while_polling;
  // Runs inside the tick as a terminal is closed and copies the boxes shown by then, which tells a
  // box during polling from one after it.
  terminal.close = [&](Handle32) {
    boxes_while_polling.insert(boxes_while_polling.end(), sink.shown.begin(), sink.shown.end());
    return 0;
  };

  d.Timer1Timer();

  EXPECT_TRUE(sink.shown.empty()) << "no box";
  EXPECT_TRUE(boxes_while_polling.empty());
  EXPECT_EQ(Count("TD_USBEnumerate"), 1u);
  std::string calls;
  for (const auto& call : terminal.calls) calls += call + " ";
  EXPECT_EQ(Count("TD_FileDownload"), 2u) << "both terminals in the same tick: " << calls;
  EXPECT_EQ(Count("TD_Close"), 2u);
  ASSERT_EQ(shell.balloons.size(), 1u);
  EXPECT_EQ(shell.balloons[0].title, L"Tandor CSV");
  EXPECT_EQ(shell.balloons[0].text, std::wstring(L"2 Fehler, zuletzt: ") + kCsvFailed);
  EXPECT_EQ(shell.balloons[0].flags, static_cast<DWORD>(NIIF_WARNING | NIIF_RESPECT_QUIET_TIME));
  EXPECT_NE(std::find(activity.lines.begin(), activity.lines.end(), std::wstring(L"Hinweis: ") + kCsvFailed),
            activity.lines.end());

  // The warning holds: the alternation does not replace it.
  EXPECT_EQ(d.TrayIcon1.PictureIndex(), kTrayWarningPicture);
  EXPECT_EQ(d.TrayIcon1.Hint(), std::wstring(L"Tandor CSV\n") + kCsvFailed);
  const HICON warning = shell.pictures.back();
  const size_t changes = shell.pictures.size();
  // The condition is never true, so this pumps messages for the full 1300 ms, time enough for an
  // alternating icon to change its picture.
  PumpUntil([] { return false; }, 1300);
  EXPECT_EQ(shell.pictures.size(), changes) << "no picture in between";
  EXPECT_EQ(d.TrayIcon1.PictureIndex(), kTrayWarningPicture);

  // The next tick's retry fails quietly: no box, no second notification.
  d.Timer1Timer();
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(shell.balloons.size(), 1u);

  // "Verlauf" of the tray menu, as the user opens it.
  PostMessageW(d.TrayIcon1.WindowHandle(), WM_COMMAND, vcl::TPopupMenu::kFirstCommand + 1, 0);
  // The command was posted, so it is handled within this pump. HistoryWindow is tested before it
  // is used because the window may not exist yet.
  EXPECT_TRUE(PumpUntil([&] { return d.HistoryWindow() && d.HistoryWindow()->Visible(); }, 5000));
  EXPECT_FALSE(d.TrayIcon1.HeldPicture());
  EXPECT_EQ(d.TrayIcon1.Hint().find(kCsvFailed), std::wstring::npos) << "the tooltip is back";
  EXPECT_NE(shell.pictures.back(), warning);
  EXPECT_TRUE(PumpUntil([&] { return d.TrayIcon1.PictureIndex() == 1; }, 3000)) << "it alternates again";
  EXPECT_LT(d.TrayIcon1.PictureIndex(), kTrayWarningPicture);
}

TEST_F(NoticesTest, WithTheNoticesOffTheFailuresAreBoxesAsEver) {
  ASSERT_NO_FATAL_FAILURE(HoldCsv());
  TDorir& d = Start(false);

  d.Timer1Timer();

  // Two of the same text wait as one box.
  EXPECT_EQ(sink.shown, std::vector<std::wstring>{kCsvFailed});
  EXPECT_TRUE(shell.balloons.empty());
  EXPECT_FALSE(d.TrayIcon1.HeldPicture());
  EXPECT_FALSE(d.WarningShown());
}

TEST_F(NoticesTest, TheWindowsOwnAnswersStayBoxes) {
  TDorir& d = Start(true);
  // The empty log name leads to the answer expected below. It replies to the user's own click, so
  // it stays a box even with the notices on.
  d.LogFileName.clear();
  d.Protokoll1Click();
  EXPECT_EQ(sink.shown, std::vector<std::wstring>{L"Noch kein Protokoll vorhanden."});
  EXPECT_TRUE(shell.balloons.empty());
}

}  // namespace
}  // namespace tandor
