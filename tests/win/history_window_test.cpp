// "Verlauf" on the real window: opened from the tray menu and the settings
// window, its rows, "Erneut ausgeben" bringing back a lost CSV and
// "Verwerfen…" giving up one that cannot be written.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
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

// Sets up a station with fake terminal, libraries and message boxes, but real windows, files and
// history, in a folder of its own that is also the current directory. Tests record events or run
// ticks, then click through the history window and read its table, its status line and the files.
class HistoryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application object outlives each test, so a termination asked for earlier must not reach
    // this one.
    vcl::Application().CancelTermination();
    previous_ = fsys::current_path();
    folder_ = fsys::temp_directory_path() / ("tandor_history_" + std::to_string(GetCurrentProcessId()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fsys::remove_all(folder_);
    // The name of a parameterized test contains a slash, as in ".../96dpi", so the path can be one
    // level deeper; create_directories makes each level.
    fsys::create_directories(folder_ / "backup");
    fsys::current_path(folder_);
    for (const char* name : {"Communication.dll", "TDProtocol.dll"}) std::ofstream(folder_ / name).put('\0');
    // Must exist before the station, which keeps its address. The clock reads now_ at the time of
    // each call, so a test sets the time just before it records.
    history_.emplace(folder_ / "log", [this] { return now_; });
    dorir.station = std::make_unique<Station>(
        Station::Parts{.boxes = &sink, .libraries = &loader, .history = &*history_});
    ASSERT_TRUE(dorir.station->Started());
    TDorir& d = *dorir;
    // Ticks come from the tests' own calls to Timer1Timer, so nothing is polled or retried between
    // two checks.
    d.Timer1.SetEnabled(false);
    d.Sicherungspfad.SetText(FromAnsi(Backups()));
    d.Format_aendern.SetChecked(true);
    // Index 0 names the output after the backup's stamp, as in 2026121610000000.csv; tests that
    // need a fixed name choose index 1 and set Dateiname.
    d.DateiFormat.SetItemIndex(0);
    d.Suffix.SetText(L"");
    d.Dateiendung.SetText(L".csv");
    // One field of four characters: a backup of "Kopf" and "0001" yields a CSV with the single
    // line "0001".
    d.Feldlaengen.SetStrings({{L"Nr", L"4"}});
    // Changed controls count only once they are taken over, so tests that alter them later call
    // this again.
    dorir.TakeSettings();
    d.OnVerlaufOpened = [this] { ++opened_; };
  }
  void TearDown() override {
    // The station goes before the history it points to. Left to the destructors the order would be
    // the reverse, as history_ is declared after dorir.
    dorir.reset();
    history_.reset();
    // Windows does not remove a directory that is the current one of a process, so this has to
    // come before remove_all.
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
    // The size of the backups the tests write: "Kopf" and "0001", each with its line end, are 6 +
    // 6 bytes.
    line.size = 12;
    line.backup = backup;
    line.output = output;
    // Only a written output has a record count; the 1 is the line after the heading.
    if (event == HistoryEvent::kWritten) line.records = 1;
    line.reason = std::move(reason);
    history_->Record(line);
  }
  // "Verlauf" of the tray menu, the second item.
  TVerlauf& OpenFromTray() {
    TDorir& d = *dorir;
    // Commands count from kFirstCommand, so + 1 is the second item. The message is posted, not
    // sent, so it is handled in the pumping below, as a real menu choice would be.
    PostMessageW(d.TrayIcon1.WindowHandle(), WM_COMMAND, vcl::TPopupMenu::kFirstCommand + 1, 0);
    PumpUntil([&] { return d.HistoryWindow() && d.HistoryWindow()->Visible(); }, 5000);
    EXPECT_TRUE(d.HistoryWindow() && d.HistoryWindow()->Visible());
    return *d.HistoryWindow();
  }

  // The loader takes the addresses of terminal and communication, so both must stay declared
  // before it.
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
  // No event is recorded for this backup, so its row can come only from the file in the backup
  // folder.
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
  // The date comes from the first eight digits of the stamp, the time from the last six:
  // 2026121512081200 ends in 081200, shown as 08:12:00.
  EXPECT_EQ(t.Cell(2, 0), L"15.12.2026 08:12:00") << "the time of its stamp";
  EXPECT_EQ(t.Cell(2, 2), L"2026121512081200.txt");
  EXPECT_EQ(t.Cell(2, 3), L"12");
  EXPECT_EQ(t.Cell(2, 6), L"ohne Verlauf");

  // A delivery while it shows: the window follows, the selection stays.
  w.Tabelle.SelectRow(1);
  const std::string c = WriteBackup("2026121610000002", "Kopf\r\n0003\r\n");
  Record(HistoryEvent::kReceived, 3, c, Backups() + "2026121610000002.csv", L"WLAN", 2);
  // Nothing refills the table by hand here: the window has to notice the new event itself while
  // messages are pumped.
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
  // Recorded as written though no CSV was ever created, which looks the same as a file the import
  // has taken away.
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
  // Button1 opens the output and fails while it is missing; Button4 below writes it again from the
  // backup.
  w.Button1.Click();
  EXPECT_NE(w.Status.Text().find(L"nicht mehr da"), std::wstring::npos) << ToAnsi(w.Status.Text());
  w.Button4.Click();
  EXPECT_EQ(ReadAll(csv), "0001\r\n");
  EXPECT_EQ(w.Status.Text(), L"Erneut ausgegeben: " + FromAnsi(csv));
  const auto lines = history_->Read();
  // The two events recorded above and the one for writing again; the table still shows a single
  // row, as all three belong to one delivery.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines.back().event, HistoryEvent::kRewritten);
  EXPECT_EQ(lines.back().terminal, L"USB 0");
  EXPECT_EQ(lines.back().backup, backup);
  ASSERT_EQ(w.Tabelle.RowCount(), 1);
  EXPECT_EQ(w.Tabelle.Cell(0, 6), L"geschrieben");

  std::vector<std::wstring> opened;
  // Collects the paths instead of starting a program for them.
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
  // The old output still lies under the fixed name, so writing now would overwrite data the import
  // has not read.
  std::ofstream(csv, std::ios::binary) << "not yet taken";

  TVerlauf& w = OpenFromTray();
  w.Tabelle.SelectRow(0);
  w.Button4.Click();
  EXPECT_EQ(w.Status.Text(), L"Erneut ausgeben wartet, bis " + FromAnsi(csv) + L" abgeholt ist");
  EXPECT_EQ(ReadAll(csv), "not yet taken");
  ASSERT_EQ(w.Tabelle.RowCount(), 1);
  EXPECT_EQ(w.Tabelle.Cell(0, 6).substr(0, 6), L"wartet");

  EXPECT_TRUE(sink.shown.empty()) << "never a box";
  // Removing the file is not enough: the waiting output is written by the next tick, which the
  // test runs itself.
  fsys::remove(csv);
  d.Timer1Timer();
  EXPECT_EQ(ReadAll(csv), "0001\r\n") << "written at the tick after the file is gone";
}

