// Times one whole delivery with few and with many outputs waiting in the
// journal, in real temporary folders and with every flush the tool makes:
// each change of a delivery is one line appended to the journal, so what
// waits must not make a delivery slower.
//   delivery_bench [REPETITIONS]     (default 200)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ansi.h"
#include "delivery.h"
#include "delivery_history.h"
#include "delivery_journal.h"
#include "file_system.h"
#include "message_sink.h"
#include "naming.h"
#include "repeat_check.h"
#include "setting_table.h"
#include "sha256.h"
#include "state_lines.h"
#include "terminal_library.h"
#include "transfer.h"

namespace tandor {
namespace {

namespace stdfs = std::filesystem;
using Steady = std::chrono::steady_clock;

// No method of FolderTerminal reads the handle it is passed, so this number selects nothing there.
constexpr Handle32 kHandle = 0x51;
constexpr wchar_t kTerminal[] = L"USB 0";
constexpr char kRemote[] = "\\Daten\\INVENT.TXT";
// Each record is four digits and CR LF, six bytes, and so is the heading line: a file of DataFile
// is 6 + 100 * 6 = 606 bytes.
constexpr int kRecordsPerFile = 100;
// Rounds run before the first sample is kept. They deliver like the timed ones, so they count in
// what is found on disk afterwards: 200 repetitions leave 205 CSV files.
constexpr int kWarmUps = 5;
constexpr int kLoads = 20;

[[noreturn]] void Fail(const std::string& why) {
  throw std::runtime_error(why);
}

// The file a terminal holds for repetition rep: its own records, so no two
// deliveries carry the same bytes.
std::string DataFile(int rep) {
  // The conversion starts at the second line of a text, so this heading takes the place it skips
  // and every record below it is converted.
  std::string text = "Kopf\r\n";
  char record[16];
  for (int i = 0; i < kRecordsPerFile; ++i) {
    // Repetition 3 holds 0300 to 0399. The modulo keeps each record at four digits, the width
    // SettingsIn gives the one field.
    std::snprintf(record, sizeof record, "%04d\r\n", (rep * kRecordsPerFile + i) % 10000);
    text += record;
  }
  return text;
}

void WriteAll(const stdfs::path& path, const std::string& bytes) {
  // Binary, so the CR LF written here reaches the disk unchanged on any platform.
  std::ofstream out(path, std::ios::binary);
  // A file that would not open leaves the stream failed, so this one test covers that case too.
  if (!(out << bytes)) Fail("cannot write " + path.string());
}

std::size_t LinesOf(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces become the end-of-stream iterator. Line ends are counted, so a last line
  // without one is left out, and a file that cannot be opened counts as 0.
  return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
}

class Quiet final : public MessageSink {
 public:
  void ShowMessage(const std::wstring&) override {}
};

// One immutable snapshot, made at construction. Get hands out a further reference to it and copies
// no settings, so reading them weighs next to nothing in the timed part.
class FixedSettings final : public SettingsSource {
 public:
  explicit FixedSettings(SettingsSnapshot s)
      : value_(std::make_shared<const SettingsSnapshot>(std::move(s))) {}
  std::shared_ptr<const SettingsSnapshot> Get() const override { return value_; }

 private:
  std::shared_ptr<const SettingsSnapshot> value_;
};

// The terminal: one folder holding its one file.
class FolderTerminal final : public TerminalLibrary {
 public:
  explicit FolderTerminal(const stdfs::path& folder) : file_(folder / "INVENT.TXT") {}
  const stdfs::path& File() const { return file_; }

  // Reports the file by its presence on disk and ignores the directory asked for. The count is set
  // to 0 first, so an empty folder is a successful listing of nothing and not an error.
  std::int32_t TD_DirList(Handle32, const char*, std::int32_t* count, char* buffer, std::int32_t*) override {
    *count = 0;
    if (!stdfs::exists(file_)) return 0;
    // Zeroed first, because the copies below set only the bytes of the name itself and the rest of
    // the entry must not carry stack contents.
    DirEntry entry{};
    std::memcpy(entry.name, "INVENT", 6);
    std::memcpy(entry.ext, "TXT", 3);
    std::memcpy(buffer, &entry, sizeof entry);
    *count = 1;
    return 0;
  }
  std::int32_t TD_FileDownload(Handle32, const char*, const char* local, std::int32_t) override {
    // The library's convention is 0 for success, the reverse of the bool returned here.
    return fs::CopyFileReplace(file_.string(), local) ? 0 : 1;
  }
  std::int32_t TD_FileDelete(Handle32, const char*) override {
    // The file really goes, which is what lets the next repetition put down a new one and the
    // check of TerminalDelivery see that the delete was asked for.
    return fs::RemoveFile(file_.string()) ? 0 : 1;
  }

