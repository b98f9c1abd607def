/*
 * These tests pin down which backups may be deleted and when. The first gives the decision one
 * listed file at a time; the others run the retention on real files in a scratch folder, with the
 * clock, the day and the settings under the test's control, and look at what is left on disk and
 * in the log.
 */
#include "backup_retention.h"

#include <gtest/gtest.h>

#include <utime.h>

#include <string>
#include <vector>

#include "delivery_journal.h"
#include "recording_activity_log.h"
#include "scratch_dir.h"

namespace tandor {
namespace {

using test::ScratchDir;
using test::WriteBytes;

// Fixed, so that a file's age can sit exactly on the limit or one second past it.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = kSecondsPerDay;

// What is deleted decides over old data for good: each case is one file of a
// listing and whether it goes.
TEST(ExpiredBackups, OnlyOldStampBackupsThatNoPendingOutputNeeds) {
  struct Case {
    const char* what;
    fs::FileTime file;
    int days;
    std::vector<std::string> needed;
    bool deleted;
  };
  // The limit itself is kept: at 30 days a file of exactly 30 days stays and one a second older
  // goes. Where the time is 0 the file is far past any limit, so only its name, the needed list or
  // a day count of 0 or less can save it. The needed entries are full paths while the listing has
  // bare names.
  const Case cases[] = {
      {"older than the days", {"2026010101000000.txt", kNow - 31 * kDay}, 30, {}, true},
      {"ending in capitals", {"2026010101000000.TXT", kNow - 31 * kDay}, 30, {}, true},
      {"within the days", {"2026010101000000.txt", kNow - 29 * kDay}, 30, {}, false},
      {"exactly the days old", {"2026010101000000.txt", kNow - 30 * kDay}, 30, {}, false},
      {"a second past the days", {"2026010101000000.txt", kNow - 30 * kDay - 1}, 30, {}, true},
      {"written in the future", {"2026010101000000.txt", kNow + kDay}, 1, {}, false},
      {"0 days: kept forever", {"2026010101000000.txt", 0}, 0, {}, false},
      {"negative days: kept forever", {"2026010101000000.txt", 0}, -5, {}, false},
      {"a pending output's backup",
       {"2026010101000000.txt", 0},
       1,
       {"C:\\Sich\\2026010101000000.txt"},
       false},
      {"needed, spelt otherwise", {"2026010101000000.txt", 0}, 1, {"c:/sich/2026010101000000.TXT"}, false},
      {"another backup is needed", {"2026010101000000.txt", 0}, 1, {"C:\\Sich\\2026010101000001.txt"}, true},
      {"a CSV file", {"INV_2026010101000000.csv", 0}, 1, {}, false},
      {"a stamp with a prefix", {"Sicherung2026010101000000.txt", 0}, 1, {}, false},
      {"fifteen digits", {"202601010100000.txt", 0}, 1, {}, false},
      {"seventeen digits", {"20260101010000000.txt", 0}, 1, {}, false},
      {"a stamp as CSV", {"2026010101000000.csv", 0}, 1, {}, false},
      {"the log", {"Tandor_CSV.log", 0}, 1, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A listing of one file gives either that name or nothing, so a wrong answer points at its
    // case.
    const auto expired = ExpiredBackups({c.file}, kNow, c.days, c.needed);
    EXPECT_EQ(expired, c.deleted ? std::vector<std::string>{c.file.name} : std::vector<std::string>{});
  }
}

// Each Get copies the snapshot as it is then, so a holder keeps its values when the test changes
// the fields later.
class FixedSettings final : public SettingsSource {
 public:
  std::shared_ptr<const SettingsSnapshot> Get() const override {
    return std::make_shared<const SettingsSnapshot>(snapshot);
  }
  SettingsSnapshot snapshot;
};

// The time is set after the write, which would otherwise leave the present time on the file. A
// failed assertion here ends only this helper, while the test goes on.
void WriteOld(const std::string& path, std::int64_t written) {
  WriteBytes(path, "x");
  const utimbuf times{static_cast<time_t>(written), static_cast<time_t>(written)};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Once a day, in the folder "Sicherungspfad:" names, with a log line each.
TEST(BackupRetention, ClearsOnTheFirstCallOfADayKeepsWhatIsPendingAndLogsEachDeletion) {
  ScratchDir dir;
  const std::string folder = dir.path().string() + "/";
  WriteOld(folder + "2026010101000000.txt", kNow - 40 * kDay);
  WriteOld(folder + "2026010201000000.txt", kNow - 40 * kDay);  // still pending
  WriteOld(folder + "2026020101000000.txt", kNow - 5 * kDay);
  // As old as the stamp backup that goes, so only its name keeps it.
  WriteOld(folder + "INV_2026010101000000.csv", kNow - 40 * kDay);

  test::RecordingActivityLog log;
  DeliveryJournal journal({}, log, [] { return ClockReading{2027, 1, 15, 12, 0, 0}; });
  Delivery pending;
  pending.number = journal.NextDelivery();
  pending.backup = folder + "2026010201000000.txt";
  // Owed and then marked failed, the delivery stays pending, which is what protects its backup
  // although that is 40 days old.
  ASSERT_TRUE(journal.Owe(pending));
  ASSERT_TRUE(journal.MarkFailed(pending.number, "", L"voll"));
  // The journal writes to the same log; cleared, so the counts below are the retention's lines
  // alone.
  log.lines.clear();
  FixedSettings settings;
  settings.snapshot.Sicherungspfad = std::wstring(folder.begin(), folder.end());
  settings.snapshot.Sicherung_Tage = 30;
  LocalTime today{2027, 1, 15, 8, 0, 0};
  std::int64_t now = kNow;
  // Day and time are captured by reference and moved separately below, so the test can age the
  // files without starting a new day.
  BackupRetention retention(
      settings, journal, log, [&] { return today; }, [&] { return now; });

  retention.RunIfDue();
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"2026010201000000.txt", "2026020101000000.txt",
                                                "INV_2026010101000000.csv"}));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0],
            L"Alte Sicherung gelöscht: " + settings.snapshot.Sicherungspfad + L"2026010101000000.txt");

  // Later the same day nothing happens, though more became old.
  now += 30 * kDay;
  // The file that was 5 days old is now 35, past the 30, but this day's clearing is done.
  retention.RunIfDue();
  EXPECT_EQ(dir.Files().size(), 3u);
  // The next day's first call clears again.
  today.day = 16;
  retention.RunIfDue();
  // The 35-day file goes now, while the pending backup stays at 70 days.
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"2026010201000000.txt", "INV_2026010101000000.csv"}));
  EXPECT_EQ(log.lines.size(), 2u);
}