// "Verwerfen…" on a window of its own, each row's state made by its events.
class GiveUpTest : public HistoryWindowTest {
 protected:
  struct Call {
    std::uint64_t number;
    std::string backup;
  };
  // A delivery of the given events, at second number of 16.12.2026 10:00.
  std::string Delivery(std::uint64_t number, std::initializer_list<HistoryEvent> events, std::string remote) {
    // The number becomes the sixteenth digit of the stamp, so it must be a single digit: 6 gives
    // 2026121610000006.txt. The file is not created; the rows come from the events.
    const std::string backup = Backups() + "202612161000000" + std::to_string(number) + ".txt";
    for (HistoryEvent event : events) {
      HistoryLine line;
      line.event = event;
      line.number = number;
      // Set here because these lines do not pass through Record and its clock.
      line.time = {2026, 12, 16, 10, 0, static_cast<int>(number)};
      line.terminal = L"COM5";
      line.remote = remote;
      line.backup = backup;
      line.output = Backups() + "bestand.csv";
      if (event == HistoryEvent::kPending) line.reason = L"gesperrt";
      lines_.push_back(line);
    }
    return backup;
  }
  HistoryWindowPorts Ports() {
    HistoryWindowPorts ports;
    // Read anew at each call, so a test changes what the next Fill shows by changing lines_.
    ports.lines = [this] { return lines_; };
    ports.backup_folder = [this] { return Backups(); };
    ports.give_up = [this](const DeliveryRow& row, std::wstring& why) {
      calls_.push_back({row.number, row.backup});
      // A refusal adds no event, so after the refill the row must still read as pending.
      if (!refusal_.empty()) {
        why = refusal_;
        return false;
      }
      HistoryLine line;
      line.event = HistoryEvent::kDiscarded;
      line.number = row.number;
      line.backup = row.backup;
      lines_.push_back(line);
      return true;
    };
    return ports;
  }
  static void Select(TVerlauf& w, const std::string& backup) {
    // Rows() and the table share their order, so the index of a row is also its line in the table.
    // If none matches, the test fails and the selection is left alone.
    for (std::size_t i = 0; i < w.Rows().size(); ++i)
      if (w.Rows()[i].backup == backup) return w.Tabelle.SelectRow(static_cast<int>(i));
    ADD_FAILURE() << "no row of " << backup;
  }

