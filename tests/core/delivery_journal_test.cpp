/*
 * Drives the delivery journal through its changes and checks that a second journal, loaded from
 * the same file, holds what the running one holds. Most tests follow that path: change, compare
 * State() of both, then make one more change to show that the file still takes it. HardEnd hooks
 * into the disk steps to stop or tear a write, and other tests damage, cut or replace the file by
 * hand. Expected states often come from a journal without a path, which runs the same changes in
 * memory. The JournalLinesTest cases at the end leave the journal out and test the text of single
 * lines.
 */
#include "delivery_journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ansi.h"
#include "durable_steps.h"
#include "journal_format_v2.h"
#include "journal_lines.h"
#include "recording_activity_log.h"
#include "scratch_dir.h"

namespace tandor {
namespace {

namespace stdfs = std::filesystem;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// kAside is built from this time: 2026-12-16 12:04:08 becomes 20261216-120408. Change both
// together.
const ClockReading kNoon{2026, 12, 16, 12, 4, 8};
const char kAside[] = "Tandor_CSV.journal.defekt-20261216-120408";

// Handed to the journals as their clock. Because it stands still, two files set aside in one test
// fall into the same second and compete for one name.
ClockReading Noon() {
  return kNoon;
}

// Size and bytes both depend on n: Digest(3) has size 1003 and 31 bytes of 3. The last byte
// differs from the rest, so a digest read back in the wrong order or cut short does not compare
// equal.
FileDigest Digest(std::uint8_t n) {
  FileDigest d;
  d.size = 1000u + n;
  d.sha256.fill(n);
  d.sha256[31] = 0xAB;
  return d;
}

// A delivery from a terminal, owed ahead of its delete.
Delivery Owed(std::uint64_t number, std::string output, bool delete_wanted = true) {
  Delivery d;
  d.number = number;
  d.backup = "C:\\Sicherung\\20261216120408-" + std::to_string(number) + ".txt";
  d.output = std::move(output);
  d.terminal = L"USB 0";
  d.remote = "\\Daten\\INV" + std::to_string(number) + ".TXT";
  // The cast wraps above 255, so deliveries 1 and 257 share a digest in the test with ten
  // thousand. Their remote names still differ because these carry the full number.
  d.digest = Digest(static_cast<std::uint8_t>(number));
  d.delete_wanted = delete_wanted;
  return d;
}

std::string Hex(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const auto byte : digest) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

// There is no default label, so a compiler that warns about unhandled enumerators points here when
// a stage is added. The "?" is reached only by a value outside the enum.
const char* StageWord(DeliveryStage stage) {
  switch (stage) {
    case DeliveryStage::kOwed:
      return "owed";
    case DeliveryStage::kWaiting:
      return "waiting";
    case DeliveryStage::kFailed:
      return "failed";
    case DeliveryStage::kWritten:
      return "written";
    case DeliveryStage::kGivenUp:
      return "given-up";
  }
  return "?";
}

// Every field, so that a difference shows by name.
std::string Describe(const Delivery& d) {
  // State() compares journals through this text. A field added to Delivery has to be added here
  // too, or a journal that loses it on the way through the file still looks equal.
  return std::to_string(d.number) + (d.kind == OutputKind::kCsv ? " csv" : " copy") + " backup=" + d.backup +
         " output=" + d.output + " terminal=" + ToUtf8(d.terminal) + " remote=" + d.remote +
         " digest=" + std::to_string(d.digest.size) + "/" + Hex(d.digest.sha256) +
         " skip=" + std::to_string(d.skip) + " follows=" + std::to_string(d.follows) +
         (d.delete_wanted ? " delete-wanted" : "") + (d.deleted ? " deleted" : "") + " " +
         StageWord(d.stage) + " reason=" + ToUtf8(d.reason) + " scratch=" + d.scratch +
         (d.scratch_whole ? " whole" : "");
}

// All a journal tells the process.
std::vector<std::string> State(const DeliveryJournal& journal) {
  // The next number, the count of lines in the file and whether it can be written are not part of
  // this text. Equal states say nothing about them, so tests ask for them separately.
  std::vector<std::string> state;
  // The "under" prefix shows up only when a delivery is filed under a key other than its own
  // number.
  for (const auto& [n, d] : journal.Deliveries())
    state.push_back((n == d.number ? "" : "under " + std::to_string(n) + ": ") + Describe(d));
  for (const auto& p : journal.Pending())
    state.push_back("pending " + std::to_string(p.sequence) +
                    (p.kind == OutputKind::kCsv ? " csv " : " copy ") + p.backup + " -> " + p.output +
                    " reason=" + ToUtf8(p.reason));
  state.push_back("pending count " + std::to_string(journal.PendingCount()));
  return state;
}

// Where each delivery stands, in a few words.
std::string Stages(const DeliveryJournal& journal) {
  std::string text;
  for (const auto& [n, d] : journal.Deliveries()) {
    if (!text.empty()) text += ", ";
    // Keeps the name behind the last backslash: C:\Ausgabe\INV.csv becomes INV.csv. Without a
    // backslash, npos + 1 wraps to 0 and the whole text is kept.
    text += std::to_string(n) + " " + StageWord(d.stage) + " " + d.output.substr(d.output.rfind('\\') + 1);
    if (d.Undeleted()) text += " undeleted";
    if (!d.scratch.empty()) text += d.scratch_whole ? " scratch-whole" : " scratch";
  }
  return text;
}

std::size_t LinesOf(std::string_view text) {
  // Counts line breaks, so a torn last line without one is not counted. The tests hold this
  // against LinesInFile().
  return static_cast<std::size_t>(std::ranges::count(text, '\n'));
}

// Counts log lines that hold the part, not how often it occurs. The parts are pieces of the
// journal's German messages. An expectation of zero is also met when a message has been reworded,
// so change the wording in both places together.
std::size_t LinesWith(const std::vector<std::wstring>& lines, std::wstring_view part) {
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [&](const std::wstring& line) { return line.find(part) != line.npos; }));
}

// Ends the process at the nth step (of one kind, or of any): that step is
// torn or never happens, and no later one reaches the disk while this lives.
class HardEnd {
 public:
  // The observer is one global hook that keeps a pointer to this object, so only one HardEnd may
  // live at a time. Steps taken before it is made are not counted, which is why tests load the
  // journal first.
  HardEnd(std::optional<fs::StepKind> at, fs::StepVerdict verdict, int nth = 1)
      : at_(at), verdict_(verdict), left_(nth) {
    fs::SetStepObserverForTesting(&Ask, this);
  }
  ~HardEnd() { fs::SetStepObserverForTesting(nullptr, nullptr); }
  // A copy would not be the object the hook points to, and its destructor would unhook the
  // original.
  HardEnd(const HardEnd&) = delete;
  HardEnd& operator=(const HardEnd&) = delete;
  bool Ended() const { return ended_; }

 private:
  static fs::StepVerdict Ask(void* context, fs::StepKind kind, std::string_view) {
    auto& self = *static_cast<HardEnd*>(context);
    // Once ended, every later step of whatever kind is refused, as nothing more reaches the disk
    // after a process has gone.
    if (self.ended_) return fs::StepVerdict::kEnd;
    // The kind is tested first, so steps of other kinds do not count down. With nth = 2 for
    // writes, the first write lowers left_ to 1 and goes on, the second lowers it to 0 and gets
    // the verdict. An empty at_ counts steps of all kinds.
    if ((self.at_ && kind != *self.at_) || --self.left_ > 0) return fs::StepVerdict::kGo;
    self.ended_ = true;
    return self.verdict_;
  }

  std::optional<fs::StepKind> at_;
  fs::StepVerdict verdict_;
  int left_;
  bool ended_ = false;
};

class DeliveryJournalTest : public ::testing::Test {
 protected:
  stdfs::path File() const { return dir.path() / "Tandor_CSV.journal"; }
  // Stands for one start of the program. Loading can do more than read: a file that is no journal
  // is renamed here. All journals opened this way report to the one log, so counts in it cover
  // rereads as well unless a test clears it.
  DeliveryJournal Open(const stdfs::path& file) {
    DeliveryJournal journal(file, log, Noon);
    journal.Load();
    return journal;
  }
  DeliveryJournal Open() { return Open(File()); }

  ScratchDir dir;
  test::RecordingActivityLog log;
};