// The setting's folder as the transfer uses it: without its separator it is
// a name prefix, and then no file there is a stamp backup; nothing goes.
TEST(BackupRetention, AFolderWithoutItsSeparatorOrNoDaysDeletesNothing) {
  ScratchDir dir;
  const std::string folder = dir.path().string() + "/";
  // Past the 30 days, so with the proper folder and that setting it would go. All cases share it,
  // as none may delete it.
  WriteOld(folder + "2026010101000000.txt", kNow - 40 * kDay);
  test::RecordingActivityLog log;
  // Nothing is owed here, so no pending output can be what keeps the file.
  DeliveryJournal journal({}, log, [] { return ClockReading{}; });
  struct Case {
    const char* what;
    std::string folder;
    int days;
  };
  const Case cases[] = {
      {"without separator", dir.path().string(), 30},
      {"no days", folder, 0},
      {"empty folder setting", "", 30},
  };
  int day = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixedSettings settings;
    settings.snapshot.Sicherungspfad = std::wstring(c.folder.begin(), c.folder.end());
    settings.snapshot.Sicherung_Tage = c.days;
    // A new retention for each case and a clock that moves on a day at each reading, so a clearing
    // already done that day cannot explain why the file stays.
    BackupRetention retention(
        settings, journal, log, [&] { return LocalTime{2027, 1, day++, 0, 0, 0}; }, [] { return kNow; });
    retention.RunIfDue();
    EXPECT_EQ(dir.Files().size(), 1u);
  }
  // Checked once after all cases, so a line from any of them fails the test.
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace tandor
