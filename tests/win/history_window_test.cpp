// "Verlauf" on the real window: opened from the tray menu and the settings
// window, its rows, and "Erneut ausgeben" bringing back a lost CSV.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Unit1.h"
#include "ansi.h"
#include "application.h"
#include "delivery_history.h"
#include "dpi.h"
#include "fake_communication.h"
#include "fake_libraries.h"
#include "fake_loader.h"
#include "recording_messages.h"
#include "started_window.h"
#include "timer.h"
#include "ui_pump.h"
#include "window_place.h"

namespace tandor {
namespace {

namespace fsys = std::filesystem;
using test::PumpUntil;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class HistoryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().CancelTermination();
    previous_ = fsys::current_path();
    folder_ = fsys::temp_directory_path() / ("tandor_history_" + std::to_string(GetCurrentProcessId()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fsys::remove_all(folder_);
    fsys::create_directories(folder_ / "backup");
    fsys::current_path(folder_);
    for (const char* name : {"Communication.dll", "TDProtocol.dll"}) std::ofstream(folder_ / name).put('\0');
    history_.emplace(folder_ / "log", [this] { return now_; });
    dorir.station = std::make_unique<Station>(
        Station::Parts{.boxes = &sink, .libraries = &loader, .history = &*history_});
    ASSERT_TRUE(dorir.station->Started());
    TDorir& d = *dorir;
    d.Timer1.SetEnabled(false);
    d.Sicherungspfad.SetText(FromAnsi(Backups()));
    d.Format_aendern.SetChecked(true);
    d.DateiFormat.SetItemIndex(0);
    d.Suffix.SetText(L"");
    d.Dateiendung.SetText(L".csv");
    d.Feldlaengen.SetStrings({{L"Nr", L"4"}});
    dorir.TakeSettings();
    d.OnVerlaufOpened = [this] { ++opened_; };
  }
  void TearDown() override {
    dorir.reset();
    history_.reset();
    fsys::current_path(previous_);
    std::error_code ignored;
    fsys::remove_all(folder_, ignored);
    vcl::Application().CancelTermination();
  }

  std::string Backups() const { return (folder_ / "backup").string() + "\\"; }
  std::string WriteBackup(const std::string& stamp, const std::string& bytes) const {
    const std::string path = Backups() + stamp + ".txt";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // One event of a delivery, at the given second of 16.12.2026 10:00.
  void Record(HistoryEvent event, std::uint64_t number, const std::string& backup, const std::string& output,
              const wchar_t* terminal, int second, std::wstring reason = {}) {
    now_ = {2026, 12, 16, 10, 0, second};
    HistoryLine line;
    line.event = event;
    line.number = number;
    line.terminal = terminal;
    line.remote = "\\Daten\\INVENT.TXT";
    line.size = 12;
    line.backup = backup;
    line.output = output;
    if (event == HistoryEvent::kWritten) line.records = 1;
    line.reason = std::move(reason);
    history_->Record(line);
  }
  // "Verlauf" of the tray menu, the second item.
  TVerlauf& OpenFromTray() {
    TDorir& d = *dorir;
    PostMessageW(d.TrayIcon1.WindowHandle(), WM_COMMAND, vcl::TPopupMenu::kFirstCommand + 1, 0);
    PumpUntil([&] { return d.HistoryWindow() && d.HistoryWindow()->Visible(); }, 5000);
    EXPECT_TRUE(d.HistoryWindow() && d.HistoryWindow()->Visible());
    return *d.HistoryWindow();
  }

  test::RecordingMessages sink;
  test::RecordingTerminal terminal;
  test::FakeCommunication communication;
  test::FakeLoader loader{&terminal, &communication};
  test::StartedWindow dorir;
  std::optional<DeliveryHistory> history_;
  ClockReading now_{};
  int opened_ = 0;

 private:
  fsys::path previous_;
  fsys::path folder_;
};

TEST_F(HistoryWindowTest, TheTrayMenuShowsEveryDeliveryNewestFirstWithOlderBackupsAndFollowsNewOnes) {
  const std::string old_backup = WriteBackup("2026121512081200", "Kopf\r\n0001\r\n");
  const std::string a = WriteBackup("2026121610000000", "Kopf\r\n0001\r\n");
  const std::string b = WriteBackup("2026121610000001", "Kopf\r\n0002\r\n");
  Record(HistoryEvent::kReceived, 1, a, Backups() + "2026121610000000.csv", L"USB 0", 0);
  Record(HistoryEvent::kWritten, 1, a, Backups() + "2026121610000000.csv", L"USB 0", 0);
  Record(HistoryEvent::kReceived, 2, b, Backups() + "2026121610000001.csv", L"COM5", 1);
  Record(HistoryEvent::kPending, 2, b, Backups() + "2026121610000001.csv", L"COM5", 1, L"gesperrt");

  TVerlauf& w = OpenFromTray();
  EXPECT_EQ(w.Caption(), L"Verlauf");
  EXPECT_EQ(opened_, 1);
  const vcl::TListTable& t = w.Tabelle;
  ASSERT_EQ(t.ColumnCount(), 7);
  const wchar_t* titles[] = {L"Zeit", L"Terminal", L"Datei", L"Größe", L"Datensätze", L"Ausgabe", L"Stand"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(t.ColumnTitle(i), titles[i]);
  ASSERT_EQ(t.RowCount(), 3);
  EXPECT_EQ(t.Cell(0, 0), L"16.12.2026 10:00:01");
  EXPECT_EQ(t.Cell(0, 1), L"COM5");
  EXPECT_EQ(t.Cell(0, 2), L"\\Daten\\INVENT.TXT");
  EXPECT_EQ(t.Cell(0, 6), L"ausstehend: gesperrt");
  EXPECT_EQ(t.Cell(1, 1), L"USB 0");
  EXPECT_EQ(t.Cell(1, 4), L"1");
  EXPECT_EQ(t.Cell(1, 5), FromAnsi(Backups() + "2026121610000000.csv"));
  EXPECT_EQ(t.Cell(1, 6), L"geschrieben");
  EXPECT_EQ(t.Cell(2, 0), L"15.12.2026 08:12:00") << "the time of its stamp";
  EXPECT_EQ(t.Cell(2, 2), L"2026121512081200.txt");
  EXPECT_EQ(t.Cell(2, 3), L"12");
  EXPECT_EQ(t.Cell(2, 6), L"ohne Verlauf");

  // A delivery while it shows: the window follows, the selection stays.
  w.Tabelle.SelectRow(1);
  const std::string c = WriteBackup("2026121610000002", "Kopf\r\n0003\r\n");
  Record(HistoryEvent::kReceived, 3, c, Backups() + "2026121610000002.csv", L"WLAN", 2);
  EXPECT_TRUE(PumpUntil([&] { return t.RowCount() == 4; }, 5000));
  EXPECT_EQ(t.Cell(0, 1), L"WLAN");
  EXPECT_EQ(t.SelectedRow(), 2) << "still the delivery of USB 0";

  // Closing hides it; the program goes on.
  SendMessageW(w.Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(w.Visible());
  EXPECT_FALSE(vcl::Application().Terminated());
  OpenFromTray();
  EXPECT_EQ(opened_, 2);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(HistoryWindowTest,
       ErneutAusgebenFromTheSettingsWindowBringsBackADeletedCsvAndFailuresStayInTheWindow) {
  const std::string backup = WriteBackup("2026121610000000", "Kopf\r\n0001\r\n");
  const std::string csv = Backups() + "2026121610000000.csv";
  Record(HistoryEvent::kReceived, 1, backup, csv, L"USB 0", 0);
  Record(HistoryEvent::kWritten, 1, backup, csv, L"USB 0", 0);
  ASSERT_FALSE(fsys::exists(csv)) << "taken and lost by the import";

  TDorir& d = *dorir;
  EXPECT_EQ(d.Button7.Text(), L"Verlauf");
  d.Button7.Click();
  ASSERT_TRUE(d.HistoryWindow());
  TVerlauf& w = *d.HistoryWindow();
  EXPECT_TRUE(w.Visible());
  EXPECT_EQ(opened_, 1);

  w.Button4.Click();
  EXPECT_NE(w.Status.Text().find(L"wählen"), std::wstring::npos) << "nothing selected yet";

  w.Tabelle.SelectRow(0);
  w.Button1.Click();
  EXPECT_NE(w.Status.Text().find(L"nicht mehr da"), std::wstring::npos) << ToAnsi(w.Status.Text());
  w.Button4.Click();
  EXPECT_EQ(ReadAll(csv), "0001\r\n");
  EXPECT_EQ(w.Status.Text(), L"Erneut ausgegeben: " + FromAnsi(csv));
  const auto lines = history_->Read();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines.back().event, HistoryEvent::kRewritten);
  EXPECT_EQ(lines.back().terminal, L"USB 0");
  EXPECT_EQ(lines.back().backup, backup);
  ASSERT_EQ(w.Tabelle.RowCount(), 1);
  EXPECT_EQ(w.Tabelle.Cell(0, 6), L"geschrieben");

  std::vector<std::wstring> opened;
  d.OpenDocument = [&](const std::wstring& file) {
    opened.push_back(file);
    return true;
  };
  w.Tabelle.SelectRow(0);
  w.Button1.Click();
  w.Button2.Click();
  EXPECT_EQ(opened, (std::vector<std::wstring>{FromAnsi(csv), FromAnsi(Backups())}));

  // The CSV name taken by a folder: pending, said in the status line.
  fsys::remove(csv);
  fsys::create_directories(csv);
  w.Tabelle.SelectRow(0);
  w.Button4.Click();
  EXPECT_TRUE(w.Status.Text().starts_with(L"Nicht erneut ausgegeben: ")) << ToAnsi(w.Status.Text());
  EXPECT_EQ(w.Tabelle.Cell(0, 6).substr(0, 11), L"ausstehend:");

  // The backup gone.
  fsys::remove(csv);
  fsys::remove(backup);
  w.Tabelle.SelectRow(0);
  w.Button4.Click();
  EXPECT_EQ(w.Status.Text(),
            L"Nicht erneut ausgegeben: Die Sicherungskopie " + FromAnsi(backup) + L" fehlt.");
  EXPECT_TRUE(sink.shown.empty()) << "never a box";
}

// On the fixed name with "warten, bis abgeholt" the output written again waits
// for the import to take the file there, says so and comes once it is gone.
TEST_F(HistoryWindowTest, ErneutAusgebenOnAFixedNameStillTakenWaitsForIt) {
  TDorir& d = *dorir;
  d.DateiFormat.SetItemIndex(1);
  d.Dateiname.SetText(L"bestand.csv");
  d.More.Vorhandene_Datei = 1;
  dorir.TakeSettings();
  const std::string backup = WriteBackup("2026121610000000", "Kopf\r\n0001\r\n");
  const std::string csv = Backups() + "bestand.csv";
  Record(HistoryEvent::kReceived, 1, backup, csv, L"USB 0", 0);
  Record(HistoryEvent::kWritten, 1, backup, csv, L"USB 0", 0);
  std::ofstream(csv, std::ios::binary) << "not yet taken";

  TVerlauf& w = OpenFromTray();
  w.Tabelle.SelectRow(0);
  w.Button4.Click();
  EXPECT_EQ(w.Status.Text(), L"Erneut ausgeben wartet, bis " + FromAnsi(csv) + L" abgeholt ist");
  EXPECT_EQ(ReadAll(csv), "not yet taken");
  ASSERT_EQ(w.Tabelle.RowCount(), 1);
  EXPECT_EQ(w.Tabelle.Cell(0, 6).substr(0, 6), L"wartet");

  EXPECT_TRUE(sink.shown.empty()) << "never a box";
  fsys::remove(csv);
  d.Timer1Timer();
  EXPECT_EQ(ReadAll(csv), "0001\r\n") << "written at the tick after the file is gone";
}

// At every scale: each control inside the client area, none over another,
// each button as wide as its caption needs.
class HistoryWindowFit : public HistoryWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(HistoryWindowFit, EveryControlIsWholeAndClearOfTheOthers) {
  const vcl::PlaceRect large{0, 0, 4000, 3000};
  vcl::SetWorkAreaForTesting(&large);
  vcl::SetDpiForTesting(GetParam());
  {
    TVerlauf w(HistoryWindowPorts{});
    w.Status.SetText(L"Nicht erneut ausgegeben: Die Sicherungskopie C:\\Tandor\\Sicherung\\x.txt fehlt.");
    w.Show();
    RECT client{};
    GetClientRect(w.Handle(), &client);
    const std::vector<const vcl::TControl*> controls{&w.Tabelle, &w.Button1, &w.Button2, &w.Button3,
                                                     &w.Button4, &w.Button5, &w.Status};
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const RECT a = controls[i]->BoundsInParent();
      SCOPED_TRACE(ToAnsi(controls[i]->Name()));
      EXPECT_GE(a.left, 0);
      EXPECT_GE(a.top, 0);
      EXPECT_LE(a.right, client.right);
      EXPECT_LE(a.bottom, client.bottom);
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        const RECT b = controls[j]->BoundsInParent();
        RECT both{};
        EXPECT_FALSE(IntersectRect(&both, &a, &b)) << "over " << ToAnsi(controls[j]->Name());
      }
    }
    for (const vcl::TButton* button : {&w.Button1, &w.Button2, &w.Button3, &w.Button4, &w.Button5}) {
      const HDC dc = GetDC(button->Handle());
      const HGDIOBJ old =
          SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(button->Handle(), WM_GETFONT, 0, 0)));
      SIZE text{};
      const std::wstring caption = button->Text();
      GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
      SelectObject(dc, old);
      ReleaseDC(button->Handle(), dc);
      const RECT r = button->BoundsInParent();
      EXPECT_GT(r.right - r.left, text.cx) << ToAnsi(caption);
    }
    // Resized larger (within the test screen), the table takes the room and
    // the buttons move along.
    if (GetParam() == 96) {
      const RECT table = w.Tabelle.BoundsInParent();
      w.SetWidth(w.Width() + 60);
      w.SetHeight(w.Height() + 60);
      const RECT grown = w.Tabelle.BoundsInParent();
      EXPECT_EQ(grown.right - grown.left, table.right - table.left + 60);
      EXPECT_EQ(grown.bottom - grown.top, table.bottom - table.top + 60);
      EXPECT_GE(w.Button1.BoundsInParent().top, grown.bottom);
      EXPECT_EQ(w.Button5.BoundsInParent().right, grown.right) << "Schließen keeps to the right edge";
    }
  }
  vcl::SetDpiForTesting(0);
  vcl::SetWorkAreaForTesting(nullptr);
}

INSTANTIATE_TEST_SUITE_P(DisplayScales, HistoryWindowFit, ::testing::Values(96, 120, 144, 192),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "dpi";
                         });

}  // namespace
}  // namespace tandor