TEST_F(DeliveryJournalTest, EveryChangeIsReadBackByTheNextStart) {
  // Bytes a name may hold: a tab, a percent sign, an ANSI umlaut.
  const std::string odd = "C:\\Ausgabe\\~IN\tV%20\xC4.tmp";
  Delivery first = Owed(1, "C:\\Ausgabe\\INV.csv");
  first.terminal = L"USB 0 (Lager \u00C4\u20AC)";
  // With no delete wanted this one is done as soon as it is written, whereas deliveries from a
  // terminal stay until they are also deleted.
  Delivery copy = Owed(2, "C:\\Ausgabe\\INV.TXT", false);  // a backup written again
  copy.kind = OutputKind::kCopy;
  copy.terminal.clear();
  copy.remote.clear();
  copy.digest = {};
  Delivery third = Owed(3, "C:\\Ausgabe\\DREI.csv");
  third.backup = "C:\\Sicherung\\a%b\t\xC4.txt";
  third.remote = "\\Daten\\IN\tV%20\xC4 T.TXT";
  // The same file on the terminal, grown: only the records behind the first part go out.
  Delivery rest = Owed(4, "C:\\Ausgabe\\REST.csv");
  rest.remote = third.remote;
  rest.skip = 900;
  // Links this delivery to number 3. By the time it is owed, number 3 has been given up and is
  // kept only for its delete. Delivery 4 wants the same remote file deleted, so number 3 drops out
  // and just 2 and 4 are left.
  rest.follows = 3;

  // The steps run in this order on one journal, and `after` is all it holds at that point. A step
  // put in between changes what the later ones must expect.
  struct Step {
    const char* what;
    std::function<bool(DeliveryJournal&)> change;
    const char* after;
  };
  const Step steps[] = {
      {"owed", [&](DeliveryJournal& j) { return j.Owe(first); }, "1 owed INV.csv undeleted"},
      {"a copy with nothing to delete", [&](DeliveryJournal& j) { return j.Owe(copy); },
       "1 owed INV.csv undeleted, 2 owed INV.TXT"},
      {"one of odd bytes", [&](DeliveryJournal& j) { return j.Owe(third); },
       "1 owed INV.csv undeleted, 2 owed INV.TXT, 3 owed DREI.csv undeleted"},
      {"a scratch before it is made",
       [](DeliveryJournal& j) {
         // The scratch name is noted before the file exists, so that after a hard end the next
         // start knows of a file that may have been left behind.
         return j.NoteScratch(1, "C:\\Ausgabe\\~INV.tmp", false, "C:\\Ausgabe\\INV.csv");
       },
       "1 owed INV.csv undeleted scratch, 2 owed INV.TXT, 3 owed DREI.csv undeleted"},
      {"the scratch whole, for another name",
       [](DeliveryJournal& j) {
         // Noting a scratch also moves the output to the new name, so later steps speak of
         // INV-2.csv. The MarkFailed() that follows clears the scratch again, as its expected text
         // shows.
         return j.NoteScratch(1, "C:\\Ausgabe\\~INV-2.tmp", true, "C:\\Ausgabe\\INV-2.csv");
       },
       "1 owed INV-2.csv undeleted scratch-whole, 2 owed INV.TXT, 3 owed DREI.csv undeleted"},
      {"failed", [](DeliveryJournal& j) { return j.MarkFailed(1, "C:\\Ausgabe\\INV-2.csv", L"gesperrt"); },
       "1 failed INV-2.csv undeleted, 2 owed INV.TXT, 3 owed DREI.csv undeleted"},
      {"written while still on the terminal",
       [](DeliveryJournal& j) { return j.MarkWritten(1, "C:\\Ausgabe\\INV-2.csv"); },
       "1 written INV-2.csv undeleted, 2 owed INV.TXT, 3 owed DREI.csv undeleted"},
      {"deleted: it is done", [](DeliveryJournal& j) { return j.MarkDeleted(1); },
       "2 owed INV.TXT, 3 owed DREI.csv undeleted"},
      {"moved to another port",
       [](DeliveryJournal& j) {
         const bool done = j.MarkMoved(3, L"COM5 (\u00DCbergabe)");
         // Stages() does not show terminals, so the new one is checked here.
         EXPECT_EQ(j.Find(3)->terminal, L"COM5 (\u00DCbergabe)");
         return done;
       },
       "2 owed INV.TXT, 3 owed DREI.csv undeleted"},
      {"waiting for its name", [](DeliveryJournal& j) { return j.MarkWaiting(2, "C:\\Ausgabe\\INV.TXT"); },
       "2 waiting INV.TXT, 3 owed DREI.csv undeleted"},
      {"failed, with CR LF, % and an umlaut",
       [](DeliveryJournal& j) {
         return j.MarkFailed(2, "C:\\Ausgabe\\INV.TXT", L"Zugriff verweigert (5)\r\n100% \u00FC");
       },
       "2 failed INV.TXT, 3 owed DREI.csv undeleted"},
      {"a scratch of odd bytes",
       [&](DeliveryJournal& j) { return j.NoteScratch(3, odd, false, third.output); },
       "2 failed INV.TXT, 3 owed DREI.csv undeleted scratch"},
      {"the scratch dropped", [](DeliveryJournal& j) { return j.NoteScratch(3, {}, false); },
       "2 failed INV.TXT, 3 owed DREI.csv undeleted"},
      {"given up while on the terminal",
       [](DeliveryJournal& j) { return j.GiveUp(3, L"vom Benutzer verworfen"); },
       "2 failed INV.TXT, 3 given-up DREI.csv undeleted"},
      {"a newer part of the same file follows it: the first part is done",
       [&](DeliveryJournal& j) { return j.Owe(rest); }, "2 failed INV.TXT, 4 owed REST.csv undeleted"},
      {"written with nothing to delete: it is done",
       [](DeliveryJournal& j) { return j.MarkWritten(2, "C:\\Ausgabe\\INV.TXT"); },
       "4 owed REST.csv undeleted"},
  };
  DeliveryJournal journal = Open();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(step.change(journal));
    EXPECT_EQ(Stages(journal), step.after);
    EXPECT_EQ(journal.PendingCount(), journal.Pending().size());
    // Read while the first journal is still in use: a change must be in the file when its call
    // returns, not when the journal is destroyed.
    const DeliveryJournal reread = Open();
    EXPECT_EQ(State(reread), State(journal));
  }
  EXPECT_GT(Open().NextDelivery(), 4u) << "no number comes again";
  EXPECT_EQ(LinesWith(log.lines, L"Zeile"), 0u) << "every line read, each about a delivery it holds";
}

TEST_F(DeliveryJournalTest, AChangeAppendsOneLineAndTheSameChangeAgainNone) {
  const std::string out = "C:\\Ausgabe\\EINS.csv";
  const std::string scratch = "C:\\Ausgabe\\~EINS.tmp";
  DeliveryJournal journal = Open();
  ASSERT_TRUE(journal.Owe(Owed(1, out)));
  ASSERT_TRUE(journal.Owe(Owed(2, "C:\\Ausgabe\\ZWEI.csv")));
  struct Change {
    const char* what;
    std::function<bool()> change;
    // How many lines the change adds to the file. Delivery 1 wants its delete, so it is still held
    // after "written" and the repeat finds it there. After "deleted" it is gone, and asking again
    // about it adds nothing either.
    std::size_t lines;
  };
  // The retry asks on every tick: what it finds again must not grow the file.
  const Change changes[] = {
      {"owed", [&] { return journal.Owe(Owed(3, "C:\\Ausgabe\\DREI.csv")); }, 1},
      {"failed", [&] { return journal.MarkFailed(1, out, L"voll"); }, 1},
      {"failed the same way at the next tick", [&] { return journal.MarkFailed(1, out, L"voll"); }, 0},
      {"failed for another reason", [&] { return journal.MarkFailed(1, out, L"gesperrt"); }, 1},
      {"waiting", [&] { return journal.MarkWaiting(2, "C:\\Ausgabe\\ZWEI.csv"); }, 1},
      {"waiting still", [&] { return journal.MarkWaiting(2, "C:\\Ausgabe\\ZWEI.csv"); }, 0},
      {"a scratch", [&] { return journal.NoteScratch(1, scratch, false, out); }, 1},
      {"the same scratch", [&] { return journal.NoteScratch(1, scratch, false, out); }, 0},
      {"the scratch whole", [&] { return journal.NoteScratch(1, scratch, true, out); }, 1},
      {"moved", [&] { return journal.MarkMoved(1, L"COM5"); }, 1},
      {"moved to where it is", [&] { return journal.MarkMoved(1, L"COM5"); }, 0},
      {"written", [&] { return journal.MarkWritten(1, out); }, 1},
      {"written again", [&] { return journal.MarkWritten(1, out); }, 0},
      {"deleted", [&] { return journal.MarkDeleted(1); }, 1},
      {"deleted again", [&] { return journal.MarkDeleted(1); }, 0},
      {"given up", [&] { return journal.GiveUp(2, L"vom Benutzer verworfen"); }, 1},
  };
  std::string before = ReadBytes(File());
  EXPECT_EQ(journal.LinesInFile(), LinesOf(before));
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    // A repeat that writes nothing still returns true. The result tells whether the journal stands
    // as asked, not whether a line was written.
    ASSERT_TRUE(c.change());
    const std::string now = ReadBytes(File());
    EXPECT_TRUE(now.starts_with(before)) << "appended, never rewritten";
    EXPECT_EQ(LinesOf(now), LinesOf(before) + c.lines);
    EXPECT_EQ(journal.LinesInFile(), LinesOf(now));
    EXPECT_EQ(Open().LinesInFile(), LinesOf(now));
    before = now;
  }
}

TEST_F(DeliveryJournalTest, TheFileIsRewrittenOnlyOnceItHoldsFarMoreLinesThanDeliveries) {
  DeliveryJournal journal = Open();
  ASSERT_TRUE(journal.Owe(Owed(1, "C:\\Ausgabe\\BLEIBT.csv")));  // owed throughout
  ASSERT_TRUE(journal.Owe(Owed(2, "C:\\Ausgabe\\GELIEFERT.csv")));
  ASSERT_TRUE(journal.MarkWritten(2, "C:\\Ausgabe\\GELIEFERT.csv"));  // on its terminal throughout
  ASSERT_EQ(journal.LinesInFile(), LinesOf(ReadBytes(File())));
  // Waiting for a second rewrite shows that the first did not end the tidying. The limit of 1000
  // rounds keeps the loop finite if no rewrite comes, and the count behind the loop then fails.
  int rewrites = 0;
  // Many deliveries come and go beside them.
  for (int round = 0; rewrites < 2 && round < 1000; ++round) {
    const std::uint64_t n = journal.NextDelivery();
    // Taken but never used in a delivery, so no delivery line mentions it. A rewrite that kept
    // only the live deliveries would forget it and hand it out again.
    const std::uint64_t never_owed = journal.NextDelivery();  // its backup could not be made
    const std::string output = "C:\\Ausgabe\\" + std::to_string(n) + ".csv";
    // First owed, then written. No delete is wanted, so each round adds two lines and leaves no
    // delivery behind.
    for (const bool written : {false, true}) {
      const std::size_t lines = journal.LinesInFile();
      const std::uintmax_t size = stdfs::file_size(File());
      ASSERT_TRUE(written ? journal.MarkWritten(n, output) : journal.Owe(Owed(n, output, false)));
      // An append makes the file grow. A file that did not grow was rewritten, and the checks
      // below apply to that case only.
      if (stdfs::file_size(File()) > size) {
        ASSERT_EQ(journal.LinesInFile(), lines + 1);
        continue;
      }
      SCOPED_TRACE("rewritten at delivery " + std::to_string(n));
      ++rewrites;
      const std::string now = ReadBytes(File());
      EXPECT_EQ(journal.LinesInFile(), LinesOf(now));
      // With the two lasting deliveries alone this asks for more than 40 lines before the rewrite,
      // with the one of this round beside them for more than 60.
      EXPECT_GT(lines, 20 * journal.Deliveries().size()) << "not before it holds far more";
      // A header, the line of numbers and one line for each of two or three deliveries come to
      // about five.
      EXPECT_LT(LinesOf(now), 10u) << "what is live, and little else";
      const DeliveryJournal reread = Open();
      EXPECT_EQ(State(reread), State(journal));
      EXPECT_EQ(reread.LinesInFile(), journal.LinesInFile());
      EXPECT_GT(Open().NextDelivery(), never_owed) << "no number given before comes again";
    }
  }
  EXPECT_EQ(rewrites, 2) << "it does not grow without end";
  // Appending goes on behind a rewrite.
  const std::string before = ReadBytes(File());
  ASSERT_TRUE(journal.MarkFailed(1, "C:\\Ausgabe\\BLEIBT.csv", L"voll"));
  EXPECT_TRUE(ReadBytes(File()).starts_with(before));
  EXPECT_EQ(journal.LinesInFile(), LinesOf(before) + 1);
  EXPECT_EQ(State(Open()), State(journal));
}

