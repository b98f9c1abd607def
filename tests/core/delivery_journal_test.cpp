#include "delivery_journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "recording_activity_log.h"
#include "scratch_dir.h"

namespace tandor {
namespace {

namespace stdfs = std::filesystem;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;
using ::testing::HasSubstr;

const ClockReading kNoon{2026, 12, 16, 12, 4, 8};

FileDigest Digest(std::uint8_t n) {
  FileDigest d;
  d.size = 1000u + n;
  d.sha256.fill(n);
  d.sha256[31] = 0xAB;
  return d;
}

PendingOutput Pending(std::uint64_t sequence, std::string output, OutputKind kind = OutputKind::kCsv) {
  return {sequence, "C:\\Sicherung\\20261216120408" + std::to_string(sequence) + ".txt", kind,
          std::move(output), L"Zugriff verweigert (5)"};
}

class DeliveryJournalTest : public ::testing::Test {
 protected:
  stdfs::path File() const { return dir.path() / "Tandor_CSV.journal"; }
  DeliveryJournal Open() {
    DeliveryJournal journal(File(), log, [] { return kNoon; });
    journal.Load();
    return journal;
  }

  ScratchDir dir;
  test::RecordingActivityLog log;
};

TEST_F(DeliveryJournalTest, AMissingJournalIsEmptyAndLeavesNoFileBehind) {
  DeliveryJournal journal = Open();
  EXPECT_TRUE(journal.ReceivedDeliveries().empty());
  EXPECT_TRUE(journal.Pending().empty());
  EXPECT_EQ(journal.NextDelivery(), 1u);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_TRUE(dir.Files().empty());
}

TEST_F(DeliveryJournalTest, EveryChangeIsOnDiskForTheNextStart) {
  // Bytes a path may hold: a tab, a percent sign, an ANSI umlaut, a blank.
  const std::string odd_remote = "\\Daten\\IN\tV%20\xC4 T.TXT";
  const std::vector<PendingOutput> pending = {
      {7, "C:\\Sicherung\\a%b.txt", OutputKind::kCsv, "C:\\Ausgabe\\INV.csv",
       L"Zugriff verweigert (5)\r\nzweite Zeile \u00FC"},
      {9, "C:\\Sicherung\\b.txt", OutputKind::kCopy, "", L""},
  };
  {
    DeliveryJournal journal = Open();
    journal.RememberReceived("\\Daten\\INVENT.TXT", Digest(1));
    journal.RememberReceived(odd_remote, Digest(2));
    journal.RememberReceived("\\Daten\\GONE.TXT", Digest(3));
    journal.ForgetReceived("\\Daten\\GONE.TXT", Digest(3));
    for (int i = 0; i < 9; ++i) journal.NextDelivery();
    for (const auto& p : pending) journal.OutputFailed(p);
  }
  // A hard end here: only what the file holds.
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"Tandor_CSV.journal"}));
  log.lines.clear();
  DeliveryJournal journal = Open();
  EXPECT_EQ(
      journal.ReceivedDeliveries(),
      (std::vector<ReceivedDelivery>{{"\\Daten\\INVENT.TXT", Digest(1), L""}, {odd_remote, Digest(2), L""}}));
  EXPECT_TRUE(journal.Received(odd_remote, Digest(2)));
  EXPECT_FALSE(journal.Received(odd_remote, Digest(1)));
  EXPECT_FALSE(journal.Received("\\Daten\\GONE.TXT", Digest(3)));
  EXPECT_EQ(journal.Pending(), pending);
  EXPECT_EQ(journal.NextDelivery(), 10u);
  EXPECT_THAT(log.lines, ::testing::ElementsAre(HasSubstr(L"2 nicht gelöschte Lieferungen, 2 ausstehende")));
}

