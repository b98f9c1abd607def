/*
 * Drives one transfer end to end: a scripted terminal library hands out a file, the transfer backs
 * it up, journals what it owes, deletes it on the terminal, converts or copies it, uploads the
 * lookup file and then shows its boxes. The fixture builds a folder tree, a shared call log and a
 * host for each test; library, converter and messages append to that one log, so its order proves
 * the order of the steps. State that must survive a restart lives in the journal file under the
 * test's folder, and several tests load it again to stand in for a new start. A timer tick is
 * imitated by calling RetryPendingOutputs before TransferFromDevice, since pending outputs go
 * first.
 */
#include "transfer.h"
#include "ansi.h"
#include "csv_step.h"
#include "layout_text.h"
#include "conversion_options.h"
#include "output_writer.h"
#include "scratch_names.h"
#include "log_file.h"
#include "recording_activity_log.h"
#include "fake_settings.h"
#include "scratch_dir.h"
#include "recording_messages.h"
#include "scripted_terminal.h"
#include "trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandor {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr Handle32 kHandle = 0x1234;
// The stamp made from this time is 2018012901140509: the date, the month's digits once more, then
// 14, 05 and 09. December 31st at 23:59:59 likewise gives 2018123112235959. The clock stands still
// unless a test moves it, so two transfers in a row ask for the same stamp.
const LocalTime kClock{2018, 1, 29, 14, 5, 9};

struct Entry {
  std::string name;  // raw bytes, at most 8; no terminator when 8
  std::string ext;   // raw bytes, at most 3
};