  std::vector<HistoryLine> lines_;
  std::vector<Call> calls_;
  std::wstring refusal_;
};

TEST_F(GiveUpTest, OnlyAnOwedOutputIsGivenUpAndOnlyOnJa) {
  using E = HistoryEvent;
  const std::string pending = Delivery(1, {E::kReceived, E::kPending}, "\\Daten\\INVENT.TXT");
  const std::string waiting = Delivery(2, {E::kReceived, E::kWaiting}, "\\Daten\\INVENT.TXT");
  const std::string written = Delivery(3, {E::kReceived, E::kWritten}, "\\Daten\\INVENT.TXT");
  // The output was written and only the deletion on the terminal failed, so no output is owed.
  const std::string undeleted =
      Delivery(4, {E::kReceived, E::kWritten, E::kDeleteFailed}, "\\Daten\\INVENT.TXT");
  const std::string discarded =
      Delivery(5, {E::kReceived, E::kPending, E::kDiscarded}, "\\Daten\\INVENT.TXT");
  // Written again from a backup older than the history, still owed: known by the backup's name.
  const std::string nameless = Delivery(6, {E::kPending}, "");
  const std::string unknown = WriteBackup("2026121509000000", "Kopf\r\n0001\r\n");
  // Accepted cases append a kDiscarded line; restoring this copy lets each case start from the
  // same states, and "pending" can be used three times.
  const std::vector<HistoryLine> recorded = lines_;

  const std::wstring nothing = L"Diese Lieferung ist nicht ausstehend: es gibt nichts zu verwerfen.";
  struct Case {
    const char* what;
    std::string backup;
    std::uint64_t number;
    std::optional<bool> answer;  // nullopt: no question expected
    std::wstring refusal;
    std::wstring named;  // what the question calls it
    std::wstring status;
  };
  const auto given_up = [](const std::wstring& file, const std::string& backup) {
    return L"Verworfen: " + file + L"; die Daten bleiben in " + FromAnsi(backup);
  };
  const Case cases[] = {
      {"pending, Ja", pending, 1, true, L"", L"\\Daten\\INVENT.TXT",
       given_up(L"\\Daten\\INVENT.TXT", pending)},
      {"waiting, Ja", waiting, 2, true, L"", L"\\Daten\\INVENT.TXT",
       given_up(L"\\Daten\\INVENT.TXT", waiting)},
      {"pending, Nein", pending, 1, false, L"", L"\\Daten\\INVENT.TXT", L""},
      {"without its name on the terminal", nameless, 6, true, L"", L"2026121610000006.txt",
       given_up(L"2026121610000006.txt", nameless)},
      {"refused", pending, 1, true, L"Diese Lieferung ist nicht mehr ausstehend.", L"\\Daten\\INVENT.TXT",
       L"Nicht verworfen: Diese Lieferung ist nicht mehr ausstehend."},
      {"written", written, 3, std::nullopt, L"", L"", nothing},
      {"still on the terminal", undeleted, 4, std::nullopt, L"", L"", nothing},
      {"given up already", discarded, 5, std::nullopt, L"", L"", nothing},
      {"without history", unknown, 0, std::nullopt, L"", L"", nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lines_ = recorded;
    calls_.clear();
    refusal_ = c.refusal;
    TVerlauf w(Ports());
    std::vector<std::wstring> questions;
    // Takes the place of the message box. Where no question is expected it still answers yes, so a
    // wrong question would also run on to give_up and show up in calls_.
    w.Ask = [&](const std::wstring& question) {
      questions.push_back(question);
      return c.answer.value_or(true);
    };
    w.Fill();
    Select(w, c.backup);
    // A text that no case expects, so each case proves that the click set the line anew; after
    // "Nein" it has to be empty.
    w.Status.SetText(L"vorher");
    w.Button6.Click();

    EXPECT_EQ(w.Status.Text(), c.status);
    if (!c.answer) {
      EXPECT_TRUE(questions.empty());
      EXPECT_TRUE(calls_.empty());
      continue;
    }
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find(L"Die Ausgabe von " + c.named + L" "), std::wstring::npos)
        << ToAnsi(questions[0]);
    EXPECT_NE(questions[0].find(FromAnsi(c.backup)), std::wstring::npos) << "where the data stays";
    if (!*c.answer) {
      EXPECT_TRUE(calls_.empty());
      continue;
    }
    ASSERT_EQ(calls_.size(), 1u);
    // The number alone would not show which row was meant if the window passed the wrong one, so
    // number and backup are both compared.
    EXPECT_EQ(calls_[0].number, c.number) << "the delivery's number in the journal";
    EXPECT_EQ(calls_[0].backup, c.backup);
    const int row = w.Tabelle.SelectedRow();
    ASSERT_GE(row, 0) << "still selected after the refill";
    EXPECT_EQ(w.Tabelle.Cell(row, 6), c.refusal.empty() ? L"verworfen" : L"ausstehend: gesperrt")
        << "filled anew";
  }

  // A new window, filled but without a selection: the click must ask for one and leave it at that.
  TVerlauf w(Ports());
  w.Fill();
  w.Button6.Click();
  EXPECT_NE(w.Status.Text().find(L"wählen"), std::wstring::npos) << "nothing selected";
  EXPECT_TRUE(sink.shown.empty()) << "never a box";
}

