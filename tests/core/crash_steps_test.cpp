// A hard end at every durable step of a delivery, one after the other: each
// create, write, flush, rename and delete of a file and each library call.
// From the chosen step on nothing reaches the disk or the terminal, as after
// a power cut; then the tool starts again on what is on the disk, runs until
// it is quiet, and the promise is checked: every file that left the terminal
// has exactly one whole output, no record went out twice, no temporary file
// of a finished delivery is left and the history agrees with the journal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "delivery_history.h"
#include "delivery_journal.h"
#include "ansi.h"
#include "durable_steps.h"
#include "fake_settings.h"
#include "file_system.h"
#include "recording_activity_log.h"
#include "scripted_terminal.h"
#include "state_lines.h"
#include "transfer.h"
#include "xlsx_reader.h"

namespace tandor {
namespace {

namespace stdfs = std::filesystem;

constexpr Handle32 kHandle = 0x51;

std::string ReadAll(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const stdfs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Ends the process at step `at` (1-based): that step and all after it do
// nothing. A write there puts down its first half.
struct HardEnd {
  long at = 0;  // 0: never
  long steps = 0;
  bool ended = false;

  static fs::StepVerdict Ask(void* self, fs::StepKind kind, std::string_view) {
    auto& h = *static_cast<HardEnd*>(self);
    if (h.ended) return fs::StepVerdict::kEnd;
    if (++h.steps != h.at) return fs::StepVerdict::kGo;
    h.ended = true;
    return kind == fs::StepKind::kWrite ? fs::StepVerdict::kTear : fs::StepVerdict::kEnd;
  }
};

class Observed {
 public:
  explicit Observed(HardEnd& end) { fs::SetStepObserverForTesting(&HardEnd::Ask, &end); }
  ~Observed() { fs::SetStepObserverForTesting(nullptr, nullptr); }
  Observed(const Observed&) = delete;
  Observed& operator=(const Observed&) = delete;
};

enum class Kind { kStampCsv, kFixedCsv, kWorkbook, kCopy };

struct Scenario {
  const char* name;
  Kind kind;
  ExistingFile rule;
  bool old_output;    // a file of the output's name is there before
  bool delete_fails;  // the first delete on the terminal answers 1
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

// The terminal: one folder, one file.
class FolderTerminal : public test::ScriptedTerminal {
 public:
  explicit FolderTerminal(stdfs::path folder) : folder_(std::move(folder)) {
    dir_list = [this](Handle32, const char*, std::int32_t* count, char* buffer, std::int32_t*) {
      if (!fs::MayStep(fs::StepKind::kLibrary, "TD_DirList")) return 1;
      *count = 0;
      if (stdfs::exists(File())) {
        std::memcpy(buffer, "INVENT", 6);
        std::memcpy(buffer + 8, "TXT", 3);
        *count = 1;
      }
      return 0;
    };
    file_download = [this](Handle32, const char*, const char* local, std::int32_t) {
      if (!fs::MayStep(fs::StepKind::kLibrary, "TD_FileDownload")) return 1;
      return fs::CopyFileReplace(File().string(), local) ? 0 : 1;
    };
    file_delete = [this](Handle32, const char*) {
      // Inside the call, before the file is removed: the slow part over Bluetooth.
      if (!fs::MayStep(fs::StepKind::kLibrary, "TD_FileDelete")) return 1;
      if (fail_deletes > 0) {
        --fail_deletes;
        return 1;
      }
      return fs::RemoveFile(File().string()) ? 0 : 1;
    };
  }
  stdfs::path File() const { return folder_ / "INVENT.TXT"; }
  int fail_deletes = 0;

 private:
  stdfs::path folder_;
};

// One start of the tool on the state of the disk.
struct Start {
  Start(const stdfs::path& root, const SettingsSnapshot& s, int fail_deletes)
      : terminal(root / "terminal"),
        settings(s),
        journal(root / "journal" / "Tandor_CSV.journal", log, {}),
        history(root / "journal", [] { return ClockReading{2027, 1, 5, 12, 0, 0}; }) {
    terminal.fail_deletes = fail_deletes;
    journal.KeepNumbersAbove(history.HighestNumber());
    journal.Load();
    transfer.emplace(TransferPorts{.library = terminal,
                                   .settings = settings,
                                   .messages = messages,
                                   .log = log,
                                   .journal = journal,
                                   .states = states,
                                   .now = [this] { return LocalTime{2027, 1, 5, 12, 0, second++}; },
                                   .history = &history,
                                   .free_bytes = [] { return std::optional<std::uint64_t>{}; }});
  }
  void Tick() {
    if (!transfer->ReadyForWork()) return;
    transfer->RetryPendingOutputs();
    transfer->TransferFromDevice(kHandle, L"USB 0");
  }

  struct Quiet final : MessageSink {
    void ShowMessage(const std::wstring&) override {}
  };
  // The log of the last start, to say what it did when a check fails.
  static inline std::vector<std::wstring>* last_log = nullptr;
  ~Start() {
    if (last_log) *last_log = log.lines;
  }
  test::RecordingActivityLog log;
  FolderTerminal terminal;
  test::FakeSettings settings;
  Quiet messages;
  DeliveryJournal journal;
  DeliveryHistory history;
  StateLines states{NoActivityLog(), {}};
  std::optional<Transfer> transfer;
  int second = 0;
};

class CrashSteps : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    root_ = stdfs::temp_directory_path() / ("tandor-crash-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(GetParam().kind == Kind::kCopy) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    for (char& c : const_cast<std::string&>(root_.native()))
      if (c == '\\' || c == ':') c = '_';
    Start::last_log = &last_log_;
  }
  void TearDown() override { stdfs::remove_all(root_); }

  SettingsSnapshot Settings() const {
    const Scenario& c = GetParam();
    SettingsSnapshot s;
    s.Source_Datei = L"\\Daten\\INVENT.TXT";
    s.Sicherungspfad = (root_ / "backup").wstring() + L"/";
    s.Ausgabepfad = (root_ / "out").wstring() + L"/";
    s.Datei_loeschen = true;
    s.Format_aendern = c.kind != Kind::kCopy;
    s.Feldlaengen = L"Nr=4\r\n";
    s.Felderbezeichner = true;
    // A stamp-named CSV lies beside its backup (the folder rule splits at '\\' only).
    s.CSV_Ordner = c.kind == Kind::kStampCsv ? 0 : 1;
    s.DateiFormat = c.kind == Kind::kStampCsv ? 0 : 1;
    s.Dateiendung = L".csv";
    s.Dateiname = L"bestand.csv";
    s.Ausgabeformat = c.kind == Kind::kWorkbook ? 1 : 0;
    s.Vorhandene_Datei = static_cast<int>(c.rule);
    return s;
  }

  stdfs::path Output() const {
    switch (GetParam().kind) {
      case Kind::kCopy:
        return root_ / "out" / "INVENT.TXT";
      case Kind::kWorkbook:
        return root_ / "out" / "bestand.xlsx";
      default:
        return root_ / "out" / "bestand.csv";
    }
  }

  void Fresh() {
    stdfs::remove_all(root_);
    for (const char* d : {"terminal", "backup", "out", "imported", "journal"})
      stdfs::create_directories(root_ / d);
    WriteAll(root_ / "terminal" / "INVENT.TXT", "Kopf\r\n0001\r\n0002\r\n0003\r\n");
    if (GetParam().old_output) {
      if (GetParam().kind == Kind::kCopy) WriteAll(Output(), "Kopf\r\n0000\r\n");
      if (GetParam().kind == Kind::kFixedCsv) WriteAll(Output(), "Nr\r\n0000\r\n");
    }
    imported_ = 0;
  }

  // The import job: takes every output there is, between two ticks.
  // The folder the outputs go to.
  stdfs::path OutFolder() const { return root_ / (GetParam().kind == Kind::kStampCsv ? "backup" : "out"); }
  // Whether a file of OutFolder() is an output (not a backup, not a scratch file).
  static bool IsOutput(const stdfs::path& file) {
    const std::string name = file.filename().string();
    return name.find(".tmp") == std::string::npos && name.find(".teil") == std::string::npos &&
                   name.find(".quelle") == std::string::npos && file.extension() != ".txt"
               ? true
               : file.filename() == "INVENT.TXT";
  }

  void Import() {
    for (const auto& e : stdfs::directory_iterator(OutFolder())) {
      if (!IsOutput(e.path())) continue;
      if (GetParam().rule == ExistingFile::kWait || GetParam().kind == Kind::kStampCsv)
        stdfs::rename(e.path(), root_ / "imported" /
                                    (std::to_string(++imported_) + "-" + e.path().filename().string()));
    }
  }

  // Ticks of a start, the import job between them, until the work is done.
  void RunUntilQuiet(Start& run) {
    for (int i = 0; i < 4; ++i) {
      run.Tick();
      Import();
    }
  }

  std::vector<std::string> Records() const {
    std::vector<std::string> records;
    const auto take = [&](const stdfs::path& file) {
      if (file.extension() == ".xlsx") {
        const auto book = test::ReadWorkbookParts(ReadAll(file));
        EXPECT_TRUE(book) << file;
        if (!book) return;
        for (const auto& [ref, cell] : book->cells)
          if (ref != "A1") records.push_back(cell.text);
        return;
      }
      std::string text = ReadAll(file);
      for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line != "Nr" && line != "Kopf") records.push_back(line);
      }
    };
    for (const auto& e : stdfs::directory_iterator(OutFolder()))
      if (IsOutput(e.path())) take(e.path());
    for (const auto& e : stdfs::directory_iterator(root_ / "imported")) take(e.path());
    std::sort(records.begin(), records.end());
    return records;
  }