TEST_F(DeliveryJournalTest, TenThousandOwedOutputsAreAllKept) {
  // Every second delivery wants its delete and the others do not, so both kinds are held in bulk.
  constexpr std::uint64_t kCount = 10000;
  {
    DeliveryJournal journal = Open();
    for (std::uint64_t n = 1; n <= kCount; ++n)
      ASSERT_TRUE(journal.Owe(Owed(n, "C:\\Ausgabe\\" + std::to_string(n) + ".csv", n % 2 == 0)));
    EXPECT_EQ(journal.PendingCount(), kCount);
  }
  DeliveryJournal journal = Open();
  // Comes ordered by delivery number, which lets the loop below find number n at index n - 1.
  const auto pending = journal.Pending();
  ASSERT_EQ(pending.size(), kCount);
  EXPECT_EQ(journal.PendingCount(), kCount);
  for (std::uint64_t n = 1; n <= kCount; ++n) {
    ASSERT_EQ(pending[n - 1].sequence, n);
    ASSERT_EQ(pending[n - 1].output, "C:\\Ausgabe\\" + std::to_string(n) + ".csv");
  }
  // These three words would show up if the journal had a limit and dropped outputs beyond it. The
  // log covers the run that wrote the file as well as the one that read it.
  EXPECT_EQ(LinesWith(log.lines, L"voll"), 0u);
  EXPECT_EQ(LinesWith(log.lines, L"verworfen"), 0u);
  EXPECT_EQ(LinesWith(log.lines, L"aufgegeben"), 0u);
  EXPECT_GT(journal.NextDelivery(), kCount);
}

TEST_F(DeliveryJournalTest, ALineTornByAHardEndIsIgnoredAndTheNextChangeLandsWhole) {
  {
    DeliveryJournal journal = Open();
    ASSERT_TRUE(journal.Owe(Owed(1, "C:\\Ausgabe\\EINS.csv")));
    ASSERT_TRUE(journal.Owe(Owed(2, "C:\\Ausgabe\\ZWEI.csv")));
    // Set only after both deliveries are owed, so the first write it meets is the line of
    // MarkFailed(). The two lines before it stay whole.
    const HardEnd end(fs::StepKind::kWrite, fs::StepVerdict::kTear);
    EXPECT_FALSE(journal.MarkFailed(1, "C:\\Ausgabe\\EINS.csv", L"Der Datenträger ist voll (112)"));
  }
  ASSERT_FALSE(ReadBytes(File()).ends_with('\n')) << "half a line on the disk";
  DeliveryJournal journal = Open();
  EXPECT_EQ(Stages(journal), "1 owed EINS.csv undeleted, 2 owed ZWEI.csv undeleted");
  // The torn rest has no line break. If this line simply followed it, the two would read as one
  // damaged line and this change would be lost at the next start.
  ASSERT_TRUE(journal.MarkWaiting(2, "C:\\Ausgabe\\ZWEI.csv"));
  const std::string text = ReadBytes(File());
  EXPECT_TRUE(text.ends_with('\n'));
  const DeliveryJournal reread = Open();
  EXPECT_EQ(State(reread), State(journal));
  EXPECT_EQ(Stages(reread), "1 owed EINS.csv undeleted, 2 waiting ZWEI.csv undeleted");
  EXPECT_EQ(LinesWith(log.lines, L"nicht lesbar"), 0u) << "not glued onto the torn part";
}

// Whatever step a hard end meets, the next start holds the state before the
// change under way or after it, and takes the next change.
TEST_F(DeliveryJournalTest, AHardEndAtAnyStepLeavesTheStateBeforeOrAfterItsChange) {
  // Each change can be replayed on whatever journal is passed in: once in memory for the expected
  // states, then on a fresh file for every step at which the process may end.
  const std::function<bool(DeliveryJournal&)> changes[] = {
      [](DeliveryJournal& j) { return j.Owe(Owed(1, "C:\\Ausgabe\\EINS.csv")); },
      [](DeliveryJournal& j) { return j.Owe(Owed(2, "C:\\Ausgabe\\ZWEI.csv")); },
      [](DeliveryJournal& j) {
        return j.NoteScratch(1, "C:\\Ausgabe\\~EINS.tmp", true, "C:\\Ausgabe\\EINS.csv");
      },
      [](DeliveryJournal& j) { return j.MarkFailed(1, "C:\\Ausgabe\\EINS.csv", L"voll"); },
      [](DeliveryJournal& j) { return j.MarkWritten(2, "C:\\Ausgabe\\ZWEI.csv"); },
      [](DeliveryJournal& j) { return j.MarkDeleted(2); },
  };
  // Six changes give seven states: states[i] is the one before change i and states[i + 1] the one
  // after it.
  std::vector<std::vector<std::string>> states;  // before each change, and after the last
  {
    test::RecordingActivityLog ignored;
    // Without a path there is no disk to fail, so the expected states do not depend on the writing
    // under test.
    DeliveryJournal memory({}, ignored, Noon);
    states.push_back(State(memory));
    for (const auto& change : changes) {
      change(memory);
      states.push_back(State(memory));
    }
  }
  // The same steps are tried twice: once the step does not happen at all, once it is left half
  // done.
  for (const auto verdict : {fs::StepVerdict::kEnd, fs::StepVerdict::kTear}) {
    // Has no upper limit of its own, so changes may take more or fewer disk steps without an edit
    // here. It stops once the step number lies beyond the last step and HardEnd no longer fires.
    for (int step = 1;; ++step) {
      SCOPED_TRACE((verdict == fs::StepVerdict::kTear ? "torn at step " : "ended at step ") +
                   std::to_string(step));
      ScratchDir own;
      const stdfs::path file = own.path() / "Tandor_CSV.journal";
      test::RecordingActivityLog lines;
      // One past the last index means that no change was interrupted.
      std::size_t under_way = std::size(changes);
      {
        DeliveryJournal journal(file, lines, Noon);
        journal.Load();
        const HardEnd end(std::nullopt, verdict, step);
        for (std::size_t i = 0; i < std::size(changes) && !end.Ended(); ++i) {
          // The result is checked only for changes that were not interrupted. In the interrupted
          // one the line may or may not have reached the disk, so both states are accepted further
          // down.
          const bool done = changes[i](journal);
          if (end.Ended())
            under_way = i;
          else
            ASSERT_TRUE(done);
        }
      }
      if (under_way == std::size(changes)) break;  // past the last step
      DeliveryJournal journal(file, lines, Noon);
      journal.Load();
      // The inner parentheses keep the macro from taking the comma in the braces as the end of its
      // argument.
      EXPECT_THAT((std::vector{states[under_way], states[under_way + 1]}), Contains(State(journal)));
      ASSERT_TRUE(journal.Owe(Owed(9, "C:\\Ausgabe\\NEUN.csv")));
      DeliveryJournal reread(file, lines, Noon);
      reread.Load();
      EXPECT_EQ(State(reread), State(journal));
      EXPECT_EQ(LinesWith(lines.lines, L"nicht lesbar"), 0u);
      EXPECT_EQ(LinesWith(lines.lines, L"beiseitegelegt"), 0u);
    }
  }
}

