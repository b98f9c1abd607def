/*
 * Runs the delivery history against a scratch folder and a clock held by the fixture, then the row
 * view built from its lines. Events go in through Record() and come back through Read(), so the
 * CSV text, the quoting and the change to the older file are tested together, while
 * ParseHistoryText() is also fed hand-made lines. The DeliveryRows tests need no file: they build
 * HistoryLine values in order, oldest event first, and look at the rows and the state text that
 * come out.
 */
#include "delivery_history.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "newest_backup.h"
#include "scratch_dir.h"

namespace tandor {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;

std::string ReadFile(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void AppendFile(const stdfs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::app) << bytes;
}

// Leaves time, reason, records and cut_values as HistoryLine sets them. Record() stamps the time
// from the clock, so a test comparing whole lines has to set the time itself first.
HistoryLine Line(HistoryEvent event, std::uint64_t number,
                 std::string backup = "C:\\S\\2018012901140509.txt") {
  HistoryLine line;
  line.event = event;
  line.number = number;
  line.terminal = L"USB 0";
  line.remote = "\\Daten\\INVENT.TXT";
  line.size = 15;
  line.digest = "0123456789abcdef";
  line.backup = std::move(backup);
  line.output = "C:\\Export\\bestand.csv";
  return line;
}

class DeliveryHistoryTest : public ::testing::Test {
 protected:
  DeliveryHistory Make(std::uintmax_t limit = DeliveryHistory::kSizeLimit) {
    return DeliveryHistory(
        dir_.path(), [this] { return now_; }, limit);
  }
  test::ScratchDir dir_;
  // Make() captures `this`, so a history reads this value at the time of the call and must not
  // outlive the fixture.
  ClockReading now_{2027, 1, 2, 9, 5, 3};
};

TEST_F(DeliveryHistoryTest, TheFileOpensInExcelAsItIsAndReadsBackAfterARestart) {
  HistoryLine odd = Line(HistoryEvent::kPending, 7, "C:\\Sich;erung \"alt\"\\2018012901140509.txt");
  odd.reason = L"Zugriff verweigert; \"gesperrt\"\r\nzweite Zeile";
  odd.records = 12;
  // An explicit zero has to survive the round trip. The whole-line comparison below would catch it
  // coming back as a missing value.
  odd.cut_values = 0;
  {
    DeliveryHistory history = Make();
    history.Record(Line(HistoryEvent::kReceived, 7));
    history.Record(odd);
  }
  const std::string text = ReadFile(dir_.path() / "Lieferungen.csv");
  ASSERT_TRUE(text.starts_with("\xEF\xBB\xBFNr;Zeit;Ereignis;Terminal;"));
  // The three semicolons at the end close the output field and leave reason, records and cut
  // values empty, which makes twelve fields in all.
  EXPECT_NE(text.find("\r\n7;2027-01-02 09:05:03;empfangen;USB 0;\\Daten\\INVENT.TXT;15;0123456789abcdef;"
                      "C:\\S\\2018012901140509.txt;C:\\Export\\bestand.csv;;;\r\n"),
            std::string::npos);
  EXPECT_NE(text.find(";\"C:\\Sich;erung \"\"alt\"\"\\2018012901140509.txt\";"), std::string::npos)
      << "a path with ; and \" stays one field";

  // A new process reads what the old one wrote.
  const auto lines = Make().Read();
  ASSERT_EQ(lines.size(), 2u);
  odd.time = now_;
  // CR and LF each become one blank, hence the two blanks between the words.
  odd.reason = L"Zugriff verweigert; \"gesperrt\"  zweite Zeile";
  EXPECT_EQ(lines[1], odd) << "a line break in a reason is a blank";
  EXPECT_EQ(lines[0].event, HistoryEvent::kReceived);
  EXPECT_FALSE(lines[0].records);
}

TEST_F(DeliveryHistoryTest, ATornLastLineIsSkippedAndTheNextEventStartsALineOfItsOwn) {
  DeliveryHistory history = Make();
  history.Record(Line(HistoryEvent::kReceived, 1));
  // Three fields and no line break, as an interrupted write leaves it. The next Record() has to
  // break the line first, or its own event would be glued onto this rest and lost with it.
  AppendFile(history.Path(), "1;2027-01-02 09:05:03;geschrie");
  EXPECT_EQ(history.Read().size(), 1u);

  history.Record(Line(HistoryEvent::kWritten, 2));
  const auto lines = history.Read();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].number, 2u);
  EXPECT_EQ(lines[1].event, HistoryEvent::kWritten);
}