// A shown box of the system (a dialog) among a thread's windows.
BOOL CALLBACK FindShownBox(HWND window, LPARAM found) {
  wchar_t name[16]{};
  GetClassNameW(window, name, 16);
  if (std::wcscmp(name, L"#32770") != 0 || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  // FALSE ends the enumeration, so the first match is kept. The visibility test skips a box that
  // exists but is not shown yet; the caller simply tries again.
  return FALSE;
}

// The system's question: over the window and holding it, "Nein" the default,
// and only "Ja" gives the output up.
TEST_F(GiveUpTest, TheQuestionIsAModalBoxOverTheWindow) {
  const std::string pending =
      Delivery(1, {HistoryEvent::kReceived, HistoryEvent::kPending}, "\\Daten\\INVENT.TXT");
  const std::vector<HistoryLine> recorded = lines_;
  TVerlauf w(Ports());
  w.Show();
  w.Fill();
  const DWORD ui = GetCurrentThreadId();
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "Ja" : "Nein");
    lines_ = recorded;
    calls_.clear();
    Select(w, pending);
    std::atomic<HWND> owner{nullptr};
    std::atomic<bool> held{false};
    std::atomic<bool> both_buttons{false};
    std::atomic<int> default_button{0};
    // Ask is not replaced here, so Click blocks in the box's own message loop until it is
    // answered. A second thread has to find the box, inspect it and press the button.
    std::thread user([&] {
      const ULONGLONG end = GetTickCount64() + 10000;
      HWND box = nullptr;
      while (!box && GetTickCount64() < end) {
        EnumThreadWindows(ui, FindShownBox, reinterpret_cast<LPARAM>(&box));
        if (!box) Sleep(10);
      }
      // Without a box the atomics keep their start values, and the checks after join fail instead
      // of the thread acting on a null window.
      if (!box) return;
      owner = GetWindow(box, GW_OWNER);
      // Has to be read before the answer is posted, as the window is enabled again once the box
      // closes.
      held = !IsWindowEnabled(w.Handle());
      both_buttons = GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO);
      for (const int id : {IDYES, IDNO})
        if (SendMessageW(GetDlgItem(box, id), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) default_button = id;
      // Looks to the box like a click on the chosen button. It is posted, so this thread does not
      // wait for the box to close.
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
    });
    w.Button6.Click();
    // The thread refers to locals of this pass, so it has to end before they are read and before
    // they go out of scope.
    user.join();
    EXPECT_EQ(owner.load(), w.Handle());
    EXPECT_TRUE(held) << "modal over the window";
    EXPECT_TRUE(both_buttons);
    EXPECT_EQ(default_button.load(), IDNO);
    EXPECT_EQ(calls_.size(), answer == IDYES ? 1u : 0u);
    EXPECT_TRUE(IsWindowEnabled(w.Handle()));
  }
}