// Binary mode keeps \r\n as it is on disk. A file that cannot be opened reads as an empty string,
// so a check that a file is absent needs stdfs::exists, not a comparison with "".
std::string ReadFile(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces what stood at the path. The temporary stream is closed at the end of the statement, so
// the bytes are on disk when the next line runs. A missing folder raises no error here: nothing is
// written, and the later check of the content shows it.
void WriteFile(const stdfs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Records every call into a log shared with the host, so the order of library
// calls, conversion and messages can be asserted together. Only a transfer's
// operations are scripted.
class FakeLibrary : public test::ScriptedTerminal {
 public:
  explicit FakeLibrary(std::vector<std::string>& log) : log_(log) {
    // The scripts check what the transfer passes in as well as answering it: the handle, a count
    // of 1, the full buffer size and a zeroed buffer. Failures are reported by EXPECT, so the call
    // still answers and the test runs on.
    dir_list = [this](Handle32 handle, const char* directory, std::int32_t* count, char* buffer,
                      std::int32_t* size) {
      EXPECT_EQ(handle, kHandle);
      EXPECT_EQ(*count, 1);
      EXPECT_EQ(*size, kDirListBytes);
      // The zeroed buffer matters because names are copied below without a terminator: "INVENT"
      // fills six of its eight bytes, and the zero that ends it is the caller's own. In a buffer
      // with old bytes the name would seem longer.
      for (int i = 0; i < kDirListBytes; ++i) EXPECT_EQ(buffer[i], 0) << "byte " << i;
      log_.push_back(std::string("DirList ") + directory);
      std::size_t offset = 0;
      for (const auto& e : entries) {
        // Entries that no longer fit are left out of the buffer, yet the count answered below
        // still includes them. That lets a test answer more entries than the buffer holds, which
        // the reader of the listing must bear without running past its end.
        if (offset + sizeof(DirEntry) > kDirListBytes) break;
        std::memcpy(buffer + offset, e.name.data(), std::min<std::size_t>(e.name.size(), 8));
        std::memcpy(buffer + offset + 8, e.ext.data(), std::min<std::size_t>(e.ext.size(), 3));
        std::memset(buffer + offset + 11, 'x', sizeof(DirEntry) - 11);  // the unread rest is never zero here
        offset += sizeof(DirEntry);
      }
      *count = count_answer.value_or(static_cast<std::int32_t>(entries.size()));
      *size = 0;
      // The buffer and count are filled in even when the result says failure, so a test can tell
      // whether the transfer looks at the result before it trusts a matching entry.
      return dirlist_result;
    };
    file_download = [this](Handle32 handle, const char* remote, const char* local, std::int32_t flag) {
      EXPECT_EQ(handle, kHandle);
      EXPECT_EQ(flag, 0);
      log_.push_back(std::string("Download ") + remote + " -> " + local);
      // Three outcomes come from these two conditions. Result 0 writes the whole file, unless
      // download_writes is off, which plays a library that reports success and leaves nothing. A
      // result other than 0 leaves the first failed_download_writes bytes: 5 of the default text
      // leave "Kopf\r" as a broken file.
      if (download_result == 0 && download_writes) WriteFile(local, terminal_bytes);
      if (download_result != 0 && failed_download_writes > 0) {
        WriteFile(local, terminal_bytes.substr(0, failed_download_writes));
      }
      return download_result;
    };
    file_delete = [this](Handle32 handle, const char* remote) {
      EXPECT_EQ(handle, kHandle);
      log_.push_back(std::string("Delete ") + remote);
      // The hook runs while the transfer waits inside the delete call, before it learns the
      // result. Tests use this moment to read the journal as it stands on disk, to lower the file
      // size limit between download and copy, or to throw as if the run ended here.
      if (on_delete) on_delete();
      return delete_result;
    };
    file_upload = [this](Handle32 handle, const char* local, const char* remote, std::int32_t flag1,
                         std::int32_t flag2) {
      EXPECT_EQ(handle, kHandle);
      EXPECT_EQ(flag1, 1);
      EXPECT_EQ(flag2, 0);
      log_.push_back(std::string("Upload ") + local + " -> " + remote);
      // Read during the call, because the transfer removes the local lookup file after a
      // successful upload and nothing would be left to compare afterwards.
      uploaded_bytes = ReadFile(local);
      return upload_result;
    };
  }
  // The scripts hold this object's address, so a copy would carry functions that still read and
  // change the original.
  FakeLibrary(const FakeLibrary&) = delete;
  FakeLibrary& operator=(const FakeLibrary&) = delete;

  std::int32_t dirlist_result = 0;
  // Matches the base name and extension of the host's Source_Datei, so by default the listing
  // contains the wanted file.
  std::vector<Entry> entries{{"INVENT", "TXT"}};
  std::optional<std::int32_t> count_answer;  // instead of entries.size()
  std::int32_t download_result = 0;
  bool download_writes = true;
  std::size_t failed_download_writes = 0;  // bytes a failed download leaves behind
  std::int32_t delete_result = 0;
  std::function<void()> on_delete;  // runs when the transfer deletes on the terminal
  // 15 bytes: a heading line of 6 with its line end, then one record of 7 characters and its line
  // end. The heading does not reach the CSV; a first field of length 4 gives "0001\r\n", and a
  // field that covers the whole record meets a blank with text behind it. Several expected log
  // lines rest on these numbers.
  std::string terminal_bytes = "Kopf\r\n0001 12\r\n";
  std::int32_t upload_result = 0;
  std::string uploaded_bytes;

 private:
  std::vector<std::string>& log_;
};

// The settings the transfer reads and the ports it writes to, with the
// transfer itself over them.
class FakeHost {
 public:
  // The journal is given chosen_log_, which is declared before it and so already exists here;
  // members are built in the order of their declaration, not in the order of this list. The
  // history gets a clock of its own, fixed at the same time as kClock, so moving the host's clock
  // leaves the history's times alone.
  FakeHost(const stdfs::path& root, std::vector<std::string>& log)
      : library(log),
        history(root / "journal", [] { return ClockReading{2018, 1, 29, 14, 5, 9}; }),
        journal(root / "journal" / "Tandor_CSV.journal", chosen_log_, {}),
        log_(log) {
    messages.on_show = [&log](const std::wstring&) { log.push_back("Message"); };
    SettingsSnapshot& s = settings.value;
    s.Source_Datei = L"\\Daten\\INVENT.TXT";
    // The folder settings end in a separator because the transfer joins them directly with a file
    // name. Without it the last part of the folder would become the beginning of the name.
    s.Sicherungspfad = (root / "backup").wstring() + L"/";
    s.Ausgabepfad = (root / "out").wstring() + L"/";
    s.Lockup_Datei = (root / "lookup").wstring() + L"/";
    s.CSV_Datei = L"artikel.csv";
    s.Lockup_Geraet = L"\\Daten\\";
    s.Export_Datei = L"ARTIKEL.TXT";
    // Off by default, so a test about deleting has to switch it on. With it off, the same bytes
    // are delivered on each transfer, which would hide the recognition of repeats.
    s.Datei_loeschen = false;
    s.Format_aendern = true;
    s.Lockup = false;
    // The CSV beside its backup, named by its stamp.
    s.Dateiendung = L".csv";
  }

  FakeLibrary library;
  test::RecordingMessages messages;
  test::FakeSettings settings;
  LocalTime clock = kClock;
  bool convert_result = true;
  // One entry per call of the converter, retries of pending outputs included. Its size therefore
  // counts attempts, not deliveries.
  std::vector<std::string> converted;
  int clock_reads = 0;

  // Chosen anew at each call, so a test can put another log in place after the transfer was built.
  ActivityLog& Log() { return activity_log ? *activity_log : activity; }

  test::RecordingActivityLog activity;
  ActivityLog* activity_log = nullptr;  // instead of activity
  // The real conversion with these options, which the settings then hold.
  void UseConversion(const CsvOptions& options) {
    // The options go back into the settings because the transfer derives its own options from them
    // for each output. A test that changes a setting afterwards, such as a repaired layout, thus
    // affects the next retry too.
    SettingsSnapshot& s = settings.value;
    s.Feldlaengen = FormatLayoutText(options.layout);
    s.DateiFormat = options.naming.date_format;
    s.Dateiname = options.naming.file_name;
    s.Suffix = options.naming.suffix;
    s.Dateiendung = options.naming.extension;
    s.Trennzeichen = options.format.separator;
    s.Anfuehrzeichen = options.format.quotes;
    s.Felderbezeichner = options.format.header;
    real_conversion = true;
  }
  bool real_conversion = false;             // the real one with the options of the settings
  std::optional<std::uint64_t> free_bytes;  // on the journal's disk; none: unknown
  DeliveryHistory history;

 private:
  // The transfer keeps its log for good; this one follows activity_log.
  struct ChosenLog final : ActivityLog {
    // Keeps a reference to the host and asks it for the log at the moment of writing. The
    // transfer, the journal and the state lines hold this object for as long as they live, and
    // still follow a later change of activity_log.
    explicit ChosenLog(FakeHost& host) : host_(host) {}
    void Write(const std::wstring& line) override { host_.Log().Write(line); }
    void Delivered(const std::string& file) override { host_.Log().Delivered(file); }
    void Attention(const std::wstring& text) override { host_.Log().Attention(text); }
    FakeHost& host_;
  };
  // Stands before the journal and the state lines because both are built with it. Moved below
  // them, it would be handed over before its own construction.
  ChosenLog chosen_log_{*this};

 public:
  DeliveryJournal journal;
  StateLines states{chosen_log_, {}};

 private:
  std::vector<std::string>& log_;

 public:
  // Declared last: its ports refer to the members above, log_ among them, so they are built before
  // it and destroyed after it. The changing public and private sections exist to keep that order;
  // sorting the members by access would break it.
  Transfer transfer{
      TransferPorts{library, settings, messages, chosen_log_, journal, states,
                    [this] {
                      // Counting the reads lets a test prove that one transfer takes the time
                      // once, so its names cannot come from two different seconds. The clock
                      // itself does not move on when read.
                      ++clock_reads;
                      return clock;
                    },
                    [this](const std::string& local, const CsvOptions& options, ActivityLog& log) {
                      log_.push_back("Convert " + local);
                      converted.push_back(local);
                      if (real_conversion) return WriteCsvOutput(local, options, log);
                      CsvOutcome outcome;
                      outcome.csv = options.write_to.value_or(local + ".csv");
                      outcome.written = convert_result;
                      if (convert_result && options.write_to) WriteFile(*options.write_to, "csv\r\n");
                      if (!convert_result) outcome.reason = L"gescheitert";
                      return outcome;
                    },
                    &history, [this] { return free_bytes; }}};
  std::size_t Undeleted() const {
    // Counts deliveries the journal still holds because the terminal kept their file. This is
    // separate from pending outputs: a delivery can be written and still owe its delete, or be
    // deleted and still owe its output.
    return static_cast<std::size_t>(
        std::ranges::count_if(journal.Deliveries(), [](const auto& e) { return e.second.Undeleted(); }));
  }
};

// An empty terminal name is allowed; the log line then reads "Terminal Handle 0x1234" without a
// name between the two words.
void TransferFromDevice(Handle32 handle, FakeHost& host, std::wstring_view terminal = {}) {
  host.transfer.TransferFromDevice(handle, terminal);
}

// Takes the settings as they stand at the call, so a change made just before it counts.
void UploadLookupFile(Handle32 handle, FakeHost& host) {
  host.transfer.UploadLookupFile(handle, *host.settings.Get());
}

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  void TearDown() override { stdfs::remove_all(root_); }

  // A new folder tree, host and log, for tables whose rows must not see each other.
  void Fresh() {
    // Old folders go first, then the log is cleared and the new host is built on it. The host
    // before it ends with emplace, so a table has to take its reference to the host after calling
    // Fresh, not before the loop.
    if (!root_.empty()) stdfs::remove_all(root_);
    log_.clear();
    // The test's name is part of the folder, so tests of different names running at the same time
    // in several processes do not meet in one tree. The removal that follows clears what an
    // earlier run left if it ended before TearDown.
    root_ = stdfs::temp_directory_path() /
            ("tandor-transfer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(root_);
    for (const char* d : {"backup", "out", "lookup"}) stdfs::create_directories(root_ / d);
    host_.emplace(root_, log_);
  }

  std::string Backup(const char* stamp) const {
    return (root_ / "backup" / (std::string(stamp) + ".txt")).string();
  }
  std::string LookupFile() const { return (root_ / "lookup" / "artikel.csv").string(); }
  std::vector<std::string> BackupFiles() const {
    std::vector<std::string> names;
    // With the default settings the CSV stands in this same folder beside its backup, so names
    // ending in .csv are passed over. The sort is needed because a directory is listed in no fixed
    // order.
    for (const auto& e : stdfs::directory_iterator(root_ / "backup"))
      if (e.path().extension() != ".csv") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The order of these three matters at the end as well: the host keeps a reference to log_, and
  // as the last member it is destroyed first.
  stdfs::path root_;
  std::vector<std::string> log_;
  std::optional<FakeHost> host_;
};

// Deleting comes before converting because the backup is already on disk and the journal owes the
// output, so a failed conversion loses nothing. The lookup upload follows the output, and its
// local file goes after a successful upload. With Format_aendern on and a stamped name, nothing
// appears in the output folder.
TEST_F(TransferTest, ConvertsAfterDeletingOnTheTerminalThenUploadsTheLookupFile) {
  FakeHost& h = *host_;
  h.settings.value.Datei_loeschen = true;
  h.settings.value.Lockup = true;
  WriteFile(LookupFile(), "4711;Schraube\r\n");

  TransferFromDevice(kHandle, h);

  const std::string local = Backup("2018012901140509");
  EXPECT_THAT(log_, ElementsAre("DirList \\Daten\\", "Download \\Daten\\INVENT.TXT -> " + local,
                                "Delete \\Daten\\INVENT.TXT", "Convert " + local,
                                "Upload " + LookupFile() + " -> \\Daten\\ARTIKEL.TXT"));
  EXPECT_EQ(ReadFile(local), h.library.terminal_bytes);
  EXPECT_EQ(h.library.uploaded_bytes, "4711;Schraube\r\n");
  EXPECT_FALSE(stdfs::exists(LookupFile()));
  EXPECT_THAT(h.messages.shown, IsEmpty());
  EXPECT_EQ(h.clock_reads, 1);
  EXPECT_TRUE(stdfs::is_empty(root_ / "out"));
}

// Format_aendern off means a plain copy under the terminal's own file name, which each transfer
// replaces. The backups differ: the clock stands still, so the second transfer finds stamp 09
// taken and uses 10.
TEST_F(TransferTest, UnchangedCopyReplacesTheOutputFileWhileEveryBackupStays) {
  FakeHost& h = *host_;
  h.settings.value.Format_aendern = false;
  WriteFile(root_ / "out" / "INVENT.TXT", "older copy");

  TransferFromDevice(kHandle, h);
  h.library.terminal_bytes = "second";
  TransferFromDevice(kHandle, h);

  EXPECT_EQ(ReadFile(root_ / "out" / "INVENT.TXT"), "second");
  EXPECT_THAT(BackupFiles(), ElementsAre("2018012901140509.txt", "2018012901140510.txt"));
  EXPECT_THAT(h.converted, IsEmpty());
  for (const auto& line : log_) EXPECT_EQ(line.rfind("Delete", 0), std::string::npos) << line;
}

// One row sets the results of the library and the converter, and names the operations expected in
// order. lookup_left tells whether the lookup file is still on the PC, which is false as well in
// the row where it was missing from the start.
struct FailureCase {
  const char* what;
  std::int32_t dirlist_result;
  bool listed;
  std::int32_t download_result;
  bool convert_result;
  bool lookup_present;
  std::int32_t upload_result;
  std::vector<const char*> calls;  // operation names in order
  bool message;
  bool lookup_left;
};

// A failed listing or an absent file ends the transfer before the upload; a failed download does
// not, since the lookup file does not depend on it. A failed conversion is told in a box after the
// upload. A failed upload shows no box but leaves the lookup file in place, so a later transfer
// can send it.
TEST_F(TransferTest, FailuresStopOnlyTheStepsThatDependOnThem) {
  const FailureCase cases[] = {
      {"listing fails", 5, true, 0, true, true, 0, {"DirList"}, false, true},
      {"file absent", 0, false, 0, true, true, 0, {"DirList"}, false, true},
      {"download fails", 0, true, 3, true, true, 0, {"DirList", "Download", "Upload"}, false, false},
      {"conversion fails",
       0,
       true,
       0,
       false,
       true,
       0,
       {"DirList", "Download", "Delete", "Convert", "Upload", "Message"},
       true,
       false},
      {"lookup file missing",
       0,
       true,
       0,
       true,
       false,
       0,
       {"DirList", "Download", "Delete", "Convert"},
       false,
       false},
      {"upload fails",
       0,
       true,
       0,
       true,
       true,
       1,
       {"DirList", "Download", "Delete", "Convert", "Upload"},
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    FakeHost& h = *host_;
    h.settings.value.Datei_loeschen = true;
    h.settings.value.Lockup = true;
    h.library.dirlist_result = c.dirlist_result;
    // Each of the two entries matches one half of INVENT.TXT, the base name or the extension. A
    // comparison that checked only one half would take the file as present.
    if (!c.listed) h.library.entries = {{"INVENT", "DAT"}, {"ARTIKEL", "TXT"}};
    h.library.download_result = c.download_result;
    h.convert_result = c.convert_result;
    h.library.upload_result = c.upload_result;
    if (c.lookup_present) WriteFile(LookupFile(), "lookup");

    TransferFromDevice(kHandle, h);

    std::vector<std::string> ops;
    // Cuts each line at its first blank, so "Upload C -> D" becomes "Upload". A line without a
    // blank, such as "Message", stays whole because find then returns npos.
    for (const auto& line : log_) ops.push_back(line.substr(0, line.find(' ')));
    EXPECT_THAT(ops, ElementsAreArray(c.calls));
    if (c.message) {
      EXPECT_THAT(h.messages.shown, ElementsAre(L"Fehler bei der Erstellung der Daten-Datei!"));
    } else {
      EXPECT_THAT(h.messages.shown, IsEmpty());
    }
    EXPECT_EQ(stdfs::exists(LookupFile()), c.lookup_left);
  }
}

// The setting is checked inside UploadLookupFile too, not just by the transfer that calls it: with
// Lockup off a direct call sends nothing and keeps the local file.
TEST_F(TransferTest, LookupUploadFollowsTheLockupSetting) {
  FakeHost& h = *host_;
  WriteFile(LookupFile(), "lookup");
  h.settings.value.Lockup = false;
  TransferFromDevice(kHandle, h);
  UploadLookupFile(kHandle, h);
  for (const auto& line : log_) EXPECT_EQ(line.rfind("Upload", 0), std::string::npos) << line;
  EXPECT_TRUE(stdfs::exists(LookupFile()));

  h.settings.value.Lockup = true;
  UploadLookupFile(kHandle, h);
  EXPECT_EQ(log_.back(), "Upload " + LookupFile() + " -> \\Daten\\ARTIKEL.TXT");
  EXPECT_FALSE(stdfs::exists(LookupFile()));
}

// A backup name is taken once a file of it exists. The search moves on one second at a time, so
// the second backup carries 10 although the clock still says 09, and the converter gets that name
// as well.
TEST_F(TransferTest, TransfersInTheSameSecondKeepEveryBackup) {
  FakeHost& h = *host_;
  h.library.terminal_bytes = "first";
  TransferFromDevice(kHandle, h);
  h.library.terminal_bytes = "second";
  TransferFromDevice(kHandle, h);

  EXPECT_EQ(ReadFile(Backup("2018012901140509")), "first");
  EXPECT_EQ(ReadFile(Backup("2018012901140510")), "second");
  EXPECT_THAT(h.converted, ElementsAre(Backup("2018012901140509"), Backup("2018012901140510")));
}

// The clock reads 14:05:09 while backups for 09 and 10 exist, as after setting it back. The search
// passes both and stores the download under 11.
TEST_F(TransferTest, ClockSetBackDoesNotReplaceALaterBackup) {
  FakeHost& h = *host_;
  WriteFile(Backup("2018012901140509"), "kept");
  WriteFile(Backup("2018012901140510"), "kept too");
  h.clock = kClock;

  TransferFromDevice(kHandle, h);

  EXPECT_EQ(ReadFile(Backup("2018012901140509")), "kept");
  EXPECT_EQ(ReadFile(Backup("2018012901140510")), "kept too");
  EXPECT_EQ(ReadFile(Backup("2018012901140511")), h.library.terminal_bytes);
}

// One second after 23:59:59 on December 31st carries through minute, hour, day, month and year.
// The name must do the same, or backups made around midnight would no longer sort by time.
TEST_F(TransferTest, FreshNameRollsOverTheEndOfAYear) {
  const LocalTime last{2018, 12, 31, 23, 59, 59};
  const std::wstring folder = (root_ / "backup").wstring() + L"/";
  WriteFile(Backup("2018123112235959"), "");
  EXPECT_EQ(FreshLocalDataFileName(folder, last), Backup("2019010101000000"));
}

TEST_F(TransferTest, NoFreeBackupNameMeansNoDownloadAndNoBackupReplaced) {
  FakeHost& h = *host_;
  h.settings.value.Datei_loeschen = true;
  h.settings.value.Lockup = true;
  WriteFile(LookupFile(), "lookup");
  // Every name the search may try, an hour of seconds from the clock on.
  LocalTime t = kClock;
  // Fills the names from 14:05:09 up to 15:05:08, the 3600 seconds the search covers. The name for
  // 15:05:09 stays free, so the nullopt below also proves that the search stops after an hour.
  for (int i = 0; i < 3600; ++i, t = NextSecond(t)) {
    WriteFile(LocalDataFileName(h.settings.value.Sicherungspfad, t), "kept");
  }
  EXPECT_EQ(FreshLocalDataFileName(h.settings.value.Sicherungspfad, kClock), std::nullopt);

  std::vector<std::wstring> traces;
  // The sink is shared by the whole process and this one writes into a local vector. The earlier
  // sink is put back right after the transfer; left in place, the next trace would write into a
  // vector that no longer exists.
  const TraceSink previous = SetTraceSink([&](const std::wstring& line) { traces.push_back(line); });
  TransferFromDevice(kHandle, h);
  SetTraceSink(previous);
  EXPECT_THAT(traces, ElementsAre(L"no free backup name in " + h.settings.value.Sicherungspfad +
                                  L": nothing downloaded"));

  std::vector<std::string> ops;
  for (const auto& line : log_) ops.push_back(line.substr(0, line.find(' ')));
  EXPECT_THAT(ops, ElementsAre("DirList", "Upload"))
      << "the lookup upload runs whatever became of the download";
  EXPECT_EQ(ReadFile(Backup("2018012901140509")), "kept");
  EXPECT_EQ(BackupFiles().size(), 3600u);
  EXPECT_THAT(h.messages.shown, IsEmpty());
}

// A file at a backup name would count as received data, so what a failed download leaves is
// removed, and a reported success is believed only when the file is there. In each row nothing is
// converted, copied or deleted on the terminal, and no box appears, because a later tick can
// download again.
TEST_F(TransferTest, FailedDownloadLeavesNothingAtTheBackupName) {
  struct Case {
    const char* what;
    std::int32_t result;
    bool writes_on_success;
    std::size_t written_before_failure;
  };
  const Case cases[] = {
      {"fails after writing part of the file", 4, true, 5},
      {"fails without writing", 4, true, 0},
      {"answers success without writing", 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    FakeHost& h = *host_;
    h.settings.value.Datei_loeschen = true;
    h.library.download_result = c.result;
    h.library.download_writes = c.writes_on_success;
    h.library.failed_download_writes = c.written_before_failure;

    TransferFromDevice(kHandle, h);
    TransferFromDevice(kHandle, h);  // a later tick gathers no broken file either

    EXPECT_THAT(BackupFiles(), IsEmpty());
    EXPECT_THAT(h.converted, IsEmpty());
    EXPECT_TRUE(stdfs::is_empty(root_ / "out"));
    EXPECT_THAT(h.messages.shown, IsEmpty());
    for (const auto& line : log_) EXPECT_EQ(line.rfind("Delete", 0), std::string::npos) << line;
  }
}

// The copy fails because its folder does not exist. The backup stays whole, the lookup upload
// still runs, and the box comes last: a box waits for the user and would otherwise hold up the
// steps behind it.
TEST_F(TransferTest, FailedUnchangedCopyIsToldAndTheTransferGoesOn) {
  FakeHost& h = *host_;
  h.settings.value.Format_aendern = false;
  h.settings.value.Datei_loeschen = true;
  h.settings.value.Lockup = true;
  h.settings.value.Ausgabepfad = (root_ / "no-such-folder").wstring() + L"/";
  WriteFile(LookupFile(), "lookup");

  TransferFromDevice(kHandle, h);

  EXPECT_THAT(h.messages.shown, ElementsAre(L"Fehler beim Kopieren der Daten-Datei!"));
  EXPECT_EQ(ReadFile(Backup("2018012901140509")), h.library.terminal_bytes);
  EXPECT_EQ(log_.back(), "Message") << "the box comes after the upload";
  EXPECT_EQ(log_[log_.size() - 2], "Upload " + LookupFile() + " -> \\Daten\\ARTIKEL.TXT");
}

// A copy that fails part-way (here the process may write only a few bytes per
// file, as on a full disk) leaves no half file that would pass for the whole.
TEST_F(TransferTest, AnUnchangedCopyCutShortLeavesNoPartialFile) {
  FakeHost& h = *host_;
  h.settings.value.Format_aendern = false;
  h.settings.value.Datei_loeschen = true;
  h.library.terminal_bytes = std::string(4096, 'x');
  stdfs::create_directories(root_ / "out");
  // Writing past the file size limit raises SIGXFSZ, whose default action ends the process. With
  // the signal ignored the write fails with an error instead, much as on a full disk, and the
  // transfer can handle it.
  const auto previous_signal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // After the download, before the copy: the backup is whole, the copy cannot be.
  h.library.on_delete = [&] {
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit keeps its value, so an ordinary user's
    // process can raise the soft one again afterwards. With 100 bytes allowed, the copy of 4096
    // bytes breaks off part-way.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  };

  TransferFromDevice(kHandle, h);
  // Put back before any check: the limit and the signal setting apply to the whole process and
  // would disturb the tests that follow.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_signal);

  EXPECT_THAT(h.messages.shown, ElementsAre(L"Fehler beim Kopieren der Daten-Datei!"));
  EXPECT_FALSE(stdfs::exists(root_ / "out" / "INVENT.TXT"));
  EXPECT_EQ(ReadFile(Backup("2018012901140509")), h.library.terminal_bytes);
}

// The terminal keeps a file it was told to delete: each tick downloads it again.
TEST_F(TransferTest, FailedDeleteIsToldOnceAndTheSameBytesAreNeverDeliveredTwice) {
  FakeHost& h = *host_;
  h.settings.value.Datei_loeschen = true;
  h.library.delete_result = 1;
  // The box's message loop may run the next transfer: by then the delivery is known.
  std::size_t remembered_at_box = 0;
  h.messages.on_show = [&](const std::wstring&) { remembered_at_box = h.Undeleted(); };
  // The call log is cleared for each tick, so the check after ticks 19 and 29 sees the last tick
  // alone. The lists of conversions and messages are not cleared and count across the ticks.
  const auto tick = [&](int second) {
    h.clock.second = second;
    log_.clear();
    TransferFromDevice(kHandle, h);
  };

  tick(9);
  EXPECT_EQ(remembered_at_box, 1u);
  EXPECT_THAT(h.messages.shown, ElementsAre(L"Datei konnte auf dem Gerät nicht gelöscht werden!"));
  EXPECT_THAT(h.converted, ElementsAre(Backup("2018012901140509")));

  tick(19);
  tick(29);
  EXPECT_THAT(
      log_, ElementsAre("DirList \\Daten\\", "Download \\Daten\\INVENT.TXT -> " + Backup("2018012901140529"),
                        "Delete \\Daten\\INVENT.TXT"))
      << "the delete is tried again";
  EXPECT_EQ(h.messages.shown.size(), 1u);
  EXPECT_EQ(h.converted.size(), 1u);
  EXPECT_THAT(BackupFiles(), ElementsAre("2018012901140509.txt"));

  // New bytes under the same name are new data.
  h.library.terminal_bytes = "Kopf\r\n0002 7\r\n";
  // The new text does not begin with the bytes delivered before, so it is a new file rather than a
  // grown one. It is converted in full under stamp 39, and its failed delete is told again.
  tick(39);
  EXPECT_EQ(h.messages.shown.size(), 2u);
  EXPECT_THAT(h.converted, ElementsAre(Backup("2018012901140509"), Backup("2018012901140539")));

  // Once the retried delete works, the terminal is clean and nothing was delivered twice.
  h.library.delete_result = 0;
  tick(49);
  EXPECT_EQ(log_.back(), "Delete \\Daten\\INVENT.TXT");
  EXPECT_EQ(h.converted.size(), 2u);
  EXPECT_THAT(BackupFiles(), ElementsAre("2018012901140509.txt", "2018012901140539.txt"));
  EXPECT_EQ(h.Undeleted(), 0u) << "the first bytes went with the new ones: the terminal no longer holds them";
}

// Two terminals with the same bytes (one scan of one article): each is its own
// delivery, and what one terminal kept is forgotten once its listing lacks it.
TEST_F(TransferTest, TheSameBytesOnAnotherTerminalAreAnotherDelivery) {
  FakeHost& h = *host_;
  h.settings.value.Datei_loeschen = true;
  h.library.delete_result = 1;
  h.clock.second = 9;
  TransferFromDevice(kHandle, h, L"USB 0");
  h.library.delete_result = 0;
  h.clock.second = 19;
  TransferFromDevice(kHandle, h, L"USB 1");
  EXPECT_EQ(h.converted.size(), 2u) << "terminal 1's file delivered, not deleted unseen";
  EXPECT_EQ(h.Undeleted(), 1u);

  // Deleted by hand on terminal 0, then scanned again with the same bytes.
  h.library.entries.clear();
  h.clock.second = 29;
  TransferFromDevice(kHandle, h, L"USB 0");
  EXPECT_EQ(h.Undeleted(), 0u);
  h.library.entries = {{"INVENT", "TXT"}};
  h.clock.second = 39;
  TransferFromDevice(kHandle, h, L"USB 0");
  EXPECT_EQ(h.converted.size(), 3u) << "a new scan is delivered";
}

// Written ahead: when the terminal deletes, the journal on disk already owes
// the delivery; a journal that cannot be written stops the transfer before
// anything is deleted, says so once, and the work resumes on its own.
TEST_F(TransferTest, NothingIsDeletedBeforeTheJournalOwesTheDelivery) {
  FakeHost& h = *host_;
  h.settings.value.Datei_loeschen = true;
  std::string journal_at_delete;
  // Reads the journal from disk rather than from memory, in the middle of the delete. That is what
  // a restart would find if the run ended at this point.
  h.library.on_delete = [&] { journal_at_delete = test::ReadBytes(h.journal.File()); };
  TransferFromDevice(kHandle, h, L"USB 0");
  // The fields are separated by tabs: the record's word, the delivery number, the kind of output
  // and the backup. The terminal and its remote file follow later in the same line.
  EXPECT_NE(journal_at_delete.find("lieferung\t1\tcsv\t" + Backup("2018012901140509")), std::string::npos)
      << journal_at_delete;
  EXPECT_NE(journal_at_delete.find("\tUSB 0\t\\Daten\\INVENT.TXT\t"), std::string::npos) << journal_at_delete;
  EXPECT_TRUE(h.journal.Pending().empty()) << "written: it leaves the journal";

  // The journal's folder becomes a file: no journal can be written.
  const stdfs::path folder = h.journal.File().parent_path();
  // A plain file where the folder was makes each attempt to write the journal fail, also for a
  // user with full rights, for whom taking away write permission would change nothing.
  stdfs::remove_all(folder);
  test::WriteBytes(folder, "a file where the folder was");
  ASSERT_FALSE(h.journal.Writable());
  log_.clear();
  h.clock.second = 19;
  TransferFromDevice(kHandle, h, L"USB 0");
  TransferFromDevice(kHandle, h, L"USB 0");
  // Two transfers leave a single entry, the box of the first. The terminal is not listed at all,
  // because without a journal a downloaded file could not be recorded before its delete.
  EXPECT_THAT(log_, ElementsAre("Message")) << "the terminal is not even listed";
  ASSERT_EQ(h.messages.shown.size(), 1u) << "told once";
  EXPECT_THAT(h.messages.shown[0], ::testing::StartsWith(L"Lieferjournal kann nicht geschrieben werden: "));

  // Removes the obstacle but does not put the folder back, so the next transfer has to manage
  // without it and still reach the delete.
  stdfs::remove(folder);
  h.clock.second = 29;
  TransferFromDevice(kHandle, h, L"USB 0");
  EXPECT_THAT(log_, ::testing::Contains("Delete \\Daten\\INVENT.TXT")) << "it resumes on its own";
}

// Recognising a repeat exists to finish a delete that failed. With deleting switched off there is
// none to finish, so the same bytes are delivered a second time.
TEST_F(TransferTest, FailedDeleteWithDeleteSwitchedOffDeliversAsUsual) {
  FakeHost& h = *host_;
  h.settings.value.Datei_loeschen = true;
  h.library.delete_result = 1;
  TransferFromDevice(kHandle, h);
  h.settings.value.Datei_loeschen = false;
  TransferFromDevice(kHandle, h);
  EXPECT_EQ(h.converted.size(), 2u) << "without the delete every tick delivers, as the user chose";
  EXPECT_EQ(h.messages.shown.size(), 1u);
}

// The library answers 0 but no backup exists, so the terminal holds the only copy. Deleting on the
// strength of that answer would lose the data.
TEST_F(TransferTest, SuccessWithoutALocalFileKeepsTheFileOnTheTerminal) {
  FakeHost& h = *host_;
  h.settings.value.Datei_loeschen = true;
  h.library.download_writes = false;

  TransferFromDevice(kHandle, h);

  for (const auto& line : log_) EXPECT_EQ(line.rfind("Delete", 0), std::string::npos) << line;
  EXPECT_THAT(BackupFiles(), IsEmpty());
}

struct LogCase {
  const char* what;
  std::int32_t download_result;
  std::int32_t delete_result;
  const wchar_t* layout_length;  // of the one field "Nr"
  // A plain function pointer: the lambdas capture nothing and get the paths as arguments, since
  // the paths depend on the test's folder and are put together only when a row runs.
  std::vector<std::wstring> (*lines)(const std::wstring& local, const std::wstring& csv,
                                     const std::wstring& lookup);
  bool delivers_csv;  // else the backup copy, if anything
};

TEST_F(TransferTest, TheLogTellsWhatEachStepDid) {
  const LogCase cases[] = {
      {"good transfer", 0, 0, L"5",
       [](const std::wstring& local, const std::wstring& csv, const std::wstring& lookup) {
         return std::vector<std::wstring>{
             L"Terminal USB 0, Handle 0x1234: \\Daten\\INVENT.TXT",
             L"Heruntergeladen nach " + local + L", 15 Bytes",
             L"Auf dem Terminal gelöscht: \\Daten\\INVENT.TXT",
             L"CSV-Datei " + csv +
                 L" geschrieben: 1 Datensätze, 6 Bytes, 1 Datensatz mit anderer Länge, Zeile 2",
             L"Lookup-Datei " + lookup +
                 L" nach \\Daten\\ARTIKEL.TXT übertragen, Ergebnis 0, auf dem PC gelöscht"};
       },
       true},
      {"failed download", 7, 0, L"5",
       [](const std::wstring&, const std::wstring&, const std::wstring& lookup) {
         return std::vector<std::wstring>{
             L"Terminal USB 0, Handle 0x1234: \\Daten\\INVENT.TXT",
             L"Download von \\Daten\\INVENT.TXT fehlgeschlagen, Ergebnis 7",
             L"Lookup-Datei " + lookup +
                 L" nach \\Daten\\ARTIKEL.TXT übertragen, Ergebnis 0, auf dem PC gelöscht"};
       },
       false},
      {"failed delete", 0, 4, L"5",
       [](const std::wstring& local, const std::wstring& csv, const std::wstring& lookup) {
         return std::vector<std::wstring>{
             L"Terminal USB 0, Handle 0x1234: \\Daten\\INVENT.TXT",
             L"Heruntergeladen nach " + local + L", 15 Bytes",
             L"Löschen auf dem Terminal fehlgeschlagen: \\Daten\\INVENT.TXT, Ergebnis 4",
             L"CSV-Datei " + csv +
                 L" geschrieben: 1 Datensätze, 6 Bytes, 1 Datensatz mit anderer Länge, Zeile 2",
             L"Lookup-Datei " + lookup +
                 L" nach \\Daten\\ARTIKEL.TXT übertragen, Ergebnis 0, auf dem PC gelöscht"};
       },
       true},
      {"a value cut at its first blank", 0, 0, L"7",
       [](const std::wstring& local, const std::wstring& csv, const std::wstring& lookup) {
         return std::vector<std::wstring>{
             L"Terminal USB 0, Handle 0x1234: \\Daten\\INVENT.TXT",
             L"Heruntergeladen nach " + local + L", 15 Bytes",
             L"Auf dem Terminal gelöscht: \\Daten\\INVENT.TXT",
             L"CSV-Datei " + csv +
                 L" geschrieben: 1 Datensätze, 6 Bytes, 1 Wert nach dem ersten Leerzeichen gekürzt",
             L"Lookup-Datei " + lookup +
                 L" nach \\Daten\\ARTIKEL.TXT übertragen, Ergebnis 0, auf dem PC gelöscht"};
       },
       true},
      {"refused layout", 0, 0, L"5x",
       [](const std::wstring& local, const std::wstring& csv, const std::wstring& lookup) {
         return std::vector<std::wstring>{
             L"Terminal USB 0, Handle 0x1234: \\Daten\\INVENT.TXT",
             L"Heruntergeladen nach " + local + L", 15 Bytes",
             L"Auf dem Terminal gelöscht: \\Daten\\INVENT.TXT",
             L"CSV-Datei " + csv + L" nicht erstellt: Feldlängen ungültig",
             L"Ausgabe ausstehend (Feldlängen ungültig): CSV-Datei " + csv + L" aus " + local,
             L"Lookup-Datei " + lookup +
                 L" nach \\Daten\\ARTIKEL.TXT übertragen, Ergebnis 0, auf dem PC gelöscht"};
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    FakeHost& h = *host_;
    h.settings.value.Datei_loeschen = true;
    h.settings.value.Lockup = true;
    WriteFile(LookupFile(), "lookup");
    h.library.download_result = c.download_result;
    h.library.delete_result = c.delete_result;
    CsvOptions options;
    options.layout = {{L"Nr", c.layout_length}};
    options.naming.extension = L".csv";
    h.UseConversion(options);

    TransferFromDevice(kHandle, h, L"USB 0");

    const std::string local = Backup("2018012901140509");
    const std::string csv = (root_ / "backup" / "2018012901140509.csv").string();
    EXPECT_THAT(h.activity.lines,
                ElementsAreArray(c.lines(FromAnsi(local), FromAnsi(csv), FromAnsi(LookupFile()))));
    if (c.delivers_csv) {
      EXPECT_THAT(h.activity.delivered, ElementsAre(csv));
      EXPECT_EQ(ReadFile(csv), "0001\r\n");
    } else if (c.download_result == 0) {
      EXPECT_THAT(h.activity.delivered, ElementsAre(local));
    } else {
      EXPECT_THAT(h.activity.delivered, IsEmpty());
    }
  }
}

TEST_F(TransferTest, TheLogNamesAnAbsentFileAFailedListingAndAFailedCopy) {
  FakeHost& h = *host_;
  h.library.entries = {{"ARTIKEL", "TXT"}};
  TransferFromDevice(kHandle, h, L"COM5");
  h.library.dirlist_result = 5;
  TransferFromDevice(kHandle, h);
  EXPECT_THAT(
      h.activity.lines,
      ElementsAre(L"Terminal COM5, Handle 0x1234: \\Daten\\INVENT.TXT nicht vorhanden",
                  L"Terminal Handle 0x1234: \\Daten\\INVENT.TXT - Verzeichnis nicht gelesen, Ergebnis 5"));

  Fresh();
  FakeHost& copy = *host_;
  copy.settings.value.Format_aendern = false;
  copy.settings.value.Ausgabepfad = (root_ / "missing").wstring() + L"/";
  TransferFromDevice(kHandle, copy, L"WLAN");
  // The third line is the failed copy, behind the terminal's line and the download's. Its end is
  // the system's own error text, which differs between machines, so the test asks merely that some
  // text follows the colon.
  ASSERT_EQ(copy.activity.lines.size(), 4u);
  const std::wstring failed =
      L"Kopieren nach " + (root_ / "missing").wstring() + L"/INVENT.TXT fehlgeschlagen: ";
  EXPECT_EQ(copy.activity.lines[2].substr(0, failed.size()), failed);
  EXPECT_GT(copy.activity.lines[2].size(), failed.size()) << "the system's own words follow";
  EXPECT_THAT(copy.activity.delivered, ElementsAre(Backup("2018012901140509")));
}

// The activity log's writer over a file, as the tool has it.
class FileLog : public ActivityLog {
 public:
  explicit FileLog(const stdfs::path& folder) : file_(folder, L"Tandor_CSV", [] { return ClockReading{}; }) {}
  void Write(const std::wstring& line) override { file_.Write(line); }

 private:
  LogFile file_;
};

TEST_F(TransferTest, ALogThatCannotBeWrittenLeavesTheTransferAsItWas) {
  FakeHost& h = *host_;
  h.settings.value.Datei_loeschen = true;
  // A plain file on the way to the log's folder keeps that folder from being created, so the log
  // has nowhere to write. The transfer must take the same steps as with a working log and show no
  // box about it.
  WriteFile(root_ / "Ostwerk", "a file where the log's folder should be");
  FileLog log(root_ / "Ostwerk" / "Tandor_CSV");
  h.activity_log = &log;

  TransferFromDevice(kHandle, h, L"USB 0");

  const std::string local = Backup("2018012901140509");
  EXPECT_THAT(log_, ElementsAre("DirList \\Daten\\", "Download \\Daten\\INVENT.TXT -> " + local,
                                "Delete \\Daten\\INVENT.TXT", "Convert " + local));
  EXPECT_EQ(ReadFile(local), h.library.terminal_bytes);
  EXPECT_THAT(h.messages.shown, IsEmpty());
}

// count replaces the number the fake would answer, while the entries still fill the buffer. Left
// empty, the real number of entries is answered.
struct MatchCase {
  const char* what;
  std::wstring wanted;
  std::vector<Entry> entries;
  std::optional<std::int32_t> count;
  bool found;
};

// The wanted name is split at its dot and both halves must match in full: "INVENTORY" does not
// match the eight letters "INVENTOR", and "INVENT" without a dot matches nothing, while "INVENT."
// matches an empty extension. Case is folded for ASCII letters alone, so "rz" equals "RZ" but the
// byte E4 does not equal C4.
TEST_F(TransferTest, EntriesMatchByAsciiCaseBlindEightDotThreeNames) {
  // Fills the buffer to its last entry. Together with an answered count of 40 this shows that the
  // last entry is still compared, and that the count does not by itself prove how many entries
  // there are.
  std::vector<Entry> full(kDirListMaxEntries, Entry{"OTHER", "DAT"});
  std::vector<Entry> last_matches = full;
  last_matches.back() = {"INVENT", "TXT"};

  const MatchCase cases[] = {
      {"lower-case wanted name", L"invent.txt", {{"INVENT", "TXT"}}, {}, true},
      {"lower-case entry", L"INVENT.TXT", {{"invent", "txt"}}, {}, true},
      {"second entry", L"INVENT.TXT", {{"ARTIKEL", "TXT"}, {"INVENT", "TXT"}}, {}, true},
      {"base name fills its field", L"ABCDEFGH.TXT", {{"ABCDEFGH", "TXT"}}, {}, true},
      {"base name longer than eight", L"INVENTORY.TXT", {{"INVENTOR", "TXT"}}, {}, false},
      {"extension longer than three", L"INVENT.TEXT", {{"INVENT", "TEX"}}, {}, false},
      {"wanted name without extension", L"INVENT", {{"INVENT", ""}}, {}, false},
      {"entry without extension", L"INVENT.", {{"INVENT", ""}}, {}, true},
      {"blank-padded base name", L"INVENT.TXT", {{"INVENT  ", "TXT"}}, {}, false},
      {"umlaut same case", L"m\u00e4rz.txt", {{"M\xe4RZ", "TXT"}}, {}, true},
      {"umlaut other case", L"m\u00e4rz.txt", {{"M\xc4RZ", "TXT"}}, {}, false},
      {"count 0", L"INVENT.TXT", {{"INVENT", "TXT"}}, 0, false},
      {"negative count", L"INVENT.TXT", {{"INVENT", "TXT"}}, -1, false},
      {"count beyond the entries given", L"INVENT.TXT", {{"ARTIKEL", "TXT"}}, 3, false},
      {"count 40, no match in the buffer", L"INVENT.TXT", full, 40, false},
      {"count 40, match in the last entry", L"INVENT.TXT", last_matches, 40, true},
      {"count 1 hides the second entry", L"INVENT.TXT", {{"ARTIKEL", "TXT"}, {"INVENT", "TXT"}}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLibrary library(log_);
    library.entries = c.entries;
    library.count_answer = c.count;
    EXPECT_EQ(DeviceFileExists(c.wanted, kHandle, library, "\\Daten\\"), c.found);
    EXPECT_EQ(log_.back(), "DirList \\Daten\\");
  }
}

// The fake puts a matching INVENT.TXT into the buffer and answers 1. What a failed listing holds
// counts for nothing, even when the name is there.
TEST_F(TransferTest, FailedListingAnswersNoWhateverItHolds) {
  FakeLibrary library(log_);
  library.dirlist_result = 1;
  EXPECT_FALSE(DeviceFileExists(L"INVENT.TXT", kHandle, library, "\\Daten\\"));
}

// --- outputs pending until written -------------------------------------------

// The real conversion into one fixed name ("Dateiname:"), here an absolute
// path, or a layout of the one field "Nr" of the given length.
CsvOptions FixedNameCsv(const stdfs::path& csv, const wchar_t* length = L"4") {
  CsvOptions options;
  options.layout = {{L"Nr", length}};
  // Format 1 takes file_name as it stands; with 0 the CSV is named after its backup's stamp. A
  // fixed name is what lets a test block one output with a folder and lets several deliveries
  // compete for one file.
  options.naming.date_format = 1;
  options.naming.file_name = FromAnsi(csv.string());
  return options;
}

std::vector<std::wstring> LinesStartingWith(const std::vector<std::wstring>& lines,
                                            std::wstring_view prefix) {
  std::vector<std::wstring> found;
  for (const auto& line : lines)
    if (line.starts_with(prefix)) found.push_back(line);
  return found;
}

// break_it runs before the transfer and fix_it before the last retry, both on the host made for
// that row. boxes lists what the first failure shows; the retries must add none.
struct PendingCase {
  const char* what;
  std::function<void(FakeHost&, const stdfs::path& root)> break_it;
  std::function<void(FakeHost&, const stdfs::path& root)> fix_it;
  std::vector<std::wstring> boxes;
  stdfs::path (*output)(const stdfs::path& root);
};

// A failed output becomes an entry in the journal, and each retry derives its options from the
// settings of that moment. So a repaired layout helps a file that was received under the broken
// one, without the terminal being asked again.
TEST_F(TransferTest, APendingOutputIsRetriedEachTickWithoutABoxAndWrittenOnceTheCauseIsGone) {
  const auto fixed_csv = [](const stdfs::path& root) { return root / "out" / "bestand.csv"; };
  const PendingCase cases[] = {
      {"a folder at the fixed CSV name",
       [&](FakeHost& h, const stdfs::path& root) {
         h.UseConversion(FixedNameCsv(fixed_csv(root)));
         // A folder at the CSV's name blocks it reliably: a file cannot take the place of a
         // folder. Removing the folder is enough to lift the block.
         stdfs::create_directories(fixed_csv(root));
       },
       [&](FakeHost&, const stdfs::path& root) { stdfs::remove(fixed_csv(root)); },
       {L"Fehler bei der Erstellung der Daten-Datei!"},
       fixed_csv},
      {"a refused layout",
       [&](FakeHost& h, const stdfs::path& root) { h.UseConversion(FixedNameCsv(fixed_csv(root), L"4x")); },
       [&](FakeHost& h, const stdfs::path& root) { h.UseConversion(FixedNameCsv(fixed_csv(root))); },
       {L"Falsche Feldlänge- nur numerische Werte. Oder nicht definiert.",
        L"Fehler bei der Erstellung der Daten-Datei!"},
       fixed_csv},
      {"a missing output folder for the unchanged copy",
       [](FakeHost& h, const stdfs::path& root) {
         h.settings.value.Format_aendern = false;
         h.settings.value.Ausgabepfad = (root / "later").wstring() + L"/";
       },
       [](FakeHost&, const stdfs::path& root) { stdfs::create_directories(root / "later"); },
       {L"Fehler beim Kopieren der Daten-Datei!"},
       [](const stdfs::path& root) { return root / "later" / "INVENT.TXT"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    FakeHost& h = *host_;
    h.settings.value.Datei_loeschen = true;
    c.break_it(h, root_);

    TransferFromDevice(kHandle, h);
    EXPECT_THAT(h.messages.shown, ElementsAreArray(c.boxes)) << "the first failure shows its box once";
    ASSERT_EQ(h.journal.Pending().size(), 1u);
    EXPECT_EQ(h.journal.Pending()[0].backup, Backup("2018012901140509"));

    // The number of lines before the retries is the measure: the same reason twice more must leave
    // it unchanged, or a fault lasting overnight would fill the log tick by tick.
    const std::size_t lines = h.activity.lines.size();
    h.transfer.RetryPendingOutputs();
    h.transfer.RetryPendingOutputs();
    EXPECT_EQ(h.messages.shown.size(), c.boxes.size()) << "a retry shows no box";
    EXPECT_EQ(h.activity.lines.size(), lines) << "the same failure again writes nothing";
    EXPECT_EQ(h.journal.Pending().size(), 1u);

    c.fix_it(h, root_);
    h.transfer.RetryPendingOutputs();
    EXPECT_THAT(h.journal.Pending(), IsEmpty());
    EXPECT_EQ(ReadFile(c.output(root_)),
              h.settings.value.Format_aendern ? "0001\r\n" : h.library.terminal_bytes);
    EXPECT_THAT(LinesStartingWith(h.activity.lines, L"Ausstehende Ausgabe nachgeholt: "), testing::SizeIs(1));
    EXPECT_EQ(h.messages.shown.size(), c.boxes.size());
    // One more retry with nothing pending. The last delivered file must still be the output, not
    // the backup that stood in for it while the output was owed.
    h.transfer.RetryPendingOutputs();
    EXPECT_EQ(h.activity.delivered.back(), c.output(root_).string()) << "the tooltip names the output";
  }
}

// Plays three situations on one name. Deliveries 1 and 2 both wait, and are written in that order,
// so 0002 remains. Then 3 waits while 4 is written directly; writing 3 afterwards would put older
// data over newer, so it is dropped, and a further retry leaves 0004 in place.
TEST_F(TransferTest, PendingOutputsAreWrittenInDeliveryOrderAndANewerOutputDropsAnOlderOne) {
  FakeHost& h = *host_;
  const stdfs::path csv = root_ / "out" / "bestand.csv";
  h.UseConversion(FixedNameCsv(csv));
  stdfs::create_directories(csv);
  h.library.terminal_bytes = "Kopf\r\n0001\r\n";
  TransferFromDevice(kHandle, h);
  h.library.terminal_bytes = "Kopf\r\n0002\r\n";
  TransferFromDevice(kHandle, h);
  ASSERT_EQ(h.journal.Pending().size(), 2u);

  // Both pending for the same name: the older first, so the newer data stays.
  stdfs::remove(csv);
  h.transfer.RetryPendingOutputs();
  EXPECT_EQ(ReadFile(csv), "0002\r\n");
  EXPECT_THAT(h.journal.Pending(), IsEmpty());

  // The older one still pending when a newer delivery writes the name: dropped.
  stdfs::remove(csv);
  stdfs::create_directories(csv);
  h.library.terminal_bytes = "Kopf\r\n0003\r\n";
  TransferFromDevice(kHandle, h);
  ASSERT_EQ(h.journal.Pending().size(), 1u);
  stdfs::remove(csv);
  h.library.terminal_bytes = "Kopf\r\n0004\r\n";
  TransferFromDevice(kHandle, h);
  EXPECT_THAT(h.journal.Pending(), IsEmpty());
  EXPECT_THAT(LinesStartingWith(h.activity.lines, L"Ausstehende Ausgabe verworfen, "), testing::SizeIs(1));
  h.transfer.RetryPendingOutputs();
  EXPECT_EQ(ReadFile(csv), "0004\r\n") << "the name keeps the newest data";
  // The history says what became of the dropped one, so it stands as given up.
  const auto lines = h.history.Read();
  ASSERT_FALSE(lines.empty());
  // Delivery 3 has an earlier line for its failure as well, so the search also asks for the
  // reason's beginning. The check after it looks only at the lines before the one found, which
  // proves that delivery 4 was written before 3 was dropped.
  const auto dropped = std::find_if(lines.begin(), lines.end(), [](const HistoryLine& l) {
    return l.number == 3 && l.reason.starts_with(L"verworfen: ");
  });
  ASSERT_NE(dropped, lines.end());
  EXPECT_EQ(dropped->event, HistoryEvent::kPending);
  EXPECT_EQ(dropped->remote, "\\Daten\\INVENT.TXT") << "named as its other lines are";
  EXPECT_TRUE(std::any_of(lines.begin(), dropped, [](const HistoryLine& l) {
    return l.number == 4 && l.event == HistoryEvent::kWritten;
  })) << "written first, then the older one dropped";
}

TEST_F(TransferTest, BoxesComeAfterTheOutputAndTheUploadWithTheDeliveryRemembered) {
  FakeHost& h = *host_;
  h.settings.value.Datei_loeschen = true;
  h.settings.value.Lockup = true;
  h.library.delete_result = 1;
  h.convert_result = false;
  WriteFile(LookupFile(), "lookup");
  std::vector<std::size_t> remembered_at_box;
  // Replaces the host's own hook, so each box is logged with its text along with what the journal
  // knew at that time. Both boxes must find the delivery recorded, since the program goes on
  // running behind an open box.
  h.messages.on_show = [&](const std::wstring& text) {
    log_.push_back("Message " + ToUtf8(text));
    remembered_at_box.push_back(h.Undeleted());
  };

  TransferFromDevice(kHandle, h);

  const std::string local = Backup("2018012901140509");
  EXPECT_THAT(log_, ElementsAre("DirList \\Daten\\", "Download \\Daten\\INVENT.TXT -> " + local,
                                "Delete \\Daten\\INVENT.TXT", "Convert " + local,
                                "Upload " + LookupFile() + " -> \\Daten\\ARTIKEL.TXT",
                                "Message Datei konnte auf dem Gerät nicht gelöscht werden!",
                                "Message Fehler bei der Erstellung der Daten-Datei!"));
  EXPECT_THAT(remembered_at_box, ElementsAre(1u, 1u));
  EXPECT_EQ(h.journal.Pending().size(), 1u) << "pending before any box";
}

// The terminal keeps the file and the CSV cannot be written: the same bytes
// again are no second delivery, yet the first one's output still comes.
TEST_F(TransferTest, ARepeatOfRememberedBytesIsNotDeliveredButItsPendingOutputStillComes) {
  FakeHost& h = *host_;
  h.settings.value.Datei_loeschen = true;
  h.library.delete_result = 1;
  const stdfs::path csv = root_ / "out" / "bestand.csv";
  h.UseConversion(FixedNameCsv(csv));
  stdfs::create_directories(csv);

  TransferFromDevice(kHandle, h);
  h.clock.second = 19;
  // The retry comes before the transfer, as in a tick of the window. It accounts for the second
  // conversion; the transfer at second 19 recognises the bytes, removes its new backup and adds no
  // conversion.
  h.transfer.RetryPendingOutputs();
  TransferFromDevice(kHandle, h);

  EXPECT_THAT(BackupFiles(), ElementsAre("2018012901140509.txt")) << "the repeat's backup is removed";
  EXPECT_EQ(h.converted.size(), 2u) << "the first try and one retry, nothing for the repeat";
  EXPECT_EQ(h.messages.shown.size(), 2u) << "the delete box and the conversion box, once";

  stdfs::remove(csv);
  h.transfer.RetryPendingOutputs();
  EXPECT_EQ(ReadFile(csv), "0001\r\n");
  EXPECT_THAT(h.journal.Pending(), IsEmpty());
  EXPECT_EQ(h.Undeleted(), 1u) << "still owed a delete";
}

// A hard end: nothing but the journal's file is left of the first run.
TEST_F(TransferTest, AfterARestartTheSameBytesAreNotDeliveredAgainAndAPendingOutputStillComes) {
  host_->settings.value.Datei_loeschen = true;
  host_->library.delete_result = 1;
  const stdfs::path csv = root_ / "out" / "bestand.csv";
  host_->UseConversion(FixedNameCsv(csv));
  stdfs::create_directories(csv);
  TransferFromDevice(kHandle, *host_);
  ASSERT_EQ(host_->journal.Pending().size(), 1u);

  // Rebuilds the host on the same folders, unlike Fresh, which would remove them. What the old
  // host held in memory is gone, settings included, so they are set again below, and Load brings
  // back what the journal file holds.
  host_.emplace(root_, log_);
  FakeHost& h = *host_;
  h.journal.Load();
  h.settings.value.Datei_loeschen = true;
  h.library.delete_result = 1;
  h.UseConversion(FixedNameCsv(csv));
  h.clock.second = 39;
  TransferFromDevice(kHandle, h);
  EXPECT_THAT(BackupFiles(), ElementsAre("2018012901140509.txt"));
  EXPECT_THAT(h.messages.shown, IsEmpty());
  // The empty list belongs to the new host: its transfer recognised the bytes from the loaded
  // journal and converted nothing. The CSV comes from the retry afterwards, out of the backup of
  // the first run.
  EXPECT_THAT(h.converted, IsEmpty());

  stdfs::remove(csv);
  h.transfer.RetryPendingOutputs();
  EXPECT_EQ(ReadFile(csv), "0001\r\n");
}

// A docked terminal without its file, tick after tick: one line when it
// begins, one when it ends.
TEST_F(TransferTest, ARepeatedStateIsWrittenOnceAndItsEndSaysSinceWhenAndHowOften) {
  FakeHost& h = *host_;
  h.library.entries = {{"ARTIKEL", "TXT"}};
  h.settings.value.Lockup = true;
  for (int i = 0; i < 5; ++i) TransferFromDevice(kHandle, h, L"USB 0");
  h.library.entries = {{"INVENT", "TXT"}};
  TransferFromDevice(kHandle, h, L"USB 0");
  EXPECT_THAT(LinesStartingWith(h.activity.lines, L"Terminal USB 0"),
              ElementsAre(L"Terminal USB 0, Handle 0x1234: \\Daten\\INVENT.TXT nicht vorhanden",
                          L"Terminal USB 0, Handle 0x1234: \\Daten\\INVENT.TXT"));
  EXPECT_THAT(LinesStartingWith(h.activity.lines, L"Ende: "),
              ElementsAre(L"Ende: Terminal USB 0, Handle 0x1234: \\Daten\\INVENT.TXT nicht vorhanden (seit "
                          L"00:00:00, 5-mal)"));
  EXPECT_THAT(LinesStartingWith(h.activity.lines, L"Lookup-Datei "), testing::SizeIs(1))
      << "the missing lookup file once";
}

// The outputs that reuse a name (the fixed CSV name, the unchanged copy) under
// "Vorhandene Datei"; the real conversion with the settings' options.
class ExistingFileTest : public TransferTest {
 protected:
  enum class Output { kFixedCsv, kCopy };
  // Writes the settings themselves instead of passing options, because the rule for an existing
  // file and the choice of folder are settings too. The header is switched on so that a test can
  // see whether an append repeats it.
  FakeHost& Host(Output output, ExistingFile rule) {
    FakeHost& h = *host_;
    SettingsSnapshot& s = h.settings.value;
    h.real_conversion = true;
    s.Feldlaengen = L"Nr=4\r\n";
    s.Felderbezeichner = true;
    s.DateiFormat = 1;
    s.Dateiname = L"bestand.csv";
    s.CSV_Ordner = 1;
    s.Format_aendern = output == Output::kFixedCsv;
    // The setting is stored as a number: 0 replaces, 1 waits and 2 appends. Another value, such as
    // 7, is treated as replace.
    s.Vorhandene_Datei = static_cast<int>(rule);
    return h;
  }
  stdfs::path Out(Output output) const {
    return root_ / "out" / (output == Output::kFixedCsv ? "bestand.csv" : "INVENT.TXT");
  }
  // Lists the whole output folder, temporary files included, so a test can prove that nothing was
  // left beside the output.
  std::vector<std::string> OutFiles() const {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(root_ / "out"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Waiting is a state of its own: the output is pending, yet there is no box and no line that calls
// it failed. The tooltip gives the bare file name and the log the full path, once for three
// attempts. When the file is gone the next retry writes the output and clears the tooltip's text.
TEST_F(ExistingFileTest, AWaitingOutputStaysPendingWithoutABoxAndComesAtTheTickAfterTheFileIsTaken) {
  for (const Output output : {Output::kFixedCsv, Output::kCopy}) {
    SCOPED_TRACE(output == Output::kFixedCsv ? "fixed CSV name" : "unchanged copy");
    Fresh();
    FakeHost& h = Host(output, ExistingFile::kWait);
    WriteFile(Out(output), "not yet taken");
    h.settings.value.Datei_loeschen = true;

    TransferFromDevice(kHandle, h);
    EXPECT_THAT(h.messages.shown, IsEmpty()) << "waiting is no failure";
    EXPECT_EQ(ReadFile(Out(output)), "not yet taken");
    ASSERT_EQ(h.journal.Pending().size(), 1u);
    EXPECT_EQ(h.activity.attention.back(),
              L"Ausgabe wartet, bis " + FromAnsi(Out(output).filename().string()) + L" abgeholt ist");
    h.transfer.RetryPendingOutputs();
    h.transfer.RetryPendingOutputs();
    std::vector<std::wstring> waits;
    for (const auto& line : h.activity.lines)
      if (line.find(L"wartet, bis " + FromAnsi(Out(output).string()) + L" abgeholt ist") !=
          std::wstring::npos)
        waits.push_back(line);
    EXPECT_THAT(waits, testing::SizeIs(1)) << "once per state";
    EXPECT_THAT(LinesStartingWith(h.activity.lines, L"Ausgabe ausstehend"), IsEmpty());
    EXPECT_EQ(h.library.terminal_bytes, "Kopf\r\n0001 12\r\n");

    stdfs::remove(Out(output));
    h.transfer.RetryPendingOutputs();
    EXPECT_EQ(ReadFile(Out(output)),
              output == Output::kFixedCsv ? "Nr\r\n0001\r\n" : h.library.terminal_bytes);
    EXPECT_THAT(h.journal.Pending(), IsEmpty());
    EXPECT_EQ(h.activity.attention.back(), L"") << "the tooltip no longer says so";
    EXPECT_THAT(h.messages.shown, IsEmpty());
  }
}

// Two terminals in one tick, the second waits; two waiting go out one per
// tick, oldest first, and a delivery that finds the name free still queues
// behind an older one that waits for it.
TEST_F(ExistingFileTest, WaitingOutputsGoOutOnePerTickOldestFirstAndNoneIsDropped) {
  FakeHost& h = Host(Output::kCopy, ExistingFile::kWait);
  const stdfs::path out = Out(Output::kCopy);
  h.library.terminal_bytes = "first";
  TransferFromDevice(kHandle, h, L"USB 0");
  h.library.terminal_bytes = "second";
  TransferFromDevice(kHandle, h, L"USB 1");
  EXPECT_EQ(ReadFile(out), "first") << "the first is written, the second waits";
  h.library.terminal_bytes = "third";
  TransferFromDevice(kHandle, h, L"USB 0");
  ASSERT_EQ(h.journal.Pending().size(), 2u);

  stdfs::remove(out);
  h.library.terminal_bytes = "fourth";
  TransferFromDevice(kHandle, h, L"USB 0");  // the name is free, but older ones wait for it
  // The name is free, but "second" and "third" have waited longer. Written now, "fourth" would
  // overtake them and the reader would get the data out of order.
  EXPECT_FALSE(stdfs::exists(out));
  const char* const order[] = {"second", "third", "fourth"};
  for (const char* expected : order) {
    // The first retry writes one output and the next finds it not yet fetched, so it stays.
    // Removing the file plays the reader that takes it and opens the way for the next in line.
    h.transfer.RetryPendingOutputs();
    EXPECT_EQ(ReadFile(out), expected);
    h.transfer.RetryPendingOutputs();
    EXPECT_EQ(ReadFile(out), expected) << "not replaced before it is taken";
    stdfs::remove(out);
  }
  EXPECT_THAT(h.journal.Pending(), IsEmpty());
  EXPECT_THAT(LinesStartingWith(h.activity.lines, L"Ausstehende Ausgabe verworfen"), IsEmpty());
  EXPECT_THAT(h.messages.shown, IsEmpty());
}

TEST_F(ExistingFileTest, ReplaceStaysTheDefault) {
  FakeHost& h = Host(Output::kCopy, ExistingFile::kReplace);
  // Takes the value from a fresh snapshot, so the test follows the real default instead of the
  // rule passed to Host.
  h.settings.value.Vorhandene_Datei = SettingsSnapshot{}.Vorhandene_Datei;
  h.library.terminal_bytes = "first";
  TransferFromDevice(kHandle, h);
  h.library.terminal_bytes = "second";
  TransferFromDevice(kHandle, h);
  EXPECT_EQ(ReadFile(Out(Output::kCopy)), "second");
  EXPECT_THAT(h.journal.Pending(), IsEmpty());
}

// The new lines of an append cut off by a hard end stay beside the name until
// a CSV is written there, by whichever rule is chosen by then.
// Temporary and part files carry their writer's computer and process: what
// another PC left beside the name is never taken for this one's own.
TEST_F(ExistingFileTest, AnotherWritersPartBesideTheNameIsLeftAlone) {
  for (const ExistingFile rule : {ExistingFile::kReplace, ExistingFile::kAppend}) {
    SCOPED_TRACE(static_cast<int>(rule));
    Fresh();
    FakeHost& h = Host(Output::kFixedCsv, rule);
    // Has the same endings as this program's own scratch files but another writer's mark in the
    // middle. If it were picked up, record 0009 would appear in the CSV or the other writer would
    // lose its file.
    const std::string foreign = Out(Output::kFixedCsv).string() + ".LAGER9-4711.teil";
    WriteFile(foreign, "0009\r\n");
    WriteFile(Out(Output::kFixedCsv).string() + ".LAGER9-4711.tmp", "Nr\r\n0009\r\n");
    h.library.terminal_bytes = "Kopf\r\n0001\r\n";
    TransferFromDevice(kHandle, h);
    EXPECT_EQ(ReadFile(Out(Output::kFixedCsv)), "Nr\r\n0001\r\n");
    EXPECT_THAT(OutFiles(),
                ElementsAre("bestand.csv", "bestand.csv.LAGER9-4711.teil", "bestand.csv.LAGER9-4711.tmp"));
    EXPECT_EQ(ReadFile(foreign), "0009\r\n");
  }
}

// Only the outputs that reuse a name meet a file of it; the workbook never
// appends.
TEST(ExistingRule, AppliesToTheFixedCsvNameAndTheCopyOnly) {
  struct Case {
    OutputKind kind;
    int date_format;
    int ausgabeformat;
    int vorhandene_datei;
    ExistingFile expected;
  };
  // A CSV named by its stamp is replaced whatever the setting says, since its name is not used
  // again. The copy keeps the terminal's file name, so the setting applies to it whatever
  // date_format holds. Where append is chosen but the output format is 1, the rule becomes
  // waiting, which keeps the older data as well.
  const Case cases[] = {
      {OutputKind::kCsv, 0, 0, 1, ExistingFile::kReplace},
      {OutputKind::kCsv, 0, 0, 2, ExistingFile::kReplace},
      {OutputKind::kCsv, 1, 0, 1, ExistingFile::kWait},
      {OutputKind::kCsv, 1, 0, 2, ExistingFile::kAppend},
      {OutputKind::kCsv, 1, 1, 2, ExistingFile::kWait},
      {OutputKind::kCopy, 0, 0, 2, ExistingFile::kAppend},
      {OutputKind::kCopy, 1, 0, 1, ExistingFile::kWait},
      {OutputKind::kCopy, 0, 0, 0, ExistingFile::kReplace},
      {OutputKind::kCsv, 1, 0, 7, ExistingFile::kReplace},
  };
  for (const auto& c : cases) {
    SettingsSnapshot s;
    s.DateiFormat = c.date_format;
    s.Ausgabeformat = c.ausgabeformat;
    s.Vorhandene_Datei = c.vorhandene_datei;
    EXPECT_EQ(ExistingRule(*MakeOutputWriter(c.kind, s), s), c.expected)
        << static_cast<int>(c.kind) << " " << c.date_format << " " << c.ausgabeformat << " "
        << c.vorhandene_datei;
  }
}

// The CSV gets its header only when the file is new or empty; behind existing records just the new
// ones follow. A last line without its end is closed first, or "0000" and "0001" would run
// together as "00000001". Copies are joined byte for byte, so their heading line "Kopf" comes
// again with each delivery.
TEST_F(ExistingFileTest, AppendedDeliveriesLandInOneFileUnderOneHeader) {
  struct Case {
    const char* what;
    Output output;
    const char* old;  // nullptr: no file there
    std::string expected;
  };
  const Case cases[] = {
      {"CSV behind its own first delivery", Output::kFixedCsv, nullptr, "Nr\r\n0001\r\n0002\r\n"},
      {"CSV behind a file the import left", Output::kFixedCsv, "Nr\r\n0000\r\n",
       "Nr\r\n0000\r\n0001\r\n0002\r\n"},
      {"CSV behind a last line without its line end", Output::kFixedCsv, "Nr\r\n0000",
       "Nr\r\n0000\r\n0001\r\n0002\r\n"},
      {"CSV into an empty file: a whole new one", Output::kFixedCsv, "", "Nr\r\n0001\r\n0002\r\n"},
      {"copies byte for byte", Output::kCopy, nullptr, "Kopf\r\n0001\r\nKopf\r\n0002\r\n"},
      {"a copy behind a last line without its line end", Output::kCopy, "alt",
       "alt\r\nKopf\r\n0001\r\nKopf\r\n0002\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    FakeHost& h = Host(c.output, ExistingFile::kAppend);
    // No file and an empty file are different rows: nullptr creates nothing, while "" creates a
    // file of 0 bytes, which is then treated like a new one.
    if (c.old) WriteFile(Out(c.output), c.old);
    h.library.terminal_bytes = "Kopf\r\n0001\r\n";
    TransferFromDevice(kHandle, h, L"USB 0");
    h.library.terminal_bytes = "Kopf\r\n0002\r\n";
    TransferFromDevice(kHandle, h, L"USB 1");
    EXPECT_EQ(ReadFile(Out(c.output)), c.expected);
    EXPECT_THAT(OutFiles(), ElementsAre(Out(c.output).filename().string())) << "nothing left beside it";
    EXPECT_THAT(h.journal.Pending(), IsEmpty());
    EXPECT_THAT(h.messages.shown, IsEmpty());
    EXPECT_EQ(h.activity.delivered.back(), Out(c.output).string());
  }
}

// The record "01 2" in a field of 4 gives "01" and loses the "2". The line counts what was added,
// one record and 4 bytes, not the size of the whole file, which also holds the header and 0000.
TEST_F(ExistingFileTest, TheAppendedCsvKeepsTheConversionsCountsInItsLine) {
  FakeHost& h = Host(Output::kFixedCsv, ExistingFile::kAppend);
  WriteFile(Out(Output::kFixedCsv), "Nr\r\n0000\r\n");
  h.library.terminal_bytes = "Kopf\r\n01 2\r\n";
  TransferFromDevice(kHandle, h);
  EXPECT_THAT(LinesStartingWith(h.activity.lines, L"CSV-Datei "),
              ElementsAre(L"CSV-Datei " + FromAnsi(Out(Output::kFixedCsv).string()) +
                          L" angehängt: 1 Datensätze, 4 Bytes, 1 Wert nach dem ersten Leerzeichen gekürzt"));
}

// A hard end around the append's rename: the journal noted the whole
// temporary file first. Still there: the rename never came, the output is
// appended once. Gone: the rename came, nothing is appended twice.
TEST_F(ExistingFileTest, AnAppendCutOffAroundItsRenameAddsItsLinesExactlyOnce) {
  for (const bool renamed : {false, true}) {
    SCOPED_TRACE(renamed ? "cut off after the rename" : "cut off before the rename");
    Fresh();
    FakeHost& h = Host(Output::kCopy, ExistingFile::kAppend);
    const stdfs::path out = Out(Output::kCopy);
    const std::string backup = Backup("2018012901140509");
    WriteFile(backup, "neu\r\n");
    const std::string temporary = ScratchNameOf(out.string());
    Delivery d;
    d.number = 7;
    d.backup = backup;
    d.kind = OutputKind::kCopy;
    d.output = out.string();
    d.terminal = L"USB 0";
    d.remote = "\\Daten\\INVENT.TXT";
    // The delivery is owed first and its temporary file noted second, in the order a real attempt
    // leaves them. The third argument marks the temporary file as complete.
    ASSERT_TRUE(h.journal.Owe(d));
    ASSERT_TRUE(h.journal.NoteScratch(7, temporary, true, out.string()));
    WriteFile(out, renamed ? "alt\r\nneu\r\n" : "alt\r\n");
    // Its content is cut short on purpose. Should the retry rename the old temporary file instead
    // of building a new one, the output would end in "ne" and the comparison would fail.
    if (!renamed) WriteFile(temporary, "alt\r\nne");

    // As the next start finds it.
    DeliveryJournal again(h.journal.File(), h.activity, {});
    again.Load();
    ASSERT_NE(again.Find(7), nullptr);
    EXPECT_EQ(again.Find(7)->scratch, temporary);
    FakeHost& fresh = h;
    fresh.journal.Load();
    fresh.transfer.RetryPendingOutputs();
    EXPECT_EQ(ReadFile(out), "alt\r\nneu\r\n");
    EXPECT_FALSE(stdfs::exists(temporary));
    EXPECT_THAT(fresh.journal.Pending(), IsEmpty());
    fresh.transfer.RetryPendingOutputs();
    EXPECT_EQ(ReadFile(out), "alt\r\nneu\r\n");
  }
}

// The history's lines in short: number, event, terminal, and the reason up to
// its first colon (a system's own error text follows that).
std::vector<std::wstring> HistoryShort(const FakeHost& h) {
  std::vector<std::wstring> lines;
  for (const HistoryLine& l : h.history.Read()) {
    std::wstring text =
        std::to_wstring(l.number) + L" " + std::wstring(HistoryEventText(l.event)) + L" " + l.terminal;
    // A reason without a colon is kept whole, since find returns npos. An empty terminal leaves
    // its blank in front of the colon, which is why one expected line reads "1 verworfen : ...".
    if (!l.reason.empty()) text += L": " + l.reason.substr(0, l.reason.find(L':'));
    lines.push_back(text);
  }
  return lines;
}

struct HistoryCase {
  const char* what;
  std::function<void(FakeHost&, const stdfs::path& root)> run;
  std::vector<std::wstring> lines;
};

// A failure that repeats with the same reason adds no line, while a new reason does, as when the
// backup disappears. A retried delete belongs to the old delivery and keeps its number 1, whereas
// different bytes from a second terminal get number 2.
TEST_F(TransferTest, EachEventOfADeliveryIsALineOfTheHistory) {
  const auto csv = [](const stdfs::path& root) { return root / "out" / "bestand.csv"; };
  const HistoryCase cases[] = {
      {"written at once",
       [&](FakeHost& h, const stdfs::path& root) {
         h.UseConversion(FixedNameCsv(csv(root)));
         h.transfer.TransferFromDevice(kHandle, L"USB 0");
       },
       {L"1 empfangen USB 0", L"1 geschrieben USB 0"}},
      {"pending, the same failure again, then written",
       [&](FakeHost& h, const stdfs::path& root) {
         h.UseConversion(FixedNameCsv(csv(root)));
         stdfs::create_directories(csv(root));
         h.transfer.TransferFromDevice(kHandle, L"COM5");
         h.transfer.RetryPendingOutputs();
         h.transfer.RetryPendingOutputs();
         stdfs::remove(csv(root));
         h.transfer.RetryPendingOutputs();
         h.transfer.RetryPendingOutputs();
       },
       {L"1 empfangen COM5", L"1 ausstehend COM5: nicht zu ersetzen", L"1 geschrieben COM5"}},
      {"the delete on the terminal failed",
       [&](FakeHost& h, const stdfs::path& root) {
         h.UseConversion(FixedNameCsv(csv(root)));
         h.settings.value.Datei_loeschen = true;
         h.library.delete_result = 7;
         h.transfer.TransferFromDevice(kHandle, L"WLAN");
         // The same bytes again: only the delete is retried, no new delivery.
         h.library.delete_result = 0;
         h.transfer.TransferFromDevice(kHandle, L"WLAN");
       },
       {L"1 empfangen WLAN", L"1 Löschen fehlgeschlagen WLAN: Ergebnis 7", L"1 geschrieben WLAN",
        L"1 gelöscht WLAN"}},
      {"a refused layout",
       [&](FakeHost& h, const stdfs::path& root) {
         h.UseConversion(FixedNameCsv(csv(root), L"4x"));
         h.transfer.TransferFromDevice(kHandle, L"USB 0");
       },
       {L"1 empfangen USB 0", L"1 ausstehend USB 0: Feldlängen ungültig"}},
      {"two terminals in one tick",
       [&](FakeHost& h, const stdfs::path&) {
         h.transfer.TransferFromDevice(kHandle, L"USB 0");
         h.library.terminal_bytes = "Kopf\r\n0002 34\r\n";
         h.transfer.TransferFromDevice(kHandle, L"USB 1");
       },
       {L"1 empfangen USB 0", L"1 geschrieben USB 0", L"2 empfangen USB 1", L"2 geschrieben USB 1"}},
      {"pending, still owed when its backup goes",
       [&](FakeHost& h, const stdfs::path& root) {
         h.UseConversion(FixedNameCsv(csv(root)));
         stdfs::create_directories(csv(root));
         h.transfer.TransferFromDevice(kHandle, L"USB 0");
         stdfs::remove(root / "backup" / "2018012901140509.txt");
         h.transfer.RetryPendingOutputs();
       },
       {L"1 empfangen USB 0", L"1 ausstehend USB 0: nicht zu ersetzen",
        L"1 ausstehend USB 0: die Sicherungskopie fehlt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    c.run(*host_, root_);
    EXPECT_THAT(HistoryShort(*host_), ElementsAreArray(c.lines));
  }
}

TEST_F(TransferTest, EveryHistoryLineNamesItsTerminalBackupOutputAndDigest) {
  FakeHost& h = *host_;
  const stdfs::path csv = root_ / "out" / "bestand.csv";
  CsvOptions two = FixedNameCsv(csv);
  two.layout = {{L"Nr", L"4"}, {L"Menge", L"4"}};
  h.UseConversion(two);
  // What the transfer names before it converts: the settings' own CSV name.
  h.settings.value.DateiFormat = 1;
  h.settings.value.Dateiname = FromAnsi(csv.string());
  // Two fields of 4 cut "000112 3" into "0001" and "12 3", whose "3" is lost behind the blank. The
  // second record gives "0002" and "4   ", where only blanks are dropped. So there are two records
  // and one cut value.
  h.library.terminal_bytes = "Kopf\r\n000112 3\r\n00024   \r\n";
  h.transfer.TransferFromDevice(kHandle, L"USB 0");

  const auto lines = h.history.Read();
  ASSERT_EQ(lines.size(), 2u);
  // Computed here from the backup on disk, so the history's digest is compared with the file
  // itself. The history keeps a prefix of 16 characters.
  const auto digest = DigestOfFile(Backup("2018012901140509"));
  ASSERT_TRUE(digest);
  for (const HistoryLine& l : lines) {
    EXPECT_EQ(l.number, 1u);
    EXPECT_EQ(l.terminal, L"USB 0");
    EXPECT_EQ(l.remote, "\\Daten\\INVENT.TXT");
    EXPECT_EQ(l.backup, Backup("2018012901140509"));
    EXPECT_EQ(l.output, csv.string());
    EXPECT_EQ(l.size, h.library.terminal_bytes.size());
    EXPECT_EQ(l.digest, DigestPrefix(*digest));
    EXPECT_EQ(l.digest.size(), 16u);
  }
  EXPECT_EQ(lines[1].records, 2u);
  EXPECT_EQ(lines[1].cut_values, 1u) << "\"12 3\" loses its \"3\", \"4   \" only blanks";
}

// The backup serves as the source, so the terminal is not needed. Writing again gets a number of
// its own, goes through the journal like a delivery and answers with an outcome instead of a box.
// A failure therefore stays pending, and the usual retries finish it.
TEST_F(TransferTest, WritingAgainBringsBackALostOutputAndIsJournaledLikeAnyOutput) {
  FakeHost& h = *host_;
  const stdfs::path csv = root_ / "out" / "bestand.csv";
  h.UseConversion(FixedNameCsv(csv));
  h.transfer.TransferFromDevice(kHandle, L"USB 0");
  ASSERT_TRUE(stdfs::remove(csv));

  const RewriteOutcome again =
      h.transfer.WriteAgain(Backup("2018012901140509"), L"USB 0", "\\Daten\\INVENT.TXT");
  EXPECT_TRUE(again.written);
  EXPECT_EQ(again.output, csv.string());
  EXPECT_EQ(ReadFile(csv), "0001\r\n");
  EXPECT_THAT(HistoryShort(h),
              ElementsAre(L"1 empfangen USB 0", L"1 geschrieben USB 0", L"2 erneut ausgegeben USB 0"));
  EXPECT_THAT(LinesStartingWith(h.activity.lines, L"Erneut ausgegeben aus "), testing::SizeIs(1));
  EXPECT_THAT(h.journal.Pending(), IsEmpty());

  // A failure stays pending and comes once the cause is gone.
  ASSERT_TRUE(stdfs::remove(csv));
  stdfs::create_directories(csv);
  const RewriteOutcome failed = h.transfer.WriteAgain(Backup("2018012901140509"));
  EXPECT_FALSE(failed.written);
  EXPECT_FALSE(failed.reason.empty());
  ASSERT_EQ(h.journal.Pending().size(), 1u);
  // A second request for a backup that is already owed tries again but adds no entry. Two entries
  // would write the same records twice once the cause is gone.
  EXPECT_FALSE(h.transfer.WriteAgain(Backup("2018012901140509")).written);
  EXPECT_EQ(h.journal.Pending().size(), 1u) << "still owed: tried again, not owed twice";
  {
    // Owed durably, as a delivery is: a restart still has it.
    DeliveryJournal restarted(root_ / "journal" / "Tandor_CSV.journal", NoActivityLog(), {});
    restarted.Load();
    ASSERT_EQ(restarted.Pending().size(), 1u);
    EXPECT_EQ(restarted.Pending()[0].backup, Backup("2018012901140509"));
  }
  stdfs::remove(csv);
  h.transfer.RetryPendingOutputs();
  EXPECT_EQ(ReadFile(csv), "0001\r\n");
  EXPECT_THAT(h.messages.shown, IsEmpty()) << "never a box";

  const RewriteOutcome missing = h.transfer.WriteAgain(Backup("2099012901140509"));
  EXPECT_FALSE(missing.written);
  EXPECT_NE(missing.reason.find(L"fehlt"), std::wstring::npos);
}

// A wait is one line when it begins, not one per tick; "Erneut ausgeben" on a
// name not yet taken waits as a delivery does, without a box.
TEST_F(ExistingFileTest, AWaitIsOneHistoryLineAndWritingAgainWaitsToo) {
  FakeHost& h = Host(Output::kFixedCsv, ExistingFile::kWait);
  WriteFile(Out(Output::kFixedCsv), "not yet taken");
  TransferFromDevice(kHandle, h, L"USB 0");
  ASSERT_EQ(h.journal.Pending().size(), 1u);
  // Copied out before the retries, because the delivery leaves the pending list once it is written
  // and its backup name is needed later.
  const std::string backup = h.journal.Pending()[0].backup;
  h.transfer.RetryPendingOutputs();
  h.transfer.RetryPendingOutputs();
  stdfs::remove(Out(Output::kFixedCsv));
  h.transfer.RetryPendingOutputs();
  EXPECT_EQ(HistoryShort(h),
            (std::vector<std::wstring>{L"1 empfangen USB 0",
                                       L"1 gewartet USB 0: wartet, bis " +
                                           FromAnsi(Out(Output::kFixedCsv).string()) + L" abgeholt ist",
                                       L"1 geschrieben USB 0"}));

  const RewriteOutcome again = h.transfer.WriteAgain(backup, L"USB 0", "\\Daten\\INVENT.TXT");
  EXPECT_FALSE(again.written);
  EXPECT_TRUE(again.reason.starts_with(L"wartet, bis ")) << ToAnsi(again.reason);
  EXPECT_EQ(h.journal.Pending().size(), 1u) << "owed until the name is free";
  // Keeps the content of the first output before the file is removed, so the repeated one can be
  // compared with it.
  const std::string first = ReadFile(Out(Output::kFixedCsv));
  stdfs::remove(Out(Output::kFixedCsv));
  h.transfer.RetryPendingOutputs();
  EXPECT_EQ(ReadFile(Out(Output::kFixedCsv)), first) << "written again once taken";
  EXPECT_TRUE(h.journal.Pending().empty());
  EXPECT_THAT(h.messages.shown, IsEmpty());
  const auto lines = HistoryShort(h);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_TRUE(lines[3].starts_with(L"2 gewartet USB 0")) << ToAnsi(lines[3]);
  EXPECT_EQ(lines[4], L"2 geschrieben USB 0");
}

// Nothing is given up behind the user's back: an output whose backup went
// stays owed, saying why, until the user gives it up in "Verlauf".
TEST_F(TransferTest, APendingOutputWhoseBackupIsGoneStaysOwedUntilTheUserGivesItUp) {
  FakeHost& h = *host_;
  h.settings.value.Format_aendern = false;
  h.settings.value.Ausgabepfad = (root_ / "later").wstring() + L"/";
  TransferFromDevice(kHandle, h);
  ASSERT_EQ(h.journal.Pending().size(), 1u);
  stdfs::remove(Backup("2018012901140509"));
  // The cause is now a different one: the output folder is still missing, but without the backup
  // there is nothing left to write. The entry stays and takes over the new reason, so the user
  // learns why it cannot succeed.
  h.transfer.RetryPendingOutputs();
  ASSERT_EQ(h.journal.Pending().size(), 1u);
  EXPECT_EQ(h.journal.Pending()[0].reason, L"die Sicherungskopie fehlt");

  std::wstring why;
  // An owed output is given up by its sequence number. When nothing is owed under that number the
  // call returns false and puts the explanation into its second argument.
  EXPECT_TRUE(h.transfer.GiveUp(h.journal.Pending()[0].sequence, why));
  EXPECT_THAT(h.journal.Pending(), IsEmpty());
  EXPECT_THAT(LinesStartingWith(h.activity.lines, L"Ausstehende Ausgabe aufgegeben (vom Benutzer verworfen)"),
              testing::SizeIs(1));
  EXPECT_EQ(HistoryShort(h).back(),
            L"1 verworfen : vom Benutzer verworfen; die Daten bleiben in der Sicherungskopie");
  EXPECT_FALSE(h.transfer.GiveUp(1, why)) << "nothing owed any more";
  EXPECT_FALSE(why.empty());
}

// No cap gives up an output whose terminal file is gone: while more than the
// bound wait, no terminal gives up a file (they keep their data), once per
// state in the log and the tooltip, and the taking resumes by itself.
TEST_F(ExistingFileTest, ManyWaitingOutputsStopTheTakingOfNewFilesAndNoneIsGivenUp) {
  FakeHost& h = Host(Output::kFixedCsv, ExistingFile::kWait);
  h.settings.value.Datei_loeschen = true;
  WriteFile(Out(Output::kFixedCsv), "Nr\r\n0000\r\n");  // the import job has stopped
  const std::size_t bound = kMaxWaitingOutputs;
  // With a bound of 100 this makes 101 deliveries, records 1001 to 1101, and the file in the
  // output folder makes each of them wait. The last is still accepted because exactly 100 wait
  // before it; with 101 waiting the bound is passed and the taking stops.
  for (std::size_t i = 1; i <= bound + 1; ++i) {
    h.library.terminal_bytes = "Kopf\r\n" + std::to_string(1000 + i) + "\r\n";
    h.clock = NextSecond(h.clock);
    TransferFromDevice(kHandle, h, L"USB " + std::to_wstring(i % 10));
  }
  ASSERT_EQ(h.journal.Pending().size(), bound + 1) << "every one still owed";

  log_.clear();
  h.library.terminal_bytes = "Kopf\r\n9999\r\n";
  // Three full ticks, each with its retry first. The call log must stay empty: the terminals are
  // not even listed, so their files remain where they are.
  for (int tick = 0; tick < 3; ++tick) {
    h.transfer.RetryPendingOutputs();
    TransferFromDevice(kHandle, h, L"USB 0");
  }
  EXPECT_THAT(log_, IsEmpty()) << "nothing listed, downloaded or deleted while too many wait";
  const auto held = LinesStartingWith(h.activity.lines, L"Abholung angehalten: ");
  ASSERT_THAT(held, testing::SizeIs(1)) << "once per state";
  EXPECT_EQ(held[0],
            L"Abholung angehalten: 101 Ausgaben warten auf das Abholen von bestand.csv; die "
            L"Terminals behalten ihre Daten");
  EXPECT_EQ(h.activity.attention.back(),
            L"Abholung angehalten: 101 Ausgaben warten auf das Abholen von bestand.csv");
  EXPECT_THAT(LinesStartingWith(h.activity.lines, L"Lieferjournal voll"), IsEmpty());
  EXPECT_THAT(LinesStartingWith(h.activity.lines, L"Ausstehende Ausgabe aufgegeben"), IsEmpty());

  // The import takes the file again: one output per tick, oldest first.
  stdfs::remove(Out(Output::kFixedCsv));
  // 101 are waiting. The first retry writes 1001 and, after the file is taken, the second writes
  // 1002, which leaves 99. That is within the bound, so the next transfer takes record 9999. It
  // finds 1002 not yet fetched and joins the queue, which makes 100.
  h.transfer.RetryPendingOutputs();
  EXPECT_EQ(ReadFile(Out(Output::kFixedCsv)), "Nr\r\n1001\r\n");
  stdfs::remove(Out(Output::kFixedCsv));
  h.transfer.RetryPendingOutputs();
  EXPECT_EQ(h.journal.Pending().size(), bound - 1);
  TransferFromDevice(kHandle, h, L"USB 0");
  EXPECT_THAT(LinesStartingWith(h.activity.lines, L"Abholung wieder aufgenommen"), testing::SizeIs(1));
  EXPECT_EQ(h.journal.Pending().size(), bound) << "the new file is taken and waits its turn";
}

// The journal's disk nearly full: no new file leaves a terminal until there is room.
TEST_F(TransferTest, ALowDiskForTheJournalStopsTheTakingOfNewFiles) {
  FakeHost& h = *host_;
  h.settings.value.Datei_loeschen = true;
  // 1 MB free, the figure the log line names. The hold comes before the listing, because a file
  // that is deleted on the terminal must first find room in the journal. With 1 GB the same
  // terminal is served again, without any action by the user.
  h.free_bytes = std::uint64_t{1} << 20;
  TransferFromDevice(kHandle, h, L"USB 0");
  TransferFromDevice(kHandle, h, L"USB 0");
  EXPECT_THAT(log_, IsEmpty());
  const auto held = LinesStartingWith(h.activity.lines, L"Abholung angehalten: nur noch 1 MB frei");
  EXPECT_THAT(held, testing::SizeIs(1));
  h.free_bytes = std::uint64_t{1} << 30;
  TransferFromDevice(kHandle, h, L"USB 0");
  EXPECT_EQ(h.converted.size(), 1u);
  EXPECT_THAT(LinesStartingWith(h.activity.lines, L"Abholung wieder aufgenommen"), testing::SizeIs(1));
}

// A delete failed, then the terminal took more scans into the same file: only
// the records behind the bytes already delivered go out, once.
TEST_F(ExistingFileTest, AFileThatGrewBehindADeliveryWhoseDeleteFailedSendsOnlyItsNewRecords) {
  struct Case {
    const char* what;
    Output output;
    std::string second;  // what the output holds after the second delivery
  };
  const Case cases[] = {
      {"CSV", Output::kFixedCsv, "Nr\r\n0003\r\n0004\r\n"},
      {"unchanged copy: its first line, then the new records", Output::kCopy, "Kopf\r\n0003\r\n0004\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    FakeHost& h = Host(c.output, ExistingFile::kReplace);
    h.settings.value.Datei_loeschen = true;
    h.library.delete_result = 1;
    h.library.terminal_bytes = "Kopf\r\n0001\r\n0002\r\n";
    TransferFromDevice(kHandle, h, L"USB 0");
    // Stands for the start of the next tick, which sets the second transfer apart from a second
    // terminal in the same one.
    h.transfer.RetryPendingOutputs();
    h.library.delete_result = 0;
    h.library.terminal_bytes = "Kopf\r\n0001\r\n0002\r\n0003\r\n0004\r\n";
    h.clock.second = 19;
    TransferFromDevice(kHandle, h, L"USB 0");
    EXPECT_EQ(ReadFile(Out(c.output)), c.second);
    EXPECT_EQ(h.Undeleted(), 0u) << "both are gone from the terminal with the one delete";
    EXPECT_EQ(HistoryShort(h).back(), L"2 geschrieben USB 0: nur neue Datensätze");
    const auto lines = h.history.Read();
    EXPECT_EQ(lines.back().reason, L"nur neue Datensätze: 2");
    // The new records are handed to the output through a file of their own ending in .quelle. None
    // may stay in the output folder, where a reader would come across it.
    for (const auto& e : stdfs::directory_iterator(root_ / "out"))
      EXPECT_EQ(e.path().extension() == ".quelle", false) << e.path();
  }
}

// After a restart the journal knows the delivery whose delete was cut off:
// the file still on the terminal is that delivery, only its delete is tried.
TEST_F(TransferTest, ADeliveryOwedBeforeItsDeleteIsNotDeliveredAgainAfterARestart) {
  FakeHost& h = *host_;
  h.settings.value.Datei_loeschen = true;
  // The hard end came inside the delete: the terminal still holds the file.
  h.library.on_delete = [] { throw std::runtime_error("hard end"); };
  EXPECT_THROW(TransferFromDevice(kHandle, h, L"USB 0"), std::runtime_error);
  ASSERT_EQ(h.journal.Pending().size(), 1u);
  h.library.on_delete = nullptr;

  DeliveryJournal restarted(h.journal.File(), h.activity, {});
  restarted.Load();
  ASSERT_EQ(restarted.Pending().size(), 1u);
  h.journal.Load();
  h.clock.second = 19;
  // Writes the owed output from the backup. The transfer after it finds the same bytes on the
  // terminal, removes the backup made at second 19 and retries the delete, so one conversion
  // remains in all.
  h.transfer.RetryPendingOutputs();
  log_.clear();
  TransferFromDevice(kHandle, h, L"USB 0");
  EXPECT_THAT(
      log_, ElementsAre("DirList \\Daten\\", "Download \\Daten\\INVENT.TXT -> " + Backup("2018012901140519"),
                        "Delete \\Daten\\INVENT.TXT"));
  EXPECT_EQ(h.converted.size(), 1u) << "one output, from the owed delivery";
  EXPECT_THAT(BackupFiles(), ElementsAre("2018012901140509.txt"));
  EXPECT_EQ(h.Undeleted(), 0u);
}

// The same terminal back at another USB index after an undock: its delivery
// whose delete failed is recognised there; only the delete is tried.
TEST_F(TransferTest, AFailedDeleteIsRetriedOnTheTerminalAtAnotherIndexWithoutASecondDelivery) {
  FakeHost& h = *host_;
  h.settings.value.Datei_loeschen = true;
  h.library.delete_result = 1;
  TransferFromDevice(kHandle, h, L"USB 0 (Tandor USB)");
  h.library.delete_result = 0;
  // A later second gives the repeat a backup name of its own. That it is missing from the list
  // below shows it was removed, not that it was never made.
  h.clock.second = 19;
  h.transfer.RetryPendingOutputs();  // the next tick
  TransferFromDevice(kHandle, h, L"USB 1 (Tandor USB)");
  EXPECT_EQ(h.converted.size(), 1u);
  EXPECT_THAT(BackupFiles(), ElementsAre("2018012901140509.txt"));
  EXPECT_EQ(h.Undeleted(), 0u);
}

// The first write of a fixed name under "anhängen" is journaled like every
// try: cut off right after its rename, the next start finds it written and
// appends nothing.
TEST_F(ExistingFileTest, AFirstWriteCutOffRightAfterItsRenameIsNotAppendedAgain) {
  FakeHost& h = Host(Output::kFixedCsv, ExistingFile::kAppend);
  const stdfs::path out = Out(Output::kFixedCsv);
  h.library.terminal_bytes = "Kopf\r\n0001\r\n";
  TransferFromDevice(kHandle, h, L"USB 0");
  ASSERT_EQ(ReadFile(out), "Nr\r\n0001\r\n");
  // As the disk stood right after the rename: the whole temporary file noted, then gone.
  const std::string scratch = ScratchNameOf(out.string());
  const std::string text = test::ReadBytes(h.journal.File());
  // Cutting the journal's text in front of this entry takes away the note that delivery 1 was
  // written and keeps what was recorded earlier. The output already holds the record and the
  // temporary file is gone, just as after a hard end between the rename and that note.
  const std::size_t written = text.find("stand\t1\tgeschrieben");
  ASSERT_NE(written, std::string::npos) << text;
  test::WriteBytes(h.journal.File(), text.substr(0, written));
  ASSERT_NE(test::ReadBytes(h.journal.File()).find("temporaer\t1\t" + scratch + "\t1"), std::string::npos)
      << "noted whole before its rename";
  // Load replaces the finished state in memory with the shortened file, so delivery 1 is pending
  // again. The retry sees the temporary file noted as complete and no longer there, concludes that
  // the rename came, and settles the delivery without writing.
  h.journal.Load();
  ASSERT_EQ(h.journal.Pending().size(), 1u);
  h.transfer.RetryPendingOutputs();
  EXPECT_EQ(ReadFile(out), "Nr\r\n0001\r\n") << "its records once";
  EXPECT_THAT(h.journal.Pending(), IsEmpty());
}

}  // namespace
}  // namespace tandor