// A hard end, or a hand that cuts the file, leaves any first part of it.
TEST_F(DeliveryJournalTest, AFileCutAnywhereReadsAsItsWholeLinesAndTakesTheNextChange) {
  std::vector<std::pair<std::size_t, std::vector<std::string>>> held;  // the file's size after each change
  {
    DeliveryJournal journal = Open();
    const std::function<bool()> changes[] = {
        [&] { return journal.Owe(Owed(1, "C:\\Ausgabe\\EINS.csv")); },
        [&] { return journal.Owe(Owed(2, "C:\\Ausgabe\\ZWEI.csv", false)); },
        [&] { return journal.MarkFailed(1, "C:\\Ausgabe\\EINS.csv", L"voll"); },
        [&] { return journal.MarkMoved(1, L"COM5"); },
        [&] { return journal.NoteScratch(2, "C:\\Ausgabe\\~ZWEI.tmp", true, "C:\\Ausgabe\\ZWEI.csv"); },
        [&] { return journal.MarkWritten(2, "C:\\Ausgabe\\ZWEI.csv"); },
    };
    for (const auto& change : changes) {
      ASSERT_TRUE(change());
      // The size includes the line break of the last line, so it marks the first cut at which this
      // change counts.
      held.emplace_back(ReadBytes(File()).size(), State(journal));
    }
  }
  const std::string whole = ReadBytes(File());
  std::vector<std::string> empty;
  {
    test::RecordingActivityLog ignored;
    // A journal without deliveries still gives the line with its pending count, so an empty vector
    // would not match it.
    empty = State(DeliveryJournal({}, ignored, Noon));
  }
  // Tries every length from an empty file to one byte short of the whole.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
    ScratchDir own;
    const stdfs::path file = own.path() / "Tandor_CSV.journal";
    WriteBytes(file, whole.substr(0, cut));
    test::RecordingActivityLog lines;
    DeliveryJournal journal(file, lines, Noon);
    journal.Load();
    const std::vector<std::string>* expected = &empty;
    // The sizes grow, so the last one that fits wins. At a cut one byte below a recorded size only
    // the line break is missing, and the state before that change is expected: a line without its
    // break does not count.
    for (const auto& [size, state] : held)
      if (size <= cut) expected = &state;
    EXPECT_EQ(State(journal), *expected);
    ASSERT_TRUE(journal.Owe(Owed(9, "C:\\Ausgabe\\NEUN.csv")));
    DeliveryJournal reread(file, lines, Noon);
    reread.Load();
    EXPECT_NE(reread.Find(9), nullptr);
    EXPECT_EQ(State(reread), State(journal));
    // Only unreadable lines are ruled out. At cut 0 the file is empty and gets set aside, so that
    // message is allowed here.
    EXPECT_EQ(LinesWith(lines.lines, L"nicht lesbar"), 0u);
  }
}

TEST_F(DeliveryJournalTest, ADamagedLineCostsOnlyItsOwnEntry) {
  // Line 1 is the header, 2 the numbers given, then one line for each.
  const std::function<bool(DeliveryJournal&)> changes[] = {
      [](DeliveryJournal& j) { return j.Owe(Owed(1, "C:\\Ausgabe\\EINS.csv")); },
      [](DeliveryJournal& j) { return j.Owe(Owed(2, "C:\\Ausgabe\\ZWEI.csv")); },
      [](DeliveryJournal& j) { return j.MarkFailed(1, "C:\\Ausgabe\\EINS.csv", L"voll"); },
      [](DeliveryJournal& j) { return j.MarkMoved(2, L"COM5"); },
      [](DeliveryJournal& j) { return j.Owe(Owed(3, "C:\\Ausgabe\\DREI.csv")); },
      [](DeliveryJournal& j) { return j.MarkWaiting(3, "C:\\Ausgabe\\DREI.csv"); },
  };
  constexpr std::size_t kFirstChangeLine = 3;
  {
    DeliveryJournal journal = Open();
    for (const auto& change : changes) ASSERT_TRUE(change(journal));
  }
  const std::string whole = ReadBytes(File());
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < whole.size();) {
    const std::size_t end = whole.find('\n', at) + 1;
    // Each piece keeps its line break, so joining the pieces again gives the same bytes.
    lines.push_back(whole.substr(at, end - at));
    at = end;
  }
  ASSERT_EQ(lines.size(), std::size(changes) + kFirstChangeLine - 1);
  // What the journal holds without one change: the others, in memory.
  const auto without = [&](std::size_t left_out) {
    test::RecordingActivityLog ignored;
    DeliveryJournal memory({}, ignored, Noon);
    // Passing the number of changes leaves none out. Results are ignored because a later change
    // may be about the delivery whose Owe() was skipped. In the file it is the same: a good line
    // about a delivery that was lost must do no more than this.
    for (std::size_t i = 0; i < std::size(changes); ++i)
      if (i != left_out) changes[i](memory);
    return State(memory);
  };
  struct Damage {
    const char* what;
    std::function<std::string(std::string)> done;
  };
  const Damage damages[] = {
      {"a byte of a field",
       [](std::string l) {
         // Flips the lowest bit of the first byte behind the first tab. The line keeps its length
         // and number of fields, so nothing but the check can tell.
         l[l.find('\t') + 1] ^= 0x01;
         return l;
       }},
      {"a digit of its check",
       [](std::string l) {
         // The last byte is the line break, so the one before it is the last digit of the check.
         char& digit = l[l.size() - 2];
         digit = digit == '0' ? '1' : '0';
         return l;
       }},
      {"cut short", [](std::string l) { return l.substr(0, l.size() / 2) + "\n"; }},
      {"other bytes", [](const std::string&) { return std::string("\x01\x02 kaputt\t\xFF\n"); }},
  };
  // Starts behind the header. Damage there concerns the whole file, which is then set aside, and
  // has a test of its own.
  for (std::size_t number = 2; number <= lines.size(); ++number) {
    for (const auto& damage : damages) {
      SCOPED_TRACE("line " + std::to_string(number) + ", " + damage.what);
      std::string text;
      for (std::size_t i = 1; i <= lines.size(); ++i)
        text += i == number ? damage.done(lines[i - 1]) : lines[i - 1];
      WriteBytes(File(), text);
      log.lines.clear();
      DeliveryJournal journal = Open();
      EXPECT_EQ(State(journal),
                without(number < kFirstChangeLine ? std::size(changes) : number - kFirstChangeLine));
      EXPECT_EQ(LinesWith(log.lines, L"nicht lesbar"), 1u);
      // Lines are counted from 1 with the header included. Together with the count above, this
      // shows that later lines about a lost delivery are not reported as unreadable themselves.
      EXPECT_EQ(LinesWith(log.lines, L"Zeile " + std::to_wstring(number) + L" nicht lesbar"), 1u);
      EXPECT_EQ(dir.Files(), (std::set<std::string>{"Tandor_CSV.journal"})) << "nothing set aside";
      EXPECT_GE(journal.NextDelivery(), 3u);
      ASSERT_TRUE(journal.Owe(Owed(9, "C:\\Ausgabe\\NEUN.csv")));
      EXPECT_EQ(State(Open()), State(journal));
    }
  }
}

TEST_F(DeliveryJournalTest, WhatIsNoJournalOfOursIsSetAsideAndCostsNoNumber) {
  const auto line = [](JournalEvent::Type type, std::uint64_t number) {
    JournalEvent e;
    e.type = type;
    e.number = number;
    if (type == JournalEvent::Type::kDelivery) e.delivery = Owed(number, "C:\\Ausgabe\\X.csv");
    return JournalLine(e);
  };
  std::string binary(4096, '\0');
  // 7 and 251 have no common factor, so the bytes run through all values from 0 to 250, tabs and
  // line breaks among them. The reader gets broken lines and fields rather than one long line.
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7 % 251);
  struct Case {
    const char* what;
    std::string text;
    // Numbers are collected even from lines that do not pass as entries, such as the 41 in the
    // other program's text. In the older layout, naechste 61 is the number to be given next, so
    // the highest one given is 60.
    std::uint64_t highest;  // the highest number it names
  };
  const Case cases[] = {
      {"another program's text", "Kundenliste\nlieferung\t41\tcsv\tC:\\x.txt\n", 41},
      {"binary", binary, 0},
      {"empty", "", 0},
      {"an empty header", "\n" + line(JournalEvent::Type::kNumber, 12), 12},
      {"a damaged header",
       "Tandor_CSV Lieferjournal 3x\n" + line(JournalEvent::Type::kNumber, 7) +
           line(JournalEvent::Type::kDelivery, 58),
       58},
      {"an older one's damaged header",
       std::string("Tandor_CSV Lieferjurnal 2\n") + "naechste\t61\n" +
           "ausstehend\t57\tcsv\tC:\\S\\57.txt\tC:\\A\\57.csv\t\n" + "ende\t0\t1\n",
       60},
      {"version 0", "Tandor_CSV Lieferjournal 0\n" + line(JournalEvent::Type::kDelivery, 5), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir own;
    const stdfs::path file = own.path() / "Tandor_CSV.journal";
    // One set aside in the same second before: it may hold deliveries someone needs.
    const std::string earlier = kAside;
    // The plain name is taken by the earlier file, so the next free one is expected.
    const std::string aside = earlier + "-2";
    WriteBytes(own.path() / earlier, "set aside before");
    WriteBytes(file, c.text);
    test::RecordingActivityLog lines;
    DeliveryJournal journal(file, lines, Noon);
    journal.Load();
    EXPECT_TRUE(journal.Deliveries().empty());
    // Loading moves the file away but does not yet begin a new one: there are just the two files
    // set aside.
    EXPECT_EQ(own.Files(), (std::set<std::string>{earlier, aside}));
    EXPECT_EQ(ReadBytes(own.path() / earlier), "set aside before");
    EXPECT_EQ(ReadBytes(own.path() / aside), c.text);
    ASSERT_EQ(lines.lines.size(), 1u);
    EXPECT_THAT(lines.lines[0], HasSubstr(L"beiseitegelegt als " + (own.path() / aside).wstring()));

    // This call is needed for what follows, as it puts the fresh file on disk. The reread journal
    // learns only from that file which numbers were used in the one set aside.
    EXPECT_TRUE(journal.Writable()) << "a fresh one begins";
    DeliveryJournal reread(file, lines, Noon);
    reread.Load();
    EXPECT_TRUE(reread.Deliveries().empty());
    EXPECT_GT(reread.NextDelivery(), c.highest) << "at the next start too";

    // Must raise the next number where the file named low ones, such as 5 or 12, and must not
    // lower it where it named 41 or 58. The two checks below cover both directions.
    journal.KeepNumbersAbove(20);
    const std::uint64_t next = journal.NextDelivery();
    EXPECT_GT(next, c.highest);
    EXPECT_GT(next, 20u);
    ASSERT_TRUE(journal.Owe(Owed(next, "C:\\Ausgabe\\NEU.csv")));
    // Loading again on the same object replaces what it held with what the file holds now.
    reread.Load();
    EXPECT_EQ(State(reread), State(journal));
    EXPECT_EQ(own.Files(), (std::set<std::string>{"Tandor_CSV.journal", earlier, aside}));
  }
}