TEST_F(DeliveryJournalTest, ItsFolderIsMadeAndAFailedWriteIsLoggedWhileMemoryHolds) {
  {
    DeliveryJournal journal(dir.path() / "Ostwerk" / "Tandor_CSV" / "j", log, [] { return kNoon; });
    journal.Load();
    journal.RememberReceived("\\Daten\\INVENT.TXT", Digest(1));
    EXPECT_TRUE(stdfs::exists(dir.path() / "Ostwerk" / "Tandor_CSV" / "j"));
  }
  WriteBytes(dir.path() / "Datei", "a file where the folder should be");
  DeliveryJournal journal(dir.path() / "Datei" / "j", log, [] { return kNoon; });
  journal.Load();
  journal.RememberReceived("\\Daten\\INVENT.TXT", Digest(1));
  EXPECT_TRUE(journal.Received("\\Daten\\INVENT.TXT", Digest(1)));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_THAT(log.lines[0], HasSubstr(L"konnte nicht geschrieben werden"));
}

TEST_F(DeliveryJournalTest, EachListKeepsTheNewestSixtyFourAndSaysWhatIsDropped) {
  {
    DeliveryJournal journal = Open();
    for (int i = 0; i <= 64; ++i) {
      journal.RememberReceived("\\Daten\\F" + std::to_string(i) + ".TXT",
                               Digest(static_cast<std::uint8_t>(i)));
      journal.OutputFailed(Pending(journal.NextDelivery(), "C:\\Ausgabe\\" + std::to_string(i) + ".csv"));
    }
    EXPECT_THAT(log.lines, ::testing::Contains(HasSubstr(L"vergessen: \\Daten\\F0.TXT, 1000 Bytes")));
    EXPECT_THAT(log.lines,
                ::testing::Contains(HasSubstr(L"aufgegeben, ihre Daten bleiben in der Sicherungskopie: "
                                              L"CSV-Datei C:\\Ausgabe\\0.csv")));
  }
  DeliveryJournal journal = Open();
  ASSERT_EQ(journal.ReceivedDeliveries().size(), 64u);
  EXPECT_EQ(journal.ReceivedDeliveries().front().remote_path, "\\Daten\\F1.TXT");
  EXPECT_EQ(journal.ReceivedDeliveries().back().remote_path, "\\Daten\\F64.TXT");
  ASSERT_EQ(journal.Pending().size(), 64u);
  EXPECT_EQ(journal.Pending().front().sequence, 2u);
  EXPECT_EQ(journal.Pending().back().sequence, 65u);
}

TEST_F(DeliveryJournalTest, PendingOutputsChangeStateWithALineEach) {
  DeliveryJournal journal = Open();
  const std::uint64_t first = journal.NextDelivery();
  PendingOutput p = Pending(first, "C:\\Ausgabe\\INV.csv");
  journal.OutputFailed(p);
  journal.OutputFailed(p);  // the same failure at the next tick: no line
  p.reason = L"Der Datenträger ist voll (112)";
  journal.OutputFailed(p);
  journal.OutputWritten(first, "C:\\Ausgabe\\INV.csv");
  journal.OutputWritten(first, "C:\\Ausgabe\\INV.csv");  // nothing pending any more
  EXPECT_EQ(
      log.lines,
      (std::vector<std::wstring>{
          L"Ausgabe ausstehend (Zugriff verweigert (5)): CSV-Datei C:\\Ausgabe\\INV.csv aus "
          L"C:\\Sicherung\\202612161204081.txt",
          L"Ausgabe weiter ausstehend (Der Datenträger ist voll (112)): CSV-Datei C:\\Ausgabe\\INV.csv aus "
          L"C:\\Sicherung\\202612161204081.txt",
          L"Ausstehende Ausgabe nachgeholt: CSV-Datei C:\\Ausgabe\\INV.csv aus "
          L"C:\\Sicherung\\202612161204081.txt",
      }));
  EXPECT_TRUE(journal.Pending().empty());
  EXPECT_TRUE(Open().Pending().empty());
}