// Through the station: an output that cannot be written is owed on every tick
// until the user gives it up; then none writes it, and its backup stays.
TEST_F(HistoryWindowTest, VerwerfenEndsTheRetriesOfAnOwedCsvAndKeepsItsBackup) {
  terminal.usb_count = 0;
  terminal.msg_register = test::Answer(0);
  terminal.open = [](std::int32_t kind, std::int32_t port, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t, std::int32_t, std::int32_t, NotifyTarget*) -> Handle32 {
    return kind == 2 ? 0x100 + static_cast<Handle32>(port) : 0x900;
  };
  bool listed = true;
  terminal.dir_list = [&](Handle32, const char*, std::int32_t* count, char* buffer, std::int32_t*) {
    // The name fills eight bytes, padded with zeros, and the extension follows: 6 + 2 + 3 = 11
    // bytes.
    std::memcpy(buffer, "INVENT\0\0TXT", 11);
    *count = listed ? 1 : 0;
    return 0;
  };
  terminal.file_download = [](Handle32, const char*, const char* local, std::int32_t) {
    // The download must leave a real file, since the backup and every later attempt at the CSV
    // depend on its bytes.
    std::ofstream(local, std::ios::binary) << "Kopf\r\n0001\r\n";
    return 0;
  };
  terminal.file_delete = test::Answer(0);
  TDorir& d = *dorir;
  d.Source_Datei.SetText(L"\\Daten\\INVENT.TXT");
  d.Interface_Auswahl.SetItemIndex(0);
  d.InterfaceKind = 0;
  d.Wlan_port.SetText(L"4711");
  d.Meldungen.SetChecked(false);  // polled, not told by the terminal
  d.DateiFormat.SetItemIndex(1);
  d.Dateiname.SetText(L"bestand.csv");
  dorir.TakeSettings();
  const std::string csv = Backups() + "bestand.csv";
  fsys::create_directories(csv);  // the name taken by a folder
  // This tick fetches the delivery and fails to write its CSV. With nothing listed, the next one
  // can only retry what is owed, so there is still just one row afterwards.
  d.Timer1Timer();
  listed = false;
  d.Timer1Timer();
  ASSERT_FALSE(fsys::is_regular_file(csv));

  TVerlauf& w = OpenFromTray();
  ASSERT_EQ(w.Tabelle.RowCount(), 1);
  ASSERT_TRUE(w.Tabelle.Cell(0, 6).starts_with(L"ausstehend")) << ToAnsi(w.Tabelle.Cell(0, 6));
  const std::string backup = w.Rows()[0].backup;
  // Boxes may have been shown by the failed ticks; only the ones from here on count against the
  // window.
  const std::size_t boxes = sink.shown.size();
  w.Ask = [](const std::wstring&) { return true; };
  w.Tabelle.SelectRow(0);
  w.Button6.Click();
  EXPECT_TRUE(w.Status.Text().starts_with(L"Verworfen: \\Daten\\INVENT.TXT")) << ToAnsi(w.Status.Text());
  EXPECT_EQ(w.Tabelle.Cell(0, 6), L"verworfen");
  const auto lines = history_->Read();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().event, HistoryEvent::kDiscarded);
  EXPECT_EQ(lines.back().backup, backup);

  // With the folder gone a retry would succeed, so a CSV that stays missing after the tick shows
  // that the delivery is no longer owed.
  fsys::remove(csv);
  d.Timer1Timer();
  EXPECT_FALSE(fsys::exists(csv)) << "not tried any more";
  EXPECT_TRUE(fsys::is_regular_file(backup)) << "the data stays";

  // Given up already: the station says so when the row still looked owed.
  Record(HistoryEvent::kPending, lines.back().number, backup, csv, L"USB 0", 30, L"gesperrt");
  w.Fill();
  w.Tabelle.SelectRow(0);
  w.Button6.Click();
  EXPECT_EQ(w.Status.Text(), L"Nicht verworfen: Diese Lieferung ist nicht mehr ausstehend.");
  EXPECT_EQ(sink.shown.size(), boxes) << "never a box";
}