  // Never called by a delivery.
  std::int32_t TD_Prepare(std::int32_t) override { return -1; }
  std::int32_t TD_USBEnumerate() override { return -1; }
  std::int32_t TD_USBNameLength() override { return -1; }
  std::int32_t TD_USBName(std::int32_t, char*, std::int32_t*) override { return -1; }
  Handle32 TD_Open(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t, std::int32_t, NotifyTarget*) override {
    return 0;
  }
  std::int32_t TD_Close(Handle32) override { return -1; }
  std::int32_t TD_MSGRegister(Handle32, std::uint32_t) override { return -1; }
  std::int32_t TD_MSGReceive(std::uint32_t, std::uint32_t*, std::uint32_t*, std::uint32_t*, char*,
                             char*) override {
    return -1;
  }
  std::int32_t TD_FileUpload(Handle32, const char*, const char*, std::int32_t, std::int32_t) override {
    return -1;
  }

 private:
  stdfs::path file_;
};

// Stamp-named CSV beside its backup: the timed output never shares the fixed
// name the waiting ones are owed to.
SettingsSnapshot SettingsIn(const stdfs::path& root) {
  SettingsSnapshot s;
  s.Source_Datei = L"\\Daten\\INVENT.TXT";
  s.Sicherungspfad = (root / "backup").wstring() + L"/";
  s.Ausgabepfad = (root / "out").wstring() + L"/";
  // The check after a terminal delivery fails when the file is still there, so the benchmark
  // depends on this being on.
  s.Datei_loeschen = true;
  s.Format_aendern = true;
  // One field of four characters, which is exactly one record of DataFile without its line end.
  s.Feldlaengen = L"Nr=4\r\n";
  s.Felderbezeichner = true;
  s.CSV_Ordner = 0;
  s.DateiFormat = 0;
  s.Dateiendung = L".csv";
  return s;
}

// SeededFile passes its own folder here, so the path stays inside that seed folder even after the
// journal is copied to a Site with another root.
std::string FixedOutput(const stdfs::path& root) {
  return (root / "out" / "bestand.csv").string();
}

// `waiting` owed outputs, each as a delivery leaves it whose file the import
// has not yet taken: all for one fixed name, so none is written while the
// timed ones run. Every fourth one failed instead.
void Seed(DeliveryJournal& journal, std::size_t waiting, const std::string& output,
          const stdfs::path& backups) {
  for (std::size_t i = 0; i < waiting; ++i) {
    Delivery d;
    d.number = journal.NextDelivery();
    d.backup = (backups / ("seed-" + std::to_string(i) + ".txt")).string();
    d.output = output;
    d.terminal = kTerminal;
    d.remote = kRemote;
    // The size alone tells the seeded digests apart: the hash byte below repeats after 256
    // entries, while 1000 + i does not within one seeding.
    d.digest.size = 1000 + i;
    d.digest.sha256[0] = static_cast<std::uint8_t>(i);
    d.delete_wanted = true;
    // Already deleted on the terminal, so the CSV output is all that is left owing.
    d.deleted = true;
    // Owe must come first, since the marks refer to the delivery by its number. With 10 entries, i
    // = 3 and i = 7 are marked failed and the other eight waiting.
    const bool ok =
        journal.Owe(d) && (i % 4 == 3 ? journal.MarkFailed(d.number, output, L"Zugriff verweigert")
                                      : journal.MarkWaiting(d.number, output));
    if (!ok) Fail("cannot seed the journal " + journal.File().string());
  }
  // Failed entries count as pending just as waiting ones do, so the total has to equal the number
  // seeded.
  if (journal.PendingCount() != waiting) Fail("the seeded journal holds the wrong count");
}

// Seeds a journal once per size. Each Site then works on its own copy, so runs with the same
// number waiting start from the same bytes, and the seeding, which flushes for each entry, is not
// repeated.
stdfs::path SeededFile(const stdfs::path& folder, std::size_t waiting) {
  stdfs::create_directories(folder);
  const stdfs::path file = folder / "Tandor_CSV.journal";
  DeliveryJournal journal(file, NoActivityLog(), {});
  journal.Load();
  Seed(journal, waiting, FixedOutput(folder), folder);
  return file;
}

// A finished delivery leaves no entry of its own and touches none of the seeded ones, so the count
// must be back where it was. One more means the timed delivery is still owed, one fewer that a
// seeded one was taken.
void StillOwed(const DeliveryJournal& journal, std::size_t waiting, const char* what, int rep) {
  if (journal.PendingCount() != waiting)
    Fail(std::string(what) + " " + std::to_string(rep) + " with " + std::to_string(waiting) +
         " waiting left " + std::to_string(journal.PendingCount()) + " owed: not delivered");
}

// One installation: terminal, backups, the journal (a copy of a seeded one),
// the history and the transfer over them.
struct Site {
  // Members are built in the order they are declared, so root has to stay the first of them:
  // terminal, settings, journal and history all take their paths from it. The transfer's clock
  // captures this, so a Site must stay where it was built and not be copied or moved.
  Site(const stdfs::path& folder, const stdfs::path& seeded)
      : root(folder),
        terminal(root / "terminal"),
        settings(SettingsIn(root)),
        journal(root / "journal" / "Tandor_CSV.journal", NoActivityLog(), {}),
        history(root / "journal", [] { return ClockReading{2027, 1, 5, 12, 0, 0}; }) {
    // The journal folder has to exist before the seeded file is copied into it.
    for (const char* d : {"terminal", "backup", "out", "journal"}) stdfs::create_directories(root / d);
    stdfs::copy_file(seeded, journal.File());
    // Load comes after the copy, and the transfer is built after Load, so it starts with the
    // seeded deliveries already in the journal.
    journal.Load();
    // The baseline StillOwed compares with after each repetition.
    waiting = journal.PendingCount();
    transfer.emplace(TransferPorts{.library = terminal,
                                   .settings = settings,
                                   .messages = messages,
                                   .log = NoActivityLog(),
                                   .journal = journal,
                                   .states = states,
                                   .now = [this] { return Now(); },
                                   .history = &history});
  }
  // Each reading moves the clock on by a second: the first gives 12:00:00, the next 12:00:01.
  // Names made from the time therefore differ however fast the repetitions follow each other.
  LocalTime Now() {
    const LocalTime t = clock;
    clock = NextSecond(clock);
    return t;
  }
  // Draws from the same clock as the transfer, so a backup named here does not share its second
  // with a time the transfer has read.
  std::string Backup() { return LocalDataFileName(SettingsIn(root).Sicherungspfad, Now()); }
  stdfs::path root;
  FolderTerminal terminal;
  FixedSettings settings;
  Quiet messages;
  StateLines states{NoActivityLog(), {}};
  DeliveryJournal journal;
  DeliveryHistory history;
  // Filled at the end of the constructor, and declared after the ports it is given, so it is
  // destroyed before them.
  std::optional<Transfer> transfer;
  std::size_t waiting = 0;
  LocalTime clock{2027, 1, 5, 12, 0, 0};
};

// What is timed of one repetition, with what is made ready before it and
// checked after it untimed.
struct Step {
  // prepare and check may be left empty, but run must be set. All three get the same number within
  // a repetition, counted from 0 with the warm-ups included.
  std::function<void(int)> prepare;
  std::function<void(int)> run;
  std::function<void(int)> check;
};

struct Samples {
  std::vector<double> ms;
  // Sorts a copy, so the samples stay in the order they were taken. An even count takes the middle
  // two: 1, 2, 3 and 10 ms give 2.5. At least one sample is needed, which main ensures by refusing
  // fewer than one repetition.
  double Median() const {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  double Max() const { return *std::max_element(ms.begin(), ms.end()); }
  double Mean() const {
    double sum = 0;
    for (const double m : ms) sum += m;
    return sum / static_cast<double>(ms.size());
  }
};

// The steps in turn within each repetition, so a disk that slows down or
// speeds up meanwhile weighs on each alike.
std::vector<Samples> TimeInTurn(int reps, const std::vector<Step>& steps) {
  std::vector<Samples> samples(steps.size());
  // Warm-ups have negative numbers here: 200 repetitions run from -5 to 199, and only those from 0
  // on are kept.
  for (int rep = -kWarmUps; rep < reps; ++rep) {
    // Shifted to start at 0, so the steps can use it as an index and warm-ups get data of their
    // own.
    const int number = rep + kWarmUps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (steps[i].prepare) steps[i].prepare(number);
      const auto start = Steady::now();
      steps[i].run(number);
      // The clock is read before check runs, so the checks on disk and journal stay out of the
      // sample.
      const std::chrono::duration<double, std::milli> took = Steady::now() - start;
      if (rep >= 0) samples[i].ms.push_back(took.count());
      if (steps[i].check) steps[i].check(number);
    }
  }
  return samples;
}

// The terminal's file is there; one tick takes it.
Step TerminalDelivery(Site& site) {
  // The lambdas hold the Site by reference, so it has to outlive the Step.
  return {[&site](int rep) { WriteAll(site.terminal.File(), DataFile(rep)); },
          [&site](int) { site.transfer->TransferFromDevice(kHandle, kTerminal); },
          [&site](int rep) {
            // The outcome of the tick is judged by its effects. A file still on the terminal means
            // the delivery stopped before its delete.
            if (stdfs::exists(site.terminal.File()))
              Fail("terminal delivery " + std::to_string(rep) + " left its file");
            StillOwed(site.journal, site.waiting, "terminal delivery", rep);
          }};
}

// A fresh backup, written again: owed, converted, renamed, journaled and in
// the history, as a delivery is after its download.
Step WrittenAgain(Site& site) {
  // The three functions are copied into the Step, and the Step again into the vector. Shared
  // pointers let all those copies see one path and one outcome; plain captured values would each
  // go their own way.
  auto backup = std::make_shared<std::string>();
  auto outcome = std::make_shared<RewriteOutcome>();
  return {
      [&site, backup](int rep) {
        *backup = site.Backup();
        WriteAll(*backup, DataFile(rep));
      },
      [&site, backup, outcome](int) { *outcome = site.transfer->WriteAgain(*backup, kTerminal, kRemote); },
      [&site, backup, outcome](int rep) {
        if (!outcome->written) Fail("backup " + *backup + " not written again: " + ToAnsi(outcome->reason));
        StillOwed(site.journal, site.waiting, "backup written again", rep);
      }};
}

// What a terminal delivery asks of the journal: the repeat check over it,
// then each entry from owed to written and deleted.
Step JournalWork(DeliveryJournal& journal, const stdfs::path& backups) {
  struct Done {
    bool ok = false;
    std::uint64_t number = 0;
  };
  auto done = std::make_shared<Done>();
  // There is nothing to prepare: this Step makes no data files, and the digest and names built
  // below are part of the timed work.
  return {nullptr,
          [&journal, backups, done](int rep) {
            FileDigest digest;
            // Seeded sizes end at 1000 + 9999 = 10999, so no seeded entry has this size and the
            // repeat check has to find the delivery new.
            digest.size = 500000 + static_cast<std::uint64_t>(rep);
            digest.sha256[1] = static_cast<std::uint8_t>(rep);
            const std::string backup =
                (backups / ("202701051200" + std::to_string(1000 + rep) + ".txt")).string();
            const RepeatCheck check =
                CheckRepeat(journal, kRemote, kTerminal, digest, backup, [](std::uint64_t) { return false; });
            Delivery d;
            d.number = journal.NextDelivery();
            d.backup = backup;
            // Swaps the four characters of ".txt" for ".csv": 2027010512001007.txt becomes
            // 2027010512001007.csv.
            d.output = backup.substr(0, backup.size() - 4) + ".csv";
            d.terminal = kTerminal;
            d.remote = kRemote;
            d.digest = digest;
            d.delete_wanted = true;
            const std::string scratch = d.output + ".tmp";
            done->number = d.number;
            // The chain stops at the first refusal, and the order follows a delivery. MarkWritten
            // comes last: with the delete already noted it completes the entry, which the check
            // then expects to be gone.
            done->ok = check.kind == RepeatCheck::Kind::kNew && journal.Owe(d) &&
                       journal.MarkDeleted(d.number) &&
                       journal.NoteScratch(d.number, scratch, false, d.output) &&
                       journal.NoteScratch(d.number, scratch, true, d.output) &&
                       journal.MarkWritten(d.number, d.output);
          },
          [&journal, done, waiting = journal.PendingCount()](int rep) {
            // Written and deleted: gone from the journal.
            if (!done->ok || journal.Find(done->number))
              Fail("journal work " + std::to_string(rep) + " failed");
            // The count was captured when the Step was built, before its first run, so it is the
            // seeded number.
            StillOwed(journal, waiting, "journal work", rep);
          }};
}

std::size_t CsvFilesIn(const stdfs::path& folder) {
  std::size_t n = 0;
  // Adds the comparison as 0 or 1. Only the folder itself is searched, not folders inside it.
  for (const auto& e : stdfs::directory_iterator(folder)) n += e.path().extension() == ".csv";
  return n;
}

void Line(const char* label, std::size_t waiting, const Samples& s, int reps) {
  std::printf("  %s with %5zu outputs waiting: %7.3f ms (median of %d; mean %.3f, max %.3f)\n", label,
              waiting, s.Median(), reps, s.Mean(), s.Max());
}

void Ratio(const Samples& few, const Samples& many, std::size_t n_few, std::size_t n_many, bool goal = true) {
  // Medians rather than means, so a few slow flushes do not decide the ratio.
  const double ratio = many.Median() / few.Median();
  if (!goal) {
    std::printf("  ratio %zu/%zu: %.2f\n", n_many, n_few, ratio);
    return;
  }
  // Judged on the unrounded value: 2.004 prints as 2.00 and is still marked as over.
  std::printf("  ratio %zu/%zu: %.2f (goal: at most 2)%s\n", n_many, n_few, ratio,
              ratio > 2 ? "  -- over the goal" : "");
}

// Sets the lines in the file against the deliveries still live, which shows how much appended
// history the journal carries.
void JournalFile(const Site& site) {
  const stdfs::path& file = site.journal.File();
  std::printf("  journal after the run with %zu waiting: %.1f KB, %zu lines (%zu deliveries live)\n",
              site.waiting, static_cast<double>(stdfs::file_size(file)) / 1024, LinesOf(file),
              site.journal.Deliveries().size());
}

int Run(int reps) {
  const std::string pattern = (stdfs::temp_directory_path() / "tandor-delivery-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkdtemp writes the folder's real name over the X's, so it needs a writable, zero-terminated
  // buffer.
  name.push_back('\0');
  if (!::mkdtemp(name.data())) Fail("cannot make a folder like " + pattern);
  const stdfs::path root = name.data();
  // Declared before any Site, so it is destroyed after them, when their journals are closed. It
  // also runs when Fail throws. The error code overload keeps a failed removal from throwing out
  // of the destructor.
  struct Cleanup {
    stdfs::path root;
    ~Cleanup() {
      std::error_code ignored;
      stdfs::remove_all(root, ignored);
    }
  } cleanup{root};
  // The stamp-named CSV's name is cut at the first '.' of its backup's path.
  if (root.string().find('.') != std::string::npos)
    Fail("the temporary folder " + root.string() + " holds a '.'; set TMPDIR to a folder without one");

  constexpr std::size_t kFew = 10;
  constexpr std::size_t kTaken = kMaxWaitingOutputs;
  constexpr std::size_t kMany = 10000;
  std::printf("delivery benchmark in %s, %d repetitions per case, %d records per file,\n", root.c_str(), reps,
              kRecordsPerFile);
  std::printf(
      "each waiting output owed to one fixed name, the timed one a stamp-named CSV beside its backup\n");
  std::map<std::size_t, stdfs::path> seeded;
  for (const std::size_t n : {kFew, kTaken, kMany})
    seeded[n] = SeededFile(root / ("seed-" + std::to_string(n)), n);

  {
    Site few(root / "terminal-few", seeded[kFew]);
    Site taken(root / "terminal-taken", seeded[kTaken]);
    const auto t = TimeInTurn(reps, {TerminalDelivery(few), TerminalDelivery(taken)});
    // One CSV per run, warm-ups included. A missing one shows here even where the journal looked
    // right.
    for (const Site* s : {&few, &taken})
      if (CsvFilesIn(s->root / "backup") != static_cast<std::size_t>(reps + kWarmUps))
        Fail("a terminal delivery wrote no CSV file");
    std::printf(
        "\nterminal delivery, Transfer::TransferFromDevice: listing, download into the backup folder, the\n"
        "journal's entries, delete on the terminal, the CSV written and renamed into place, the history "
        "lines\n"
        "(with more than %zu waiting no new file is taken: the 10000 case is timed below in two parts)\n",
        kMaxWaitingOutputs);
    Line("delivery", kFew, t[0], reps);
    Line("delivery", kTaken, t[1], reps);
    Ratio(t[0], t[1], kFew, kTaken, false);
  }

  // These two live to the end of Run, outside a block of their own, because the last part reads
  // back the journal again_many leaves.
  Site again_few(root / "again-few", seeded[kFew]);
  Site again_many(root / "again-many", seeded[kMany]);
  {
    const auto t = TimeInTurn(reps, {WrittenAgain(again_few), WrittenAgain(again_many)});
    std::printf(
        "\ndelivery of a backup, Transfer::WriteAgain of a fresh backup file: owed in the journal, the CSV\n"
        "written and renamed into place, the journal's entries, the history lines (all but the terminal)\n");
    Line("delivery", kFew, t[0], reps);
    Line("delivery", kMany, t[1], reps);
    Ratio(t[0], t[1], kFew, kMany);
    JournalFile(again_few);
    JournalFile(again_many);
  }
  {
    // Fresh copies of the seeded journals, so lines appended by the runs above do not weigh on
    // these.
    Site few(root / "journal-few", seeded[kFew]);
    Site many(root / "journal-many", seeded[kMany]);
    // The same work without a file shows what the disk's flushes hide.
    DeliveryJournal few_memory({}, NoActivityLog(), {});
    DeliveryJournal many_memory({}, NoActivityLog(), {});
    Seed(few_memory, kFew, FixedOutput(root), root);
    Seed(many_memory, kMany, FixedOutput(root), root);
    const auto t = TimeInTurn(
        reps, {JournalWork(few.journal, few.root / "backup"), JournalWork(many.journal, many.root / "backup"),
               JournalWork(few_memory, root), JournalWork(many_memory, root)});
    std::printf(
        "\nthe journal's part of a terminal delivery: CheckRepeat over it, Owe, MarkDeleted, NoteScratch "
        "x2,\n"
        "MarkWritten, each line appended and flushed\n");
    Line("journal", kFew, t[0], reps);
    Line("journal", kMany, t[1], reps);
    Ratio(t[0], t[1], kFew, kMany);
    JournalFile(many);
    std::printf("the same in memory only (no file): what grows with the outputs waiting\n");
    Line("journal", kFew, t[2], reps);
    Line("journal", kMany, t[3], reps);
    Ratio(t[2], t[3], kFew, kMany, false);
  }
  {
    const stdfs::path& file = again_many.journal.File();
    Samples loads;
    std::size_t pending = 0;
    for (int i = 0; i < kLoads; ++i) {
      // A new object each round, built before the clock starts, so the sample is the reading alone
      // and begins with an empty journal.
      DeliveryJournal journal(file, NoActivityLog(), {});
      const auto start = Steady::now();
      journal.Load();
      const std::chrono::duration<double, std::milli> took = Steady::now() - start;
      loads.ms.push_back(took.count());
      pending = journal.PendingCount();
    }
    // The backups written above were all completed, so exactly the seeded 10000 must come back.
    if (pending != kMany) Fail("the journal read back holds " + std::to_string(pending) + " owed outputs");
    std::printf(
        "\nLoad() of the journal left by the backups above (%zu outputs waiting, %zu lines): %.2f ms "
        "(median of %d)\n",
        pending, LinesOf(file), loads.Median(), kLoads);
  }
  return 0;
}

}  // namespace
}  // namespace tandor

int main(int argc, char** argv) {
  // Text that is no number gives 0, so "delivery_bench abc" ends in the usage message.
  const int reps = argc > 1 ? std::atoi(argv[1]) : 200;
  if (argc > 2 || reps < 1) {
    std::fprintf(stderr, "usage: delivery_bench [REPETITIONS]\n");
    // 2 stands for a wrong call, 1 below for a run that failed.
    return 2;
  }
  try {
    return tandor::Run(reps);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "delivery_bench: %s\n", e.what());
    return 1;
  }
}
