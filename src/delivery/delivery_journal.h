#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "activity_log.h"
#include "delivery.h"
#include "log_file.h"

namespace tandor {

struct JournalEvent;

// A delivery's output not yet written, as the retry and the tests see it.
struct PendingOutput {
  std::uint64_t sequence = 0;  // delivery order
  std::string backup;
  OutputKind kind = OutputKind::kCsv;
  std::string output;   // the file it was to write; empty where not known
  std::wstring reason;  // why the last try failed; empty while owed and not yet tried
  bool operator==(const PendingOutput&) const = default;
};

// What must outlast the process so that nothing is delivered twice and nothing
// is left undelivered: every delivery whose output is owed or whose file may
// still be on its terminal. Each change is one line appended and flushed to
// the file before the step it allows; the file is rewritten whole (by a new
// file and a rename) only when it has grown well beyond what it holds, so the
// cost of a change does not grow with what waits. There is no cap: nothing is
// dropped behind the user's back. Paths are the ANSI bytes the device layer
// hands around.
class DeliveryJournal {
 public:
  using Clock = std::function<ClockReading()>;

  // Without a file: in memory only (tests, a window without its process), or,
  // where the process needs one, never writable, so nothing is collected.
  enum class WithoutFile { kMemoryOnly, kUnwritable };

  DeliveryJournal(std::filesystem::path file, ActivityLog& log, Clock clock,
                  WithoutFile without_file = WithoutFile::kMemoryOnly);

  // Reads the file. A missing file is an empty journal; one of an older
  // version is taken over. One that cannot be read is closed and set aside
  // as <file>.defekt-<stamp> with a log line, never overwritten, and the
  // journal starts empty. One a newer version wrote is left as it is and the
  // journal is not writable while it is there. Never throws.
  void Load();

  // Numbers never come again: not below this (the history's highest, so a
  // journal set aside or lost costs no number).
  void KeepNumbersAbove(std::uint64_t highest);
  // The number of the next delivery.
  std::uint64_t NextDelivery();

  // Whether the journal can be written now; tries for real when the last
  // write failed.
  bool Writable();
  // Why not; empty while it can be written.
  const std::wstring& WriteFailure() const { return write_failure_; }
  // A newer version's journal is in the way: nothing may be collected.
  bool WrittenByNewerVersion() const { return newer_; }

  // Each change below is durable when it answers true; false leaves the
  // delivery as it was on the disk (and, for Owe, not owed at all).
  // Written ahead of the delete on the terminal: the delivery is owed.
  bool Owe(const Delivery& delivery);
  bool MarkDeleted(std::uint64_t number);
  bool MarkMoved(std::uint64_t number, const std::wstring& terminal);
  // The temporary file of a try and the output it becomes, before it is
  // created (whole false) and once it is whole, before its rename (whole
  // true); an empty path: none.
  bool NoteScratch(std::uint64_t number, const std::string& path, bool whole, const std::string& output = {});
  bool MarkWritten(std::uint64_t number, const std::string& output);
  bool MarkWaiting(std::uint64_t number, const std::string& output);
  bool MarkFailed(std::uint64_t number, const std::string& output, const std::wstring& reason);
  // log_line, where given, is the log's line in place of the usual one.
  bool GiveUp(std::uint64_t number, const std::wstring& why, const std::wstring& log_line = {});

  const Delivery* Find(std::uint64_t number) const;
  // Every delivery it holds, by number.
  const std::map<std::uint64_t, Delivery>& Deliveries() const { return live_; }
  // The numbers of those that may still be on their terminal, so that the
  // repeat check need not walk every waiting output.
  const std::set<std::uint64_t>& UndeletedNumbers() const { return undeleted_; }
  // The newest delivery whose output is owed from this backup; 0 for none.
  std::uint64_t OwedFrom(const std::string& backup) const;
  // The outputs still owed, in delivery order.
  std::vector<PendingOutput> Pending() const;
  std::size_t PendingCount() const { return pending_count_; }
  bool IsPending(std::uint64_t number) const;
  // Whether an output older than number waits for a file of that name: a
  // newer one then waits behind it.
  bool WaitsBefore(std::uint64_t number, const std::string& output) const;
  // The oldest output that waits; none when none does.
  const Delivery* FirstWaiting() const;

  const std::filesystem::path& File() const { return file_; }
  // Lines in the file now, for the compaction's rule.
  std::size_t LinesInFile() const { return lines_in_file_; }

 private:
  void Clear();
  // The stage, output and reason of d changed durably, its try's temporary
  // file forgotten; d as it was when the line could not be written.
  bool SetStage(Delivery& d, DeliveryStage stage, const std::string& output, const std::wstring& reason);
  void Apply(const JournalEvent& event, std::size_t line);
  bool Append(const JournalEvent& event);
  // The file rewritten with what is live.
  bool Compact();
  bool Failed(const std::wstring& why);
  void SetAside(const std::wstring& why, std::uint64_t highest_seen);
  void TakeOver(std::string_view text);
  void Recount();
  // A delivery that is no longer live leaves the memory.
  void Settle(std::uint64_t number);

  std::filesystem::path file_;
  ActivityLog& log_;
  Clock clock_;
  WithoutFile without_file_;
  std::map<std::uint64_t, Delivery> live_;
  std::set<std::uint64_t> undeleted_;
  std::map<std::string, std::set<std::uint64_t>> owed_by_backup_;
  std::uint64_t highest_ = 0;
  std::size_t pending_count_ = 0;
  std::size_t lines_in_file_ = 0;
  bool rewrite_ = false;  // the next change rewrites the file whole
  bool newer_ = false;
  std::wstring write_failure_;
};

// The delivery's output as the log names it.
std::wstring DescribeOutput(const Delivery& delivery);

}  // namespace tandor