  // The promise, after a start that ran until it was quiet.
  void Check(const std::string& where) {
    SCOPED_TRACE(where);
    std::wstring said;
    for (const auto& line : last_log_) said += line + L"\n";
    SCOPED_TRACE(ToUtf8(said));
    EXPECT_FALSE(stdfs::exists(root_ / "terminal" / "INVENT.TXT")) << "the terminal was emptied";
    std::vector<std::string> expected{"0001", "0002", "0003"};
    const Scenario& c = GetParam();
    if (c.old_output && c.rule != ExistingFile::kReplace) expected.insert(expected.begin(), "0000");
    EXPECT_EQ(Records(), expected) << "every record once";
    for (const auto& e : stdfs::directory_iterator(OutFolder())) {
      const std::string name = e.path().filename().string();
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
      EXPECT_EQ(name.find(".teil"), std::string::npos) << name;
      EXPECT_EQ(name.find(".quelle"), std::string::npos) << name;
    }
    Start after(root_, Settings(), 0);
    EXPECT_TRUE(after.journal.Pending().empty()) << "nothing still owed";
    const auto rows = DeliveryRows(after.history.Read(), {});
    EXPECT_FALSE(rows.empty());
    for (const DeliveryRow& row : rows) EXPECT_EQ(row.state, DeliveryState::kWritten) << row.backup;
  }