TEST_F(DeliveryJournalTest, ANewerDeliveryWrittenToTheSameNameDropsTheOlderPendingOutput) {
  DeliveryJournal journal = Open();
  const std::uint64_t older = journal.NextDelivery();
  const std::uint64_t unknown_name = journal.NextDelivery();
  const std::uint64_t other_name = journal.NextDelivery();
  const std::uint64_t newer_pending = journal.NextDelivery();
  journal.OutputFailed(Pending(older, "C:\\Ausgabe\\INV.csv"));
  journal.OutputFailed(Pending(unknown_name, ""));
  journal.OutputFailed(Pending(other_name, "C:\\Ausgabe\\ANDERS.csv", OutputKind::kCopy));
  const std::uint64_t newest = journal.NextDelivery();
  journal.OutputFailed(Pending(newer_pending + 10, "C:\\Ausgabe\\INV.csv"));  // newer than the writer: stays
  log.lines.clear();

  journal.OutputWritten(newest, "c:\\ausgabe\\inv.CSV");  // Windows names: case-blind
  EXPECT_THAT(log.lines,
              ::testing::ElementsAre(L"Ausstehende Ausgabe verworfen, c:\\ausgabe\\inv.CSV hält schon "
                                     L"neuere Daten: CSV-Datei C:\\Ausgabe\\INV.csv aus "
                                     L"C:\\Sicherung\\202612161204081.txt"));
  std::vector<std::uint64_t> left;
  const DeliveryJournal reread = Open();
  for (const auto& p : reread.Pending()) left.push_back(p.sequence);
  EXPECT_EQ(left, (std::vector<std::uint64_t>{unknown_name, other_name, newer_pending + 10}));
}

TEST_F(DeliveryJournalTest, WhatIsNoJournalOfOursIsSetAsideNeverOverAnEarlierOne) {
  const std::string good =
      JournalText({{"\\Daten\\INVENT.TXT", Digest(1), L"USB 0"}}, {Pending(3, "C:\\A.csv")}, 4);
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"another version", "Tandor_CSV Lieferjournal 3" + good.substr(good.find('\n'))},
      {"no text at all", std::string(100, '\0')},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir own;
    const stdfs::path file = own.path() / "Tandor_CSV.journal";
    // One set aside earlier in the same second: it must stay as it is.
    WriteBytes(own.path() / "Tandor_CSV.journal.defekt-20261216-120408", "earlier");
    WriteBytes(file, c.text);
    test::RecordingActivityLog lines;
    DeliveryJournal journal(file, lines, [] { return kNoon; });
    journal.Load();
    EXPECT_TRUE(journal.ReceivedDeliveries().empty());
    EXPECT_TRUE(journal.Pending().empty());
    const std::string aside = "Tandor_CSV.journal.defekt-20261216-120408-2";
    EXPECT_EQ(own.Files(), (std::set<std::string>{"Tandor_CSV.journal.defekt-20261216-120408", aside}));
    EXPECT_EQ(ReadBytes(own.path() / "Tandor_CSV.journal.defekt-20261216-120408"), "earlier");
    EXPECT_EQ(ReadBytes(own.path() / aside), c.text);
    ASSERT_EQ(lines.lines.size(), 1u);
    EXPECT_THAT(lines.lines[0], HasSubstr(L"beiseitegelegt als"));
    journal.RememberReceived("\\Daten\\INVENT.TXT", Digest(1), L"USB 0");  // and a fresh one begins
    EXPECT_EQ(ReadBytes(file), JournalText({{"\\Daten\\INVENT.TXT", Digest(1), L"USB 0"}}, {}, 1));
  }
}