TEST_F(DeliveryJournalTest, ASecondSetAsideInTheSameSecondGetsANameOfItsOwn) {
  for (const std::string text : {"erste", "zweite"}) {
    WriteBytes(File(), text);
    // Opening is all that is needed: Load() sets the file aside, which frees the name for the next
    // round.
    const DeliveryJournal journal = Open();
  }
  EXPECT_EQ(dir.Files(), (std::set<std::string>{kAside, std::string(kAside) + "-2"}));
  EXPECT_EQ(ReadBytes(dir.path() / kAside), "erste");
  EXPECT_EQ(ReadBytes(dir.path() / (std::string(kAside) + "-2")), "zweite");
  EXPECT_EQ(LinesWith(log.lines, L"beiseitegelegt"), 2u);
}

// POSIX renames no folder by a link, Windows does: either way nothing is lost.
TEST_F(DeliveryJournalTest, WhatCannotBeSetAsideIsNeverWrittenOver) {
  stdfs::create_directory(File());
  WriteBytes(File() / "inhalt", "someone's file");
  DeliveryJournal journal = Open();
  // Which outcome applies is read from the disk. If the folder was renamed, the journal has to be
  // writable; if it stayed, the journal must refuse changes. In both cases the user's file must
  // keep its bytes.
  const bool set_aside = !stdfs::exists(File() / "inhalt");
  EXPECT_EQ(journal.Writable(), set_aside);
  EXPECT_EQ(journal.Owe(Owed(1, "C:\\Ausgabe\\EINS.csv")), set_aside);
  EXPECT_EQ(ReadBytes((set_aside ? dir.path() / kAside : File()) / "inhalt"), "someone's file");
  EXPECT_EQ(LinesWith(log.lines, set_aside ? L"beiseitegelegt" : L"an einen anderen Ort"), 1u);
}

TEST_F(DeliveryJournalTest, ANewerVersionsJournalIsLeftByteForByte) {
  // The two-digit case shows that the version is compared as a number: by its first character
  // alone, 12 would look older than 3. The header with CR must be recognised as well.
  for (const std::string header :
       {"Tandor_CSV Lieferjournal 4", "Tandor_CSV Lieferjournal 4\r", "Tandor_CSV Lieferjournal 12"}) {
    SCOPED_TRACE(header);
    ScratchDir own;
    const stdfs::path file = own.path() / "Tandor_CSV.journal";
    // The rest is deliberately not in a known layout and ends without a line break. The bytes must
    // stay as they are even though none of it can be understood.
    const std::string text = header + "\nwas auch immer\t1\n\x01\xFF unlesbar";
    WriteBytes(file, text);
    test::RecordingActivityLog lines;
    DeliveryJournal journal(file, lines, Noon);
    journal.Load();
    EXPECT_TRUE(journal.WrittenByNewerVersion());
    EXPECT_FALSE(journal.Writable());
    EXPECT_FALSE(journal.WriteFailure().empty());
    const std::string out = "C:\\Ausgabe\\EINS.csv";
    EXPECT_FALSE(journal.Owe(Owed(1, out)));
    EXPECT_FALSE(journal.NoteScratch(1, "C:\\Ausgabe\\~EINS.tmp", false, out));
    EXPECT_FALSE(journal.MarkWaiting(1, out));
    EXPECT_FALSE(journal.MarkFailed(1, out, L"voll"));
    EXPECT_FALSE(journal.GiveUp(1, L"vom Benutzer verworfen"));
    // Of a delivery it does not hold: nothing to write.
    journal.MarkDeleted(1);
    journal.MarkMoved(1, L"COM5");
    journal.MarkWritten(1, out);
    EXPECT_TRUE(journal.Deliveries().empty());
    EXPECT_EQ(journal.PendingCount(), 0u);
    EXPECT_FALSE(journal.Writable());
    EXPECT_EQ(ReadBytes(file), text);
    EXPECT_EQ(own.Files(), (std::set<std::string>{"Tandor_CSV.journal"}));
    // Five refused changes and two questions whether it is writable must not add to the one
    // message from loading.
    ASSERT_EQ(lines.lines.size(), 1u) << "said once";
    EXPECT_THAT(lines.lines[0], AllOf(HasSubstr(L"neueren Version"), HasSubstr(L"wieder installiert"),
                                      HasSubstr(L"an einen anderen Ort")));

    // Moved away by the user: a fresh one begins.
    stdfs::rename(file, own.path() / "neuere.journal");
    // The refusal lasts only as long as the file is there: loading again looks at the disk afresh
    // and clears it.
    journal.Load();
    EXPECT_FALSE(journal.WrittenByNewerVersion());
    EXPECT_TRUE(journal.Writable());
    EXPECT_TRUE(journal.Owe(Owed(1, out)));
    EXPECT_EQ(ReadBytes(own.path() / "neuere.journal"), text);
  }
}

TEST_F(DeliveryJournalTest, AnOlderJournalIsTakenOverAndRewrittenAtTheFirstWrite) {
  v2::JournalContent old;
  // Numbers below 10 may have been given out already, so an entry that needs a number during the
  // takeover gets 10 or more.
  old.next_sequence = 10;
  // The first entry matches the origin of pending output 3, so both become one delivery with its
  // delete still wanted. The second matches no pending output and becomes a delivery of its own.
  // With three outputs pending, that makes four.
  old.received = {{"\\Daten\\A.TXT", Digest(3), L"USB 0"}, {"\\Daten\\ALT.TXT", Digest(9), L"COM5"}};
  // The old layout has no stage, so it is derived from the reason: an empty one means owed, one
  // beginning "wartet, bis" means waiting, and another text such as "Zugriff verweigert" means
  // failed.
  old.pending = {
      {3, "C:\\Sicherung\\3.txt", OutputKind::kCsv, "C:\\Ausgabe\\A.csv", L""},
      {5, "C:\\Sicherung\\5.txt", OutputKind::kCopy, "C:\\Ausgabe\\B.TXT",
       L"wartet, bis C:\\Ausgabe\\B.TXT abgeholt ist"},
      {7, "C:\\Sicherung\\7.txt", OutputKind::kCsv, "C:\\Ausgabe\\C.csv", L"Zugriff verweigert (5) \u00FC"},
  };
  // Output 7 has no origin, so it is taken over with no terminal, no remote name, an empty digest
  // and no delete wanted.
  old.origins = {{3, {L"USB 0", "\\Daten\\A.TXT", Digest(3)}}, {5, {L"COM5", "\\Daten\\B.TXT", Digest(5)}}};
  // An append in progress is taken over as a scratch that is already whole.
  old.appending = {{7, "C:\\Ausgabe\\~C.tmp"}};
  const std::string text = v2::JournalText(old);

  // Its delete failed: still on the terminal.
  Delivery owed = Owed(3, "C:\\Ausgabe\\A.csv");
  owed.backup = "C:\\Sicherung\\3.txt";
  owed.remote = "\\Daten\\A.TXT";
  Delivery waiting = Owed(5, "C:\\Ausgabe\\B.TXT", false);
  waiting.backup = "C:\\Sicherung\\5.txt";
  waiting.kind = OutputKind::kCopy;
  waiting.terminal = L"COM5";
  waiting.remote = "\\Daten\\B.TXT";
  waiting.stage = DeliveryStage::kWaiting;
  waiting.reason = L"wartet, bis C:\\Ausgabe\\B.TXT abgeholt ist";
  // Owed without its origin; its append was about to rename.
  Delivery failed = Owed(7, "C:\\Ausgabe\\C.csv", false);
  failed.backup = "C:\\Sicherung\\7.txt";
  failed.terminal.clear();
  failed.remote.clear();
  failed.digest = {};
  failed.stage = DeliveryStage::kFailed;
  failed.reason = L"Zugriff verweigert (5) \u00FC";
  failed.scratch = "C:\\Ausgabe\\~C.tmp";
  failed.scratch_whole = true;

  struct Case {
    const char* what;
    std::function<bool(DeliveryJournal&)> first_write;
  };
  const Case cases[] = {
      {"asked whether it can be written", [](DeliveryJournal& j) { return j.Writable(); }},
      {"a change", [](DeliveryJournal& j) { return j.MarkFailed(3, "C:\\Ausgabe\\A.csv", L"voll"); }},
      {"a new delivery",
       [](DeliveryJournal& j) { return j.Owe(Owed(j.NextDelivery(), "C:\\Ausgabe\\N.csv")); }},
  };
  // Each round starts again from the old text, because the first write of the round before has
  // replaced it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(File(), text);
    log.lines.clear();
    DeliveryJournal journal = Open();
    ASSERT_EQ(journal.Deliveries().size(), 4u);
    ASSERT_NE(journal.Find(3), nullptr);
    EXPECT_EQ(Describe(*journal.Find(3)), Describe(owed));
    ASSERT_NE(journal.Find(5), nullptr);
    EXPECT_EQ(Describe(*journal.Find(5)), Describe(waiting));
    ASSERT_NE(journal.Find(7), nullptr);
    EXPECT_EQ(Describe(*journal.Find(7)), Describe(failed));
    // A delivery whose output was written, its delete failed: only its origin was kept.
    const Delivery received = std::prev(journal.Deliveries().end())->second;
    EXPECT_GE(received.number, old.next_sequence) << "a number not given before";
    EXPECT_EQ(received.remote, "\\Daten\\ALT.TXT");
    EXPECT_EQ(received.digest, Digest(9));
    EXPECT_EQ(received.terminal, L"COM5");
    EXPECT_TRUE(received.Undeleted());
    EXPECT_FALSE(received.OutputOwed());
    // What the repeat check walks: the taken-over failed deletes are there.
    EXPECT_TRUE(journal.UndeletedNumbers().contains(received.number));
    EXPECT_EQ(journal.Pending(),
              (std::vector<PendingOutput>{
                  {3, "C:\\Sicherung\\3.txt", OutputKind::kCsv, "C:\\Ausgabe\\A.csv", L""},
                  {5, "C:\\Sicherung\\5.txt", OutputKind::kCopy, "C:\\Ausgabe\\B.TXT", waiting.reason},
                  {7, "C:\\Sicherung\\7.txt", OutputKind::kCsv, "C:\\Ausgabe\\C.csv", failed.reason},
              }));
    EXPECT_EQ(journal.PendingCount(), 3u);
    EXPECT_EQ(journal.FirstWaiting(), journal.Find(5));
    EXPECT_EQ(LinesWith(log.lines, L"einer früheren Version übernommen"), 1u);
    EXPECT_EQ(ReadBytes(File()), text) << "only read before the first write";

    // Each of the three kinds of first write has to replace the old file with the whole new
    // layout. A line merely appended to the old text would leave a mixture of both.
    ASSERT_TRUE(c.first_write(journal));
    EXPECT_TRUE(ReadBytes(File()).starts_with("Tandor_CSV Lieferjournal 3\n"));
    const DeliveryJournal second = Open();
    EXPECT_EQ(State(second), State(journal));
    EXPECT_EQ(LinesWith(log.lines, L"nicht lesbar"), 0u);
    DeliveryJournal third = Open();
    EXPECT_EQ(State(third), State(journal));
    EXPECT_GT(third.NextDelivery(), received.number);
    // Still one after three starts: the second and third found the new layout and had nothing to
    // take over.
    EXPECT_EQ(LinesWith(log.lines, L"früheren Version"), 1u);
  }
}