  stdfs::path root_;
  int imported_ = 0;
  std::vector<std::wstring> last_log_;
};

TEST_P(CrashSteps, AHardEndAtAnyStepAndAgainInTheRecoveryCostsNoRecordAndDoublesNone) {
  const Scenario& c = GetParam();
  const int fail_deletes = c.delete_fails ? 1 : 0;
  // The whole delivery once, to count its steps.
  Fresh();
  long steps = 0;
  {
    HardEnd none;
    Observed observed(none);
    Start run(root_, Settings(), fail_deletes);
    RunUntilQuiet(run);
    steps = none.steps;
  }
  Check("without a hard end");
  ASSERT_GT(steps, 5);

  long crash_points = 0;
  for (long at = 1; at <= steps; ++at) {
    // The first run ends at step at; the next start finishes the work.
    long recovery_steps = 0;
    {
      Fresh();
      HardEnd end{at};
      Observed observed(end);
      Start run(root_, Settings(), fail_deletes);
      RunUntilQuiet(run);
    }
    const stdfs::path saved = root_.string() + ".saved";
    stdfs::remove_all(saved);
    stdfs::copy(root_, saved, stdfs::copy_options::recursive);
    {
      HardEnd none;
      Observed observed(none);
      Start run(root_, Settings(), 0);
      RunUntilQuiet(run);
      recovery_steps = none.steps;
    }
    ++crash_points;
    Check("hard end at step " + std::to_string(at));
    if (HasFailure()) break;
    // A second hard end, at each step of that recovery.
    for (long again = 1; again <= recovery_steps && !HasFailure(); ++again) {
      stdfs::remove_all(root_);
      stdfs::copy(saved, root_, stdfs::copy_options::recursive);
      {
        HardEnd end{again};
        Observed observed(end);
        Start run(root_, Settings(), 0);
        RunUntilQuiet(run);
      }
      {
        Start run(root_, Settings(), 0);
        RunUntilQuiet(run);
      }
      ++crash_points;
      Check("hard end at step " + std::to_string(at) + ", then at step " + std::to_string(again) +
            " of the recovery");
    }
    stdfs::remove_all(saved);
    if (HasFailure()) break;
  }
  std::printf("[ crash points ] %s: %ld steps, %ld crash points\n", c.name, steps, crash_points);
  // For the test run's summary.
  if (const char* tally = std::getenv("TANDOR_CRASH_POINTS"))
    std::ofstream(tally, std::ios::app) << c.name << " " << crash_points << "\n";
}

const Scenario kScenarios[] = {
    {"CsvByStamp", Kind::kStampCsv, ExistingFile::kReplace, false, false},
    {"CsvByStampDeleteFails", Kind::kStampCsv, ExistingFile::kReplace, false, true},
    {"FixedCsvReplace", Kind::kFixedCsv, ExistingFile::kReplace, true, false},
    {"FixedCsvWait", Kind::kFixedCsv, ExistingFile::kWait, true, false},
    {"FixedCsvAppendFirstWrite", Kind::kFixedCsv, ExistingFile::kAppend, false, false},
    {"FixedCsvAppend", Kind::kFixedCsv, ExistingFile::kAppend, true, false},
    {"Workbook", Kind::kWorkbook, ExistingFile::kReplace, false, false},
    {"WorkbookWait", Kind::kWorkbook, ExistingFile::kWait, false, false},
    {"CopyReplace", Kind::kCopy, ExistingFile::kReplace, true, false},
    {"CopyWait", Kind::kCopy, ExistingFile::kWait, true, false},
    {"CopyAppendFirstWrite", Kind::kCopy, ExistingFile::kAppend, false, false},
    {"CopyAppend", Kind::kCopy, ExistingFile::kAppend, true, true},
};

INSTANTIATE_TEST_SUITE_P(EveryOutput, CrashSteps, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tandor