// A damaged line costs its own entry, with a line in the log; the rest is
// read, whatever ends the lines.
TEST_F(DeliveryJournalTest, ABadLineCostsOnlyItsOwnEntry) {
  const std::string good =
      JournalText({{"\\Daten\\A.TXT", Digest(1), L"USB 0"}, {"\\Daten\\B.TXT", Digest(2), L"COM5"}},
                  {Pending(3, "C:\\A.csv"), Pending(5, "C:\\B.csv")}, 6);
  const auto crlf = [](std::string t) {
    for (std::size_t at = t.find('\n'); at != std::string::npos; at = t.find('\n', at + 2))
      t.insert(at, "\r");
    return t;
  };
  const auto broken = [&](const std::string& needle, const std::string& by) {
    std::string t = good;
    return t.replace(t.find(needle), needle.size(), by);
  };
  struct Case {
    const char* what;
    std::string text;
    std::size_t received, pending;
    std::size_t bad_lines;
  };
  const Case cases[] = {
      {"whole", good, 2, 2, 0},
      {"CR LF", crlf(good), 2, 2, 0},
      {"a digest that is no hex", broken("01ab", "z1ab"), 1, 2, 0 + 1},
      {"a broken escape in a pending line", broken("C:\\B.csv", "C:%G5"), 2, 1, 1},
      {"an unknown kind", broken("\tcsv\t", "\tpdf\t"), 2, 1, 1},
      {"cut off before its end line", good.substr(0, good.find("ende")), 2, 2, 0},
      {"counts that do not match", good.substr(0, good.find("ende")) + "ende\t9\t1\n", 2, 2, 1},
      {"an overlong line", broken("naechste", std::string(9000, 'x')), 2, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir own;
    const stdfs::path file = own.path() / "Tandor_CSV.journal";
    WriteBytes(file, c.text);
    test::RecordingActivityLog lines;
    DeliveryJournal journal(file, lines, [] { return kNoon; });
    journal.Load();
    EXPECT_EQ(journal.ReceivedDeliveries().size(), c.received);
    EXPECT_EQ(journal.Pending().size(), c.pending);
    EXPECT_EQ(own.Files(), (std::set<std::string>{"Tandor_CSV.journal"})) << "nothing set aside";
    std::size_t bad = 0;
    for (const auto& line : lines.lines)
      bad += line.find(L"nicht lesbar, ihr Eintrag fehlt") != std::wstring::npos;
    EXPECT_EQ(bad, c.bad_lines);
    EXPECT_GE(journal.NextDelivery(), 6u) << "no number is given twice";
  }
}

// What an earlier version wrote reads; its memory, which knew no terminal,
// counts for every terminal.
TEST_F(DeliveryJournalTest, TheFirstVersionsJournalReadsWithoutTerminals) {
  WriteBytes(
      File(),
      "Tandor_CSV Lieferjournal 1\nnaechste\t4\nempfangen\t1001\t" + std::string(62, '0') +
          "ab\t\\Daten\\INVENT.TXT\nausstehend\t3\tcsv\tC:\\S\\1.txt\tC:\\A\\1.csv\tvoll\nende\t1\t1\n");
  DeliveryJournal journal = Open();
  ASSERT_EQ(journal.ReceivedDeliveries().size(), 1u);
  FileDigest d;
  d.size = 1001;
  d.sha256[31] = 0xAB;
  EXPECT_TRUE(journal.Received("\\Daten\\INVENT.TXT", d, L"USB 3"));
  ASSERT_EQ(journal.Pending().size(), 1u);
  EXPECT_EQ(journal.Pending()[0].reason, L"voll");
  EXPECT_EQ(journal.NextDelivery(), 4u);
}

// The same bytes on another terminal are another delivery; what a terminal no
// longer holds is forgotten.
TEST_F(DeliveryJournalTest, TheRepeatMemoryBelongsToItsTerminal) {
  DeliveryJournal journal = Open();
  journal.RememberReceived("\\Daten\\INVENT.TXT", Digest(1), L"USB 0");
  EXPECT_TRUE(journal.Received("\\Daten\\INVENT.TXT", Digest(1), L"USB 0"));
  EXPECT_FALSE(journal.Received("\\Daten\\INVENT.TXT", Digest(1), L"USB 1"));
  journal.ForgetReceivedUnlessSame("\\Daten\\INVENT.TXT", L"USB 0", Digest(1));  // still those bytes
  EXPECT_TRUE(Open().Received("\\Daten\\INVENT.TXT", Digest(1), L"USB 0"));
  journal.ForgetReceivedUnlessSame("\\Daten\\INVENT.TXT", L"USB 0", Digest(2));  // other bytes now
  EXPECT_FALSE(journal.Received("\\Daten\\INVENT.TXT", Digest(1), L"USB 0"));
  journal.RememberReceived("\\Daten\\INVENT.TXT", Digest(1), L"COM5");
  journal.ForgetReceivedUnlessSame("\\Daten\\INVENT.TXT", L"COM5");  // gone from its listing
  EXPECT_TRUE(Open().ReceivedDeliveries().empty());
}

// A terminal is its port: the name the library reports beside it (now, or no
// longer, or another) never makes the same bytes a new delivery.
TEST_F(DeliveryJournalTest, TheRepeatMemoryKnowsATerminalByItsPortWhateverItsName) {
  DeliveryJournal journal = Open();
  journal.RememberReceived("\\Daten\\INVENT.TXT", Digest(1), L"USB 0");
  EXPECT_TRUE(journal.Received("\\Daten\\INVENT.TXT", Digest(1), L"USB 0 (Lager 3)"));
  journal.RememberReceived("\\Daten\\INVENT.TXT", Digest(1), L"USB 0 (Lager 3)");
  EXPECT_EQ(journal.ReceivedDeliveries().size(), 1u) << "remembered once";
  EXPECT_FALSE(journal.Received("\\Daten\\INVENT.TXT", Digest(1), L"USB 10 (Lager 3)"));
  journal.ForgetReceivedUnlessSame("\\Daten\\INVENT.TXT", L"USB 0 (Anders)", Digest(2));
  EXPECT_TRUE(journal.ReceivedDeliveries().empty());
}

// Owed before the delete: on disk at once, with where it came from, until its
// output is written; a write that fails owes nothing, and the reader's limits
// hold for what is written.
TEST_F(DeliveryJournalTest, AnOwedDeliveryIsOnDiskUntilItsOutputIsWritten) {
  const DeliveryOrigin origin{L"USB 0", "\\Daten\\INVENT.TXT", Digest(4)};
  {
    DeliveryJournal journal = Open();
    const std::uint64_t n = journal.NextDelivery();
    ASSERT_TRUE(journal.Owe({n, "C:\\S\\1.txt", OutputKind::kCsv, "C:\\S\\1.csv", L""}, origin));
  }
  // A hard end before the output: the next start owes it still.
  {
    DeliveryJournal journal = Open();
    ASSERT_EQ(journal.Pending().size(), 1u);
    EXPECT_EQ(journal.Origin(1), origin);
    EXPECT_EQ(journal.NextDelivery(), 2u);
    log.lines.clear();
    journal.OutputWritten(1, "C:\\S\\1.csv");
    EXPECT_TRUE(log.lines.empty()) << "an ordinary delivery: no line";
  }
  EXPECT_TRUE(Open().Pending().empty());

  DeliveryJournal journal = Open();
  const std::string overlong(kMaxJournalLine, 'x');
  EXPECT_FALSE(journal.Owe({2, overlong, OutputKind::kCsv, "C:\\S\\2.csv", L""}, origin));
  EXPECT_TRUE(journal.Pending().empty());

  WriteBytes(dir.path() / "Datei", "a file where the folder should be");
  DeliveryJournal unwritable(dir.path() / "Datei" / "j", log, [] { return kNoon; });
  EXPECT_FALSE(unwritable.Owe({1, "C:\\S\\1.txt", OutputKind::kCsv, "C:\\S\\1.csv", L""}, origin));
  EXPECT_TRUE(unwritable.Pending().empty());
  EXPECT_FALSE(unwritable.Writable());
  EXPECT_FALSE(unwritable.WriteFailure().empty());
}

// An append about to rename is on disk for the next start; a line about one
// that is not pending, or twice about one, costs only itself. A journal
// without such lines (every earlier one) reads as before.
TEST_F(DeliveryJournalTest, AnAppendAboutToRenameIsKeptAcrossAStart) {
  {
    DeliveryJournal journal = Open();
    ASSERT_TRUE(
        journal.Owe(Pending(3, "C:\\Ausgabe\\INV.csv"), {L"USB 0", "\\Daten\\INVENT.TXT", Digest(1)}));
    ASSERT_TRUE(
        journal.Owe(Pending(4, "C:\\Ausgabe\\INV.csv"), {L"USB 1", "\\Daten\\INVENT.TXT", Digest(2)}));
    EXPECT_TRUE(journal.Appending(3, "C:\\Ausgabe\\INV.csv.tmp"));
    EXPECT_FALSE(journal.Appending(9, "C:\\Ausgabe\\X.tmp")) << "not pending";
  }
  const std::string text = ReadBytes(File());
  EXPECT_THAT(text, HasSubstr("anhaengen\t3\tC:\\Ausgabe\\INV.csv.tmp\n"));
  {
    DeliveryJournal journal = Open();
    EXPECT_EQ(journal.AppendingOf(3), "C:\\Ausgabe\\INV.csv.tmp");
    EXPECT_EQ(journal.AppendingOf(4), "");
    EXPECT_TRUE(journal.Appending(3, {}));
  }
  EXPECT_EQ(Open().AppendingOf(3), "") << "taken back";
  {
    DeliveryJournal journal = Open();
    ASSERT_TRUE(journal.Appending(4, "C:\\Ausgabe\\INV.csv.tmp"));
    journal.OutputWaiting(Pending(3, "C:\\Ausgabe\\INV.csv"));
    journal.OutputFailed(Pending(4, "C:\\Ausgabe\\INV.csv"));  // the same failure as before
  }
  EXPECT_EQ(Open().AppendingOf(4), "") << "a failed append is no longer under way";

  const std::string end = "ende\t";
  for (const std::string& odd : {std::string("anhaengen\t8\tC:\\X.tmp\n"), std::string("anhaengen\t3\t\n"),
                                 std::string("anhaengen\t3\tC:\\A.tmp\nanhaengen\t3\tC:\\B.tmp\n")}) {
    SCOPED_TRACE(odd);
    std::string t = text;
    t.erase(t.find("anhaengen"), t.find(end) - t.find("anhaengen"));
    t.insert(t.find(end), odd);
    WriteBytes(File(), t);
    log.lines.clear();
    const DeliveryJournal journal = Open();
    EXPECT_EQ(journal.Pending().size(), 2u);
    EXPECT_THAT(log.lines, ::testing::Contains(HasSubstr(L"nicht lesbar, ihr Eintrag fehlt")));
  }
}

TEST_F(DeliveryJournalTest, AWaitingOutputIsLoggedOnceAndDropsNothingWhenWrittenBesideOthers) {
  DeliveryJournal journal = Open();
  journal.OutputWaiting(Pending(3, "C:\\Ausgabe\\INVENT.TXT", OutputKind::kCopy));
  journal.OutputWaiting(Pending(3, "C:\\Ausgabe\\INVENT.TXT", OutputKind::kCopy));
  journal.OutputWaiting(Pending(4, "C:\\Ausgabe\\INVENT.TXT", OutputKind::kCopy));
  EXPECT_THAT(log.lines,
              ::testing::ElementsAre(
                  L"Kopie aus C:\\Sicherung\\202612161204083.txt wartet, bis C:\\Ausgabe\\INVENT.TXT "
                  L"abgeholt ist",
                  L"Kopie aus C:\\Sicherung\\202612161204084.txt wartet, bis C:\\Ausgabe\\INVENT.TXT "
                  L"abgeholt ist"));
  EXPECT_TRUE(journal.WaitsBefore(4, "c:\\ausgabe\\invent.txt"));
  EXPECT_FALSE(journal.WaitsBefore(3, "C:\\Ausgabe\\INVENT.TXT"));
  ASSERT_NE(journal.FirstWaiting(), nullptr);
  EXPECT_EQ(journal.FirstWaiting()->sequence, 3u);

  journal.OutputWritten(5, "C:\\Ausgabe\\INVENT.TXT", DeliveryJournal::Older::kStillOwed);
  EXPECT_EQ(journal.Pending().size(), 2u) << "still owed";
  journal.OutputWritten(3, "C:\\Ausgabe\\INVENT.TXT", DeliveryJournal::Older::kStillOwed);
  EXPECT_EQ(journal.FirstWaiting()->sequence, 4u);
  journal.OutputFailed(Pending(4, "C:\\Ausgabe\\INVENT.TXT", OutputKind::kCopy));
  EXPECT_EQ(journal.FirstWaiting(), nullptr) << "failed is no longer waiting";

  // After a start the reason tells what it waited for; the next try finds out again.
  journal.OutputWaiting(Pending(4, "C:\\Ausgabe\\INVENT.TXT", OutputKind::kCopy));
  const DeliveryJournal reread = Open();
  ASSERT_EQ(reread.Pending().size(), 1u);
  EXPECT_EQ(reread.Pending()[0].reason, L"wartet, bis C:\\Ausgabe\\INVENT.TXT abgeholt ist");
  EXPECT_EQ(reread.FirstWaiting(), nullptr);
}

}  // namespace
}  // namespace tandor