TEST_F(DeliveryJournalTest, TheFirstVersionsJournalIsTakenOverToo) {
  // Its memory of failed deletes knew no terminal.
  WriteBytes(
      File(),
      "Tandor_CSV Lieferjournal 1\nnaechste\t4\nempfangen\t1001\t" + std::string(62, '0') +
          "ab\t\\Daten\\INVENT.TXT\nausstehend\t3\tcsv\tC:\\S\\1.txt\tC:\\A\\1.csv\tvoll\nende\t1\t1\n");
  // The digest is written as 62 zeros and "ab", which makes 64 hex digits for 32 bytes.
  DeliveryJournal journal = Open();
  ASSERT_EQ(journal.Pending().size(), 1u);
  EXPECT_EQ(journal.Pending()[0].sequence, 3u);
  EXPECT_EQ(journal.Pending()[0].reason, L"voll");
  EXPECT_EQ(journal.Find(3)->stage, DeliveryStage::kFailed);
  ASSERT_EQ(journal.Deliveries().size(), 2u);
  const Delivery received = std::prev(journal.Deliveries().end())->second;
  EXPECT_EQ(received.remote, "\\Daten\\INVENT.TXT");
  EXPECT_EQ(received.digest.size, 1001u);
  EXPECT_TRUE(received.terminal.empty());
  EXPECT_TRUE(received.Undeleted());
  // The first version also recorded the next number, here 4, and the remembered delivery must not
  // take one below it.
  EXPECT_GE(received.number, 4u);
  EXPECT_GT(journal.NextDelivery(), received.number);
  ASSERT_TRUE(journal.Writable());
  EXPECT_EQ(State(Open()), State(journal));
}

TEST_F(DeliveryJournalTest, AnOlderJournalsUnreadableLineIsNamedInTheLog) {
  std::string text = v2::JournalText({},
                                     {{3, "C:\\S\\3.txt", OutputKind::kCsv, "C:\\A\\3.csv", L""},
                                      {5, "C:\\S\\5.txt", OutputKind::kCsv, "C:\\A\\5.csv", L""}},
                                     6);
  // The search text reaches into the path, so it finds the entry of delivery 5. The csv word alone
  // would match delivery 3 first. Both words have the same length, so the other fields stay where
  // they were.
  text.replace(text.find("\tcsv\tC:\\S\\5"), 4, "\tpdf");  // line 4
  WriteBytes(File(), text);
  const DeliveryJournal journal = Open();
  ASSERT_EQ(journal.Pending().size(), 1u);
  EXPECT_EQ(journal.Pending()[0].sequence, 3u);
  EXPECT_EQ(LinesWith(log.lines, L"Zeile 4 nicht lesbar"), 1u) << "an owed output is never dropped unsaid";
}

TEST_F(DeliveryJournalTest, AFolderThatCannotBeWrittenOwesNothingAndSaysWhyOnce) {
  WriteBytes(dir.path() / "Ordner", "a file where the folder should be");
  const stdfs::path file = dir.path() / "Ordner" / "Tandor_CSV" / "Tandor_CSV.journal";
  DeliveryJournal journal = Open(file);
  EXPECT_FALSE(journal.Writable());
  EXPECT_FALSE(journal.WriteFailure().empty());
  EXPECT_FALSE(journal.Owe(Owed(1, "C:\\Ausgabe\\EINS.csv")));
  EXPECT_FALSE(journal.Owe(Owed(2, "C:\\Ausgabe\\ZWEI.csv")));
  EXPECT_FALSE(journal.Writable());
  // A delivery enters memory only when its line is on the disk. Otherwise the program would go on
  // with one that the next start knows nothing about.
  EXPECT_TRUE(journal.Deliveries().empty());
  EXPECT_EQ(journal.PendingCount(), 0u);
  EXPECT_FALSE(journal.IsPending(1));
  EXPECT_EQ(LinesWith(log.lines, L"konnte nicht geschrieben werden"), 1u);
  EXPECT_EQ(LinesWith(log.lines, journal.WriteFailure()), 1u) << "the log says why";

  // The folder is there again; the missing ones below it are made.
  stdfs::remove(dir.path() / "Ordner");
  // Only the outer folder comes back. The journal has to make Tandor_CSV below it, and the
  // question in the next line is enough to make it try again.
  stdfs::create_directory(dir.path() / "Ordner");
  EXPECT_TRUE(journal.Writable());
  EXPECT_TRUE(journal.WriteFailure().empty());
  EXPECT_EQ(LinesWith(log.lines, L"wieder beschreibbar"), 1u);
  ASSERT_TRUE(journal.Owe(Owed(1, "C:\\Ausgabe\\EINS.csv")));
  EXPECT_EQ(State(Open(file)), State(journal));
}

TEST_F(DeliveryJournalTest, AFailedWriteLeavesEveryDeliveryAsItWasAndTheFileWholeOnceItWorks) {
  const stdfs::path folder = dir.path() / "Tandor_CSV";
  const stdfs::path file = folder / "Tandor_CSV.journal";
  // Stands outside the loop so that the end begun by one function lasts until the other resets it.
  // A HardEnd cannot be copied, so emplace() builds it in place.
  std::optional<HardEnd> hard_end;
  struct Fault {
    const char* what;
    std::function<void()> begin;
    std::function<void()> end;
  };
  const Fault faults[] = {
      {"its folder became a file",
       [&] {
         stdfs::rename(folder, dir.path() / "weg");
         WriteBytes(folder, "a file");
       },
       [&] {
         stdfs::remove(folder);
         stdfs::rename(dir.path() / "weg", folder);
       }},
      {"the write never happens", [&] { hard_end.emplace(fs::StepKind::kWrite, fs::StepVerdict::kEnd); },
       [&] { hard_end.reset(); }},
      {"the write is torn", [&] { hard_end.emplace(fs::StepKind::kWrite, fs::StepVerdict::kTear); },
       [&] { hard_end.reset(); }},
      {"the flush never happens", [&] { hard_end.emplace(fs::StepKind::kFlush, fs::StepVerdict::kEnd); },
       [&] { hard_end.reset(); }},
  };
  const std::string one = "C:\\Ausgabe\\EINS.csv";
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.what);
    // Gives each fault a new folder, so nothing left by the one before can help or disturb.
    stdfs::remove_all(folder);
    test::RecordingActivityLog lines;
    DeliveryJournal journal(file, lines, Noon);
    journal.Load();
    ASSERT_TRUE(journal.Owe(Owed(1, one)));
    ASSERT_TRUE(journal.Owe(Owed(2, "C:\\Ausgabe\\ZWEI.csv")));
    // Keeps delivery 2 held as written but not deleted. MarkDeleted(2) below then has something to
    // write, and so something that can fail.
    ASSERT_TRUE(journal.MarkWritten(2, "C:\\Ausgabe\\ZWEI.csv"));
    const auto before = State(journal);

    fault.begin();
    // All eight run on one journal. That works because each has to leave it exactly as it was, so
    // the next starts from the same state.
    const std::pair<const char*, std::function<bool()>> changes[] = {
        {"owed", [&] { return journal.Owe(Owed(3, "C:\\Ausgabe\\DREI.csv")); }},
        {"deleted", [&] { return journal.MarkDeleted(2); }},
        {"moved", [&] { return journal.MarkMoved(1, L"COM5"); }},
        {"a scratch", [&] { return journal.NoteScratch(1, "C:\\Ausgabe\\~EINS.tmp", false, one); }},
        {"written", [&] { return journal.MarkWritten(1, one); }},
        {"waiting", [&] { return journal.MarkWaiting(1, one); }},
        {"failed", [&] { return journal.MarkFailed(1, one, L"voll"); }},
        {"given up", [&] { return journal.GiveUp(1, L"vom Benutzer verworfen"); }},
    };
    for (const auto& [what, change] : changes) {
      SCOPED_TRACE(what);
      EXPECT_FALSE(change());
      EXPECT_EQ(State(journal), before);
    }
    EXPECT_FALSE(journal.Writable());
    EXPECT_FALSE(journal.WriteFailure().empty());
    std::vector<std::wstring> said;
    for (const auto& line : lines.lines)
      if (line.find(L"konnte nicht geschrieben werden") != line.npos) said.push_back(line);
    EXPECT_THAT(said, Not(IsEmpty()));
    // The reason may change from one attempt to the next, so several lines are allowed but no two
    // alike.
    EXPECT_EQ(std::set<std::wstring>(said.begin(), said.end()).size(), said.size())
        << "each reason said once";

    fault.end();
    // Has to bring the file back into order, not merely try the disk. After a torn write there is
    // half a line at the end, and after a missing flush there may be a whole line for a change
    // that was reported as failed.
    EXPECT_TRUE(journal.Writable());
    EXPECT_TRUE(journal.WriteFailure().empty());
    EXPECT_EQ(LinesWith(lines.lines, L"wieder beschreibbar"), 1u);
    lines.lines.clear();
    DeliveryJournal reread(file, lines, Noon);
    reread.Load();
    // A change that returned false must not appear after a restart, even if its bytes had reached
    // the file before the fault.
    EXPECT_EQ(State(reread), before) << "whole, without what failed";
    EXPECT_EQ(LinesWith(lines.lines, L"nicht lesbar"), 0u);
    ASSERT_TRUE(journal.MarkFailed(1, one, L"voll"));
    reread.Load();
    EXPECT_EQ(State(reread), State(journal));
  }
}