// Tab walks the list and the buttons as they stand, left to right.
TEST_F(HistoryWindowTest, TabFollowsTheButtons) {
  TVerlauf w(HistoryWindowPorts{});
  w.Show();
  // Begins and ends with the table, so the seven steps between neighbours also prove that Tab
  // wraps around. Button6 stands between Button4 and Button5.
  const std::vector<const vcl::TControl*> order{&w.Tabelle, &w.Button1, &w.Button2, &w.Button3,
                                                &w.Button4, &w.Button6, &w.Button5, &w.Tabelle};
  for (std::size_t i = 0; i + 1 < order.size(); ++i)
    EXPECT_EQ(GetNextDlgTabItem(w.Handle(), order[i]->Handle(), FALSE), order[i + 1]->Handle())
        << "after " << ToAnsi(order[i]->Name());
}

// At every scale: each control inside the client area, none over another,
// each button as wide as its caption needs.
class HistoryWindowFit : public HistoryWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(HistoryWindowFit, EveryControlIsWholeAndClearOfTheOthers) {
  // Large enough that the window is not cut down to the real screen at 192 dpi. It is passed by
  // address, so it has to live until the override is taken back.
  const vcl::PlaceRect large{0, 0, 4000, 3000};
  vcl::SetWorkAreaForTesting(&large);
  // Set before the window is built, so that its layout is made for this scale.
  vcl::SetDpiForTesting(GetParam());
  {
    TVerlauf w(HistoryWindowPorts{});
    // A long message, so the status line is checked with more text than it usually holds.
    w.Status.SetText(L"Nicht erneut ausgegeben: Die Sicherungskopie C:\\Tandor\\Sicherung\\x.txt fehlt.");
    w.Show();
    RECT client{};
    GetClientRect(w.Handle(), &client);
    const std::vector<const vcl::TControl*> controls{&w.Tabelle, &w.Button1, &w.Button2, &w.Button3,
                                                     &w.Button4, &w.Button6, &w.Button5, &w.Status};
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const RECT a = controls[i]->BoundsInParent();
      SCOPED_TRACE(ToAnsi(controls[i]->Name()));
      EXPECT_GE(a.left, 0);
      EXPECT_GE(a.top, 0);
      EXPECT_LE(a.right, client.right);
      EXPECT_LE(a.bottom, client.bottom);
      // Starts after i, so each pair is compared once and no control with itself.
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        const RECT b = controls[j]->BoundsInParent();
        RECT both{};
        // Edges may touch: the right and bottom edges of a RECT lie outside it, so neighbours that
        // share an edge have no common area.
        EXPECT_FALSE(IntersectRect(&both, &a, &b)) << "over " << ToAnsi(controls[j]->Name());
      }
    }
    for (const vcl::TButton* button :
         {&w.Button1, &w.Button2, &w.Button3, &w.Button4, &w.Button6, &w.Button5}) {
      const HDC dc = GetDC(button->Handle());
      // A fresh DC carries the system font; measuring with the button's own font gives the width
      // its caption is drawn with. The old font goes back before the DC is released.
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
  // The overrides outlast the test, so they are taken back here, after the block above has
  // destroyed the window that used them.
  vcl::SetDpiForTesting(0);
  vcl::SetWorkAreaForTesting(nullptr);
}

// 100, 125, 150 and 200 percent; the generator turns each value into a readable test name, such as
// 96dpi.
INSTANTIATE_TEST_SUITE_P(DisplayScales, HistoryWindowFit, ::testing::Values(96, 120, 144, 192),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "dpi";
                         });

}  // namespace
}  // namespace tandor
