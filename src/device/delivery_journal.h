#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "activity_log.h"
#include "log_file.h"
#include "sha256.h"

namespace tandor {

// A delivery whose delete on the terminal failed: the same bytes from the same
// terminal path are delivered already.
struct ReceivedDelivery {
  std::string remote_path;
  FileDigest digest;
  bool operator==(const ReceivedDelivery&) const = default;
};

enum class OutputKind { kCsv, kCopy };

// A delivery's CSV file or unchanged copy that could not be written yet. It is
// tried again from its backup copy with the settings of that moment.
struct PendingOutput {
  std::uint64_t sequence = 0;  // delivery order
  std::string backup;          // the backup copy
  OutputKind kind = OutputKind::kCsv;
  std::string output;   // the file it was to write; empty where not known
  std::wstring reason;  // why the last try failed
  bool operator==(const PendingOutput&) const = default;
};

// What must outlast the process so that nothing is delivered twice and nothing
// is left undelivered: the received deliveries not yet deleted on their
// terminal and the pending outputs, each at most kMaxEntries, the oldest
// dropped first with a log line. Every change is written to the file at once
// and durably. Paths are the ANSI bytes the device layer hands around.
class DeliveryJournal {
 public:
  using Clock = std::function<ClockReading()>;
  static constexpr std::size_t kMaxEntries = 64;

  // An empty file keeps the journal in memory only.
  DeliveryJournal(std::filesystem::path file, ActivityLog& log, Clock clock);

  // Reads the file. A missing file is an empty journal. One that cannot be
  // read is set aside as <file>.defekt-<stamp> with a log line and the journal
  // starts empty. Never throws.
  void Load();

  bool Received(const std::string& remote_path, const FileDigest& digest) const;
  void RememberReceived(const std::string& remote_path, const FileDigest& digest);
  void ForgetReceived(const std::string& remote_path, const FileDigest& digest);

  // The number of the next delivery, taken before its output is tried.
  std::uint64_t NextDelivery();

  // The output of delivery output.sequence failed (again): it is pending, with
  // this reason and name. The first failure and a changed reason are logged.
  void OutputFailed(PendingOutput output);

  // The output of delivery sequence is written to output (pending or not).
  // Pending outputs of older deliveries for the same name are dropped, since
  // that name already holds newer data.
  void OutputWritten(std::uint64_t sequence, const std::string& output);

  // The pending output of delivery sequence is given up (its backup is gone).
  void DropPending(std::uint64_t sequence, const std::wstring& why);

  const std::vector<ReceivedDelivery>& ReceivedDeliveries() const { return received_; }
  // In delivery order.
  const std::vector<PendingOutput>& Pending() const { return pending_; }
  bool IsPending(std::uint64_t sequence) const;
  const std::filesystem::path& File() const { return file_; }

 private:
  void Save();
  void SetAside(const std::wstring& why);

  std::filesystem::path file_;
  ActivityLog& log_;
  Clock clock_;
  std::vector<ReceivedDelivery> received_;
  std::vector<PendingOutput> pending_;
  std::uint64_t next_sequence_ = 1;
};

// The journal's file text, and back. Parse answers false for anything it
// does not fully understand: another version, a damaged or cut-off file,
// more entries or longer lines than this program writes.
std::string JournalText(const std::vector<ReceivedDelivery>& received,
                        const std::vector<PendingOutput>& pending, std::uint64_t next_sequence);
bool ParseJournal(std::string_view text, std::vector<ReceivedDelivery>& received,
                  std::vector<PendingOutput>& pending, std::uint64_t& next_sequence);

}  // namespace tandor