TEST_F(DeliveryJournalTest, WithoutAFileItIsMemoryOrNothing) {
  struct Case {
    DeliveryJournal::WithoutFile mode;
    // One flag gives the expected answer for all questions below, as the two modes differ in
    // whether changes are accepted at all.
    bool writable;
  };
  for (const Case c : {Case{DeliveryJournal::WithoutFile::kMemoryOnly, true},
                       Case{DeliveryJournal::WithoutFile::kUnwritable, false}}) {
    SCOPED_TRACE(c.writable ? "memory only" : "unwritable");
    DeliveryJournal journal({}, log, Noon, c.mode);
    journal.Load();
    EXPECT_EQ(journal.Writable(), c.writable);
    EXPECT_EQ(journal.WriteFailure().empty(), c.writable);
    EXPECT_EQ(journal.Owe(Owed(1, "C:\\Ausgabe\\EINS.csv")), c.writable);
    EXPECT_EQ(journal.IsPending(1), c.writable);
    EXPECT_EQ(journal.Deliveries().size(), c.writable ? 1u : 0u);
  }
  // Neither mode may put a file of its own into the folder.
  EXPECT_TRUE(dir.Files().empty());
}

TEST_F(DeliveryJournalTest, ALineTooLongForTheReaderIsNeverWritten) {
  DeliveryJournal journal = Open();
  ASSERT_TRUE(journal.Owe(Owed(1, "C:\\Ausgabe\\EINS.csv")));
  // The path alone is three bytes over the limit, so the line is too long whatever its other
  // fields take.
  const std::string overlong = "C:\\" + std::string(kMaxJournalLineBytes, 'x');
  Delivery too_long = Owed(2, "C:\\Ausgabe\\ZWEI.csv");
  too_long.backup = overlong;
  const std::pair<const char*, std::function<bool()>> changes[] = {
      {"owed", [&] { return journal.Owe(too_long); }},
      {"a scratch", [&] { return journal.NoteScratch(1, overlong, false, "C:\\Ausgabe\\EINS.csv"); }},
      {"failed", [&] { return journal.MarkFailed(1, overlong, L"voll"); }},
  };
  const auto before = State(journal);
  const std::string text = ReadBytes(File());
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    log.lines.clear();
    EXPECT_FALSE(change());
    EXPECT_EQ(State(journal), before);
    EXPECT_EQ(ReadBytes(File()), text);
    EXPECT_EQ(LinesWith(log.lines, L"zu lang"), 1u);
  }
  // Refusing such a line must not count as a disk failure, or one odd name would stop all other
  // deliveries from being recorded.
  EXPECT_TRUE(journal.Writable()) << "the disk is fine";
}

// What the memory holds is what the next start reads, also where the file
// keeps only a first part of a long text.
TEST_F(DeliveryJournalTest, ALongReasonReadsBackAsTheRunningJournalHoldsIt) {
  // Ends at 39 repeats with 819 characters. The umlaut takes two bytes in UTF-8, which makes 858
  // bytes, so a limit counted in bytes differs from one counted in characters.
  std::wstring reason;
  while (reason.size() < 800) reason += L"Zugriff verweigert \u00FC ";
  DeliveryJournal journal = Open();
  ASSERT_TRUE(journal.Owe(Owed(1, "C:\\Ausgabe\\EINS.csv")));
  ASSERT_TRUE(journal.Owe(Owed(2, "C:\\Ausgabe\\ZWEI.csv")));
  ASSERT_TRUE(journal.MarkFailed(1, "C:\\Ausgabe\\EINS.csv", reason));
  ASSERT_TRUE(journal.GiveUp(2, reason));  // kept: still on its terminal
  EXPECT_EQ(State(Open()), State(journal));
}

// "Erneut ausgeben" of a backup whose output is still owed tries that one
// again, never a second output of the same data: the journal knows it by its
// backup, across a start, and forgets it once it is written or given up.
TEST_F(DeliveryJournalTest, TheOwedOutputOfABackupIsFoundByItsBackup) {
  DeliveryJournal journal = Open();
  const Delivery one = Owed(1, "C:\\Ausgabe\\A.csv");
  const Delivery two = Owed(2, "C:\\Ausgabe\\B.csv");
  ASSERT_TRUE(journal.Owe(one));
  ASSERT_TRUE(journal.Owe(two));
  ASSERT_TRUE(journal.MarkFailed(2, two.output, L"voll"));
  // The result is the delivery's number, and 0 means that nothing is owed from this backup.
  EXPECT_EQ(journal.OwedFrom(one.backup), 1u);
  EXPECT_EQ(journal.OwedFrom(two.backup), 2u);
  EXPECT_EQ(journal.OwedFrom("C:\\Sicherung\\fremd.txt"), 0u);
  EXPECT_EQ(Open().OwedFrom(two.backup), 2u) << "across a start";
  ASSERT_TRUE(journal.MarkWritten(1, one.output));
  ASSERT_TRUE(journal.GiveUp(2, L"vom Benutzer verworfen"));
  EXPECT_EQ(journal.OwedFrom(one.backup), 0u) << "written: owed no more, though still on its terminal";
  EXPECT_EQ(journal.OwedFrom(two.backup), 0u);
  EXPECT_EQ(Open().OwedFrom(one.backup), 0u);
}

TEST_F(DeliveryJournalTest, ANewerOutputWaitsBehindAnOlderOneOfTheSameName) {
  DeliveryJournal journal = Open();
  ASSERT_TRUE(journal.Owe(Owed(1, "C:\\Ausgabe\\INV.csv")));
  ASSERT_TRUE(journal.Owe(Owed(2, "C:\\Ausgabe\\ANDERS.csv")));
  // The same name as delivery 1 in other letter case. Windows treats both as one file, so this
  // output has to queue with those of that name.
  ASSERT_TRUE(journal.Owe(Owed(3, "c:\\ausgabe\\inv.CSV")));
  ASSERT_TRUE(journal.Owe(Owed(4, "C:\\Ausgabe\\INV.csv")));
  EXPECT_EQ(journal.FirstWaiting(), nullptr);
  EXPECT_FALSE(journal.WaitsBefore(4, "C:\\Ausgabe\\INV.csv")) << "owed, not waiting";

  ASSERT_TRUE(journal.MarkWaiting(2, "C:\\Ausgabe\\ANDERS.csv"));
  ASSERT_TRUE(journal.MarkWaiting(3, "c:\\ausgabe\\inv.CSV"));
  EXPECT_EQ(journal.FirstWaiting(), journal.Find(2));
  // Delivery 3 waits for the same name and is older than 4. Delivery 2 waits too, but for another
  // name, and does not hold up number 4.
  EXPECT_TRUE(journal.WaitsBefore(4, "C:\\Ausgabe\\INV.csv"));
  EXPECT_FALSE(journal.WaitsBefore(3, "C:\\Ausgabe\\INV.csv")) << "not behind itself";
  EXPECT_FALSE(journal.WaitsBefore(1, "C:\\Ausgabe\\INV.csv")) << "an older one waits behind none";
  EXPECT_EQ(journal.PendingCount(), 4u);

  ASSERT_TRUE(journal.MarkWritten(1, "C:\\Ausgabe\\INV.csv"));
  EXPECT_FALSE(journal.IsPending(1));
  EXPECT_NE(journal.Find(1), nullptr) << "still on its terminal";
  EXPECT_EQ(journal.PendingCount(), 3u);
  const DeliveryJournal reread = Open();
  EXPECT_EQ(reread.FirstWaiting(), reread.Find(2));
  EXPECT_TRUE(reread.WaitsBefore(4, "C:\\Ausgabe\\INV.csv"));
  EXPECT_EQ(reread.PendingCount(), 3u);

  // A failed output stays pending but no longer holds back newer ones of its name. Once number 2
  // is given up as well, nobody waits, and 3 and 4 are the two still pending.
  ASSERT_TRUE(journal.MarkFailed(3, "c:\\ausgabe\\inv.CSV", L"voll"));
  EXPECT_FALSE(journal.WaitsBefore(4, "C:\\Ausgabe\\INV.csv")) << "failed is not waiting";
  EXPECT_TRUE(journal.IsPending(3));
  ASSERT_TRUE(journal.GiveUp(2, L"vom Benutzer verworfen"));
  EXPECT_EQ(journal.FirstWaiting(), nullptr);
  EXPECT_FALSE(journal.IsPending(2));
  EXPECT_EQ(journal.PendingCount(), 2u);
  EXPECT_FALSE(journal.IsPending(99));
  EXPECT_EQ(journal.PendingCount(), journal.Pending().size());
}