TEST_F(DeliveryHistoryTest, LinesThatAreNotOursAreSkipped) {
  // The open quote must not swallow the line behind it: the last entry is still read, and it ends
  // in a bare LF instead of CR LF.
  const std::string text = std::string("\xEF\xBB\xBF") + HistoryHeader() + "\r\n" +
                           "x;2027-01-02 09:05:03;empfangen;;;;;;;;;\r\n"         // no number
                           "1;2027-01-02 09:05:03;verloren;;;;;;;;;\r\n"          // no event of ours
                           "1;2027-01-02 09:05:03;empfangen;;;;;;;;\r\n"          // a field short
                           "1;2027-01-02 09:05:03;empfangen;\"offen;;;;;;;;\r\n"  // an open quote
                           "2;2027-01-02 09:05:03;geschrieben;WLAN;;;;;;;;\n";
  const auto lines = ParseHistoryText(text);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].terminal, L"WLAN");
}

TEST_F(DeliveryHistoryTest, AtItsLimitTheFileBecomesTheOlderOneAndBothAreRead) {
  // One of these lines takes 128 bytes, so 600 bytes hold four at most and eight events force at
  // least one change to a new file.
  DeliveryHistory history = Make(600);
  for (std::uint64_t n = 1; n <= 8; ++n) history.Record(Line(HistoryEvent::kReceived, n));
  EXPECT_TRUE(stdfs::exists(dir_.path() / "Lieferungen.1.csv"));
  EXPECT_LE(stdfs::file_size(history.Path()), 600u);
  EXPECT_TRUE(ReadFile(history.Path()).starts_with("\xEF\xBB\xBFNr;")) << "a new file has its header";
  EXPECT_TRUE(ReadFile(history.OlderPath()).starts_with("\xEF\xBB\xBFNr;"));
  const auto lines = history.Read();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().number, 8u);
  // Only a run without gaps across both files is asked for, older file first. The first number is
  // left open because a second change would drop the oldest lines.
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].number, lines[i - 1].number + 1);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : stdfs::directory_iterator(dir_.path())) ++files;
  EXPECT_EQ(files, 2u) << "one older file, never more";
}

TEST_F(DeliveryHistoryTest, WithoutAFolderNothingIsKeptAndTheWindowStillHears) {
  int heard = 0;
  DeliveryHistory history({}, [this] { return now_; });
  history.OnRecorded = [&] { ++heard; };
  history.Record(Line(HistoryEvent::kReceived, 1));
  EXPECT_TRUE(history.Read().empty());
  EXPECT_EQ(heard, 1);
}