TEST_F(DeliveryJournalTest, WaitingNamesCompareWithoutAsciiCase) {
  struct Case {
    const char* waiting;
    const char* asked;
    bool waits;
  };
  // The umlaut bytes C4 and E4 differ by 0x20, just as A and a do. Flipping that bit without
  // looking at the range would make them equal, so the third case keeps the folding to ASCII
  // letters.
  const Case cases[] = {
      {"C:\\Ausgabe\\INV.csv", "C:\\Ausgabe\\INV.csv", true},
      {"C:\\Ausgabe\\INV.csv", "c:\\AUSGABE\\inv.CSV", true},
      {"C:\\Ausgabe\\\xC4RGER.csv", "C:\\Ausgabe\\\xE4RGER.csv", false},
      {"C:\\Ausgabe\\INV.csv", "C:\\Ausgabe\\INV.csv2", false},
      {"C:\\Ausgabe\\INV.csv", "C:\\Ausgabe\\ANDERS.csv", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.waiting) + " / " + c.asked);
    ScratchDir own;
    test::RecordingActivityLog lines;
    DeliveryJournal journal(own.path() / "j", lines, Noon);
    ASSERT_TRUE(journal.Owe(Owed(1, c.waiting)));
    ASSERT_TRUE(journal.MarkWaiting(1, c.waiting));
    // Delivery 2 was never owed here: the question needs only a number and a name.
    EXPECT_EQ(journal.WaitsBefore(2, c.asked), c.waits);
  }
}

JournalEvent Event(JournalEvent::Type type, std::uint64_t number) {
  JournalEvent e;
  e.type = type;
  e.number = number;
  return e;
}

// Prints all fields whatever the type. A field that does not belong to the event's type must
// therefore come back with its default value, and a field added to JournalEvent has to be added
// here.
std::string Describe(const JournalEvent& e) {
  return "type " + std::to_string(static_cast<int>(e.type)) + " number " + std::to_string(e.number) +
         " delivery " + Describe(e.delivery) + " stage " + StageWord(e.stage) + " output=" + e.output +
         " text=" + ToUtf8(e.text) + " path=" + e.path + (e.whole ? " whole" : "");
}

struct LineCase {
  std::string what;
  JournalEvent event;
  // The default lets a case be listed without bytes to look for; it then takes part in the round
  // trip only.
  std::vector<std::string> holds = {};  // bytes the line must hold
};

std::vector<LineCase> LineCases() {
  Delivery odd;
  odd.number = 42;
  // Holds the bytes that would break the layout if written plainly: a tab separates fields, CR and
  // LF end a line and a percent sign begins an escape.
  odd.backup = "C:\\Sicherung\\a%b\tc\r\n\x7F\xC4.txt";
  odd.kind = OutputKind::kCopy;
  // %41 looks like an escape for the letter A. Each percent sign must be written as %25, giving
  // %2541%25, or the name would come back changed.
  odd.output = "C:\\Ausgabe\\%41%.csv";
  odd.terminal = L"USB 0 (Lager \u00C4\u00DF\u20AC \U0001F4E6)\t";
  odd.remote = "\\Daten\\IN\tV%20\xC4 T.TXT";
  odd.digest = Digest(7);
  odd.skip = 12;
  odd.follows = 41;
  odd.delete_wanted = true;
  odd.deleted = true;
  odd.stage = DeliveryStage::kGivenUp;
  odd.reason = L"Zugriff verweigert (5)\r\n100%\t\u00FC";
  odd.scratch = "C:\\Ausgabe\\~a%b\n.tmp";
  odd.scratch_whole = true;
  Delivery plain;
  plain.number = 1;
  plain.backup = "C:\\S\\1.txt";

  std::vector<LineCase> cases;
  cases.push_back({"the numbers given", Event(JournalEvent::Type::kNumber, 7), {"nummer"}});
  // The highest 64-bit value has to pass through the text without overflow in the reader.
  cases.push_back({"the highest number there is",
                   Event(JournalEvent::Type::kNumber, std::numeric_limits<std::uint64_t>::max()),
                   {"18446744073709551615"}});
  JournalEvent delivery = Event(JournalEvent::Type::kDelivery, odd.number);
  delivery.delivery = odd;
  // Wide text as UTF-8, ANSI bytes as they are.
  cases.push_back({"a delivery of odd bytes",
                   delivery,
                   {"Lager \xC3\x84\xC3\x9F\xE2\x82\xAC \xF0\x9F\x93\xA6", "IN%09V%2520\xC4 T.TXT"}});
  delivery = Event(JournalEvent::Type::kDelivery, plain.number);
  // Only number and backup are set, so most fields are empty. They must still be counted as fields
  // when the line is split.
  delivery.delivery = plain;
  cases.push_back({"a delivery of no more than its backup", delivery});
  // Taken over from an older journal: written, its delete failed, only its origin known.
  JournalEvent received = Event(JournalEvent::Type::kDelivery, 10);
  received.delivery.number = 10;
  received.delivery.remote = "\\Daten\\ALT.TXT";
  received.delivery.digest = Digest(9);
  received.delivery.delete_wanted = true;
  received.delivery.stage = DeliveryStage::kWritten;
  cases.push_back({"a delivery without a backup", received});
  // Lists the stages by hand, so a new one has to be added here to be covered, both as an event of
  // its own and as part of a delivery.
  for (const auto stage : {DeliveryStage::kOwed, DeliveryStage::kWaiting, DeliveryStage::kFailed,
                           DeliveryStage::kWritten, DeliveryStage::kGivenUp}) {
    JournalEvent e = Event(JournalEvent::Type::kStage, 3);
    e.stage = stage;
    e.output = "C:\\Ausgabe\\IN\tV%\xC4.csv";
    e.text = L"Der Datentr\u00E4ger ist voll (112)\r\n%";
    cases.push_back({std::string("a stage: ") + StageWord(stage), e, {"Datentr\xC3\xA4ger"}});
    // Reuses the plain delivery from above, so nothing but the stage differs between these cases.
    delivery.delivery.stage = stage;
    cases.push_back({std::string("a delivery ") + StageWord(stage), delivery});
  }
  cases.push_back({"deleted", Event(JournalEvent::Type::kDeleted, 5)});
  JournalEvent moved = Event(JournalEvent::Type::kMoved, 6);
  moved.text = L"COM5 (\u00DCbergabe)\r\n";
  // The literal is split behind \x9C because b and e are hex digits and would otherwise be read as
  // part of the escape.
  cases.push_back({"moved",
                   moved,
                   {"COM5 (\xC3\x9C"
                    "bergabe)"}});
  JournalEvent scratch = Event(JournalEvent::Type::kScratch, 8);
  scratch.path = "C:\\Ausgabe\\~IN\tV%\xC4.tmp";
  scratch.output = "C:\\Ausgabe\\IN\tV%\xC4.csv";
  cases.push_back({"a scratch before it is made", scratch});
  scratch.whole = true;
  cases.push_back({"a whole scratch", scratch});
  // An empty path means that the scratch is dropped, so it must read back as empty and not be
  // refused.
  cases.push_back({"no scratch", Event(JournalEvent::Type::kScratch, 8)});
  return cases;
}

TEST(JournalLinesTest, EveryEventReadsBackAsItWasWritten) {
  for (const auto& c : LineCases()) {
    SCOPED_TRACE(c.what);
    const std::string line = JournalLine(c.event);
    ASSERT_TRUE(line.ends_with('\n'));
    const std::string body = line.substr(0, line.size() - 1);
    EXPECT_EQ(body.find_first_of("\r\n"), std::string::npos) << "one line, whatever its fields hold";
    for (const auto& bytes : c.holds) EXPECT_THAT(body, HasSubstr(bytes));
    // The second form has a CR before the line break, as when a file was saved with Windows line
    // ends. It must give the same event.
    for (const std::string& read : {body, body + "\r"}) {
      const auto event = ParseJournalLine(read);
      ASSERT_TRUE(event.has_value());
      EXPECT_EQ(Describe(*event), Describe(c.event));
    }
  }
}

TEST(JournalLinesTest, AnyChangedOrMissingByteFailsTheCheck) {
  for (const auto& c : LineCases()) {
    SCOPED_TRACE(c.what);
    const std::string line = JournalLine(c.event);
    const std::string body = line.substr(0, line.size() - 1);
    // The check is the last field, so everything from here on is the check itself.
    const std::size_t check = body.rfind('\t') + 1;
    std::vector<std::string> read;
    // Each byte gets nine trials: each of its eight bits flipped once, then the byte left out.
    for (std::size_t i = 0; i < body.size(); ++i) {
      for (int bit = 0; bit < 8; ++bit) {
        std::string changed = body;
        changed[i] = static_cast<char>(changed[i] ^ (1 << bit));
        // The same check in capitals is the same check.
        const auto lower = [](char ch) { return std::tolower(static_cast<unsigned char>(ch)); };
        // Inside the check a letter may turn into its capital: a is 0x61 and becomes A, 0x41, when
        // bit 5 flips. That is still the same value, so it is left out. Before the check, a change
        // of case must be noticed.
        if (i >= check && lower(changed[i]) == lower(body[i])) continue;
        if (ParseJournalLine(changed))
          read.push_back("byte " + std::to_string(i) + " bit " + std::to_string(bit));
      }
      // Covers lost tabs too: a missing separator joins two fields and must not give an event that
      // looks valid.
      std::string shorter = body;
      shorter.erase(i, 1);
      if (ParseJournalLine(shorter)) read.push_back("byte " + std::to_string(i) + " missing");
    }
    // The hits are collected instead of stopping at the first, so a failure lists the bytes and
    // bits that went unnoticed.
    EXPECT_THAT(read, IsEmpty());
  }
}

}  // namespace
}  // namespace tandor