TEST(DeliveryRowsTest, EachBackupIsOneRowStandingAsItsNewestEventsSay) {
  const std::string a = "C:\\S\\2018012901140509.txt";
  const std::string b = "C:\\S\\2018012901140510.txt";
  const std::string c = "C:\\S\\2018012901140511.txt";
  std::vector<HistoryLine> lines;
  auto add = [&](HistoryEvent e, std::uint64_t n, const std::string& backup, std::wstring reason = {},
                 int second = 9) {
    HistoryLine line = Line(e, n, backup);
    line.time = {2018, 1, 29, 14, 5, second};
    line.reason = std::move(reason);
    if (e == HistoryEvent::kWritten) line.records = 3;
    lines.push_back(line);
  };
  add(HistoryEvent::kReceived, 1, a);
  // The failed delete comes before the write, yet this backup's row must still report it: a later
  // kWritten does not hide that the file is still on its terminal.
  add(HistoryEvent::kDeleteFailed, 1, a, L"Ergebnis 7");
  add(HistoryEvent::kWritten, 1, a);
  add(HistoryEvent::kReceived, 2, b, {}, 10);
  add(HistoryEvent::kPending, 2, b, L"gesperrt", 10);
  add(HistoryEvent::kReceived, 3, c, {}, 11);
  add(HistoryEvent::kPending, 3, c, L"gesperrt", 11);
  add(HistoryEvent::kWritten, 3, c, {}, 12);
  // The second path differs from b only in case and must not make a row of its own. Backup c is
  // absent here and still gets its row from its events.
  const std::vector<std::string> backups{a, "c:\\s\\2018012901140510.TXT", "C:\\S\\2017010201080000.txt"};

  const auto rows = DeliveryRows(lines, backups);
  std::vector<std::wstring> states;
  for (const auto& row : rows) states.push_back(StateText(row));
  EXPECT_THAT(states, ElementsAre(L"geschrieben", L"ausstehend: gesperrt", L"Löschen fehlgeschlagen",
                                  L"ohne Verlauf"));
  EXPECT_EQ(rows[0].backup, c);
  EXPECT_EQ(rows[0].records, 3u);
  EXPECT_EQ(rows[0].terminal, L"USB 0");
  EXPECT_EQ(rows[3].backup, "C:\\S\\2017010201080000.txt");
  // With no event to go by, the time comes from the file name: 2017010201080000 gives 2017-01-02
  // and 08:00:00, and the 01 between day and hour is skipped.
  EXPECT_EQ(rows[3].time.year, 2017);
  EXPECT_EQ(rows[3].time.month, 1);
  EXPECT_EQ(rows[3].time.day, 2);
  EXPECT_EQ(rows[3].time.hour, 8);

  EXPECT_EQ(DeliveryRows(lines, backups, 2).size(), 2u) << "the newest only";
}

TEST(DeliveryRowsTest, AnOlderBackupWrittenAgainKeepsItsOwnTimeAndPlace) {
  // The event is from 2027 but its backup from 2017. Rows are sorted by the backup's time, so this
  // one stands behind the delivery of 2018.
  HistoryLine again = Line(HistoryEvent::kRewritten, 9, "C:\\S\\2017010201080000.txt");
  again.terminal.clear();
  again.time = {2027, 1, 2, 9, 0, 0};
  HistoryLine newer = Line(HistoryEvent::kReceived, 8, "C:\\S\\2018012901140509.txt");
  newer.time = {2018, 1, 29, 14, 5, 9};
  const auto rows = DeliveryRows({newer, again}, {"C:\\S\\2017010201080000.txt"});
  ASSERT_EQ(rows.size(), 2u) << "the backup is the delivery written again, not a row of its own";
  EXPECT_EQ(rows[1].backup, "C:\\S\\2017010201080000.txt");
  EXPECT_EQ(rows[1].time.year, 2017);
  EXPECT_EQ(StateText(rows[1]), L"geschrieben");
}

TEST(DeliveryRowsTest, BackupsAreTheStampNamesWhereTheTransferWritesThem) {
  const std::vector<std::string> names{"2018012901140509.txt", "2018012901140509.csv", "notiz.txt",
                                       "vor2018012901140510.txt"};
  // What follows the last backslash is a name prefix. It must be followed by just the stamp and
  // .txt, so "vor2018..." matches only when "vor" is asked for.
  EXPECT_THAT(BackupPaths("C:\\S\\", names), ElementsAre("C:\\S\\2018012901140509.txt"));
  EXPECT_THAT(BackupPaths("C:\\S\\vor", names), ElementsAre("C:\\S\\vor2018012901140510.txt"));
}

}  // namespace
}  // namespace tandor
