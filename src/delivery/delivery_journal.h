#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include "activity_log.h"
#include "log_file.h"
#include "sha256.h"

namespace tandor {

// A delivery whose delete on the terminal failed: the same bytes from the same
// terminal path of the same terminal are delivered already. An entry without
// a terminal (written before terminals were told apart) counts for every one.
struct ReceivedDelivery {
  std::string remote_path;
  FileDigest digest;
  std::wstring terminal;  // "USB 0", "COM5", "WLAN"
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
  std::wstring reason;  // why the last try failed; empty while owed and not yet tried
  bool operator==(const PendingOutput&) const = default;
};

// Where an owed delivery came from, written down before its delete.
struct DeliveryOrigin {
  std::wstring terminal;
  std::string remote_path;
  FileDigest digest;  // size 0 and zeros where the backup could not be read
  bool operator==(const DeliveryOrigin&) const = default;
};

// What must outlast the process so that nothing is delivered twice and nothing
// is left undelivered: the received deliveries not yet deleted on their
// terminal and the pending outputs, each at most kMaxEntries, the oldest
// dropped first with a log line. Every change is written to the file at once
// and durably. Paths are the ANSI bytes the layers hand around.
class DeliveryJournal {
 public:
  using Clock = std::function<ClockReading()>;
  static constexpr std::size_t kMaxEntries = 64;

  // Without a file: in memory only (tests, a window without its process), or,
  // where the process needs one, never writable, so nothing is collected.
  enum class WithoutFile { kMemoryOnly, kUnwritable };

  DeliveryJournal(std::filesystem::path file, ActivityLog& log, Clock clock,
                  WithoutFile without_file = WithoutFile::kMemoryOnly);

  // Reads the file. A missing file is an empty journal. One that cannot be
  // read is set aside as <file>.defekt-<stamp> with a log line and the journal
  // starts empty. Never throws.
  void Load();

  bool Received(const std::string& remote_path, const FileDigest& digest,
                std::wstring_view terminal = {}) const;
  void RememberReceived(const std::string& remote_path, const FileDigest& digest,
                        std::wstring_view terminal = {});
  void ForgetReceived(const std::string& remote_path, const FileDigest& digest,
                      std::wstring_view terminal = {});
  // The terminal no longer holds these bytes at remote_path (its listing does
  // not show the file, or it gave other bytes): what was remembered of it goes.
  void ForgetReceivedUnlessSame(const std::string& remote_path, std::wstring_view terminal,
                                const std::optional<FileDigest>& now_there = std::nullopt);

  // The number of the next delivery, taken before its output is tried.
  std::uint64_t NextDelivery();

  // Written ahead of the delete on the terminal: the delivery is owed, its
  // output is tried until it is written, across restarts. True only once the
  // journal is durably on disk; false (and nothing owed) when it could not be
  // written, or the entry would not fit the reader's limits: then nothing may
  // be deleted.
  bool Owe(const PendingOutput& output, const DeliveryOrigin& origin);

  // Whether the journal can be written now: writes it.
  bool Writable();
  // Why the last write failed; empty while it can be written.
  const std::wstring& WriteFailure() const { return write_failure_; }

  // The output of delivery output.sequence failed (again): it is pending, with
  // this reason and name. The first failure and a changed reason are logged.
  void OutputFailed(PendingOutput output);

  // The output of delivery output.sequence waits until no file is at
  // output.output: pending, not failed. Logged when it begins to wait for
  // that name. Kept in the file only as its reason: the first try after a
  // start finds the file again.
  void OutputWaiting(PendingOutput output);
  // Whether the output of a delivery older than sequence waits for a file of
  // that name: a newer one then waits behind it.
  bool WaitsBefore(std::uint64_t sequence, const std::string& output) const;
  // The oldest output that waits; none when none does.
  const PendingOutput* FirstWaiting() const;
  // The append of delivery sequence is about to rename temporary over its
  // output: true once that is durably written down (an entry too long for
  // the reader is refused). An empty temporary takes it back.
  bool Appending(std::uint64_t sequence, const std::string& temporary);
  // The temporary file of an append that was about to be renamed; empty
  // where none was. Gone by the next start, the rename happened.
  std::string AppendingOf(std::uint64_t sequence) const;

  // What a written output did to older pending outputs for the same name.
  enum class Older {
    kSuperseded,  // replaced: the name holds newer data, they are dropped
    kStillOwed,   // appended or written where no file was: they still come
  };
  // The output of delivery sequence is written to output (pending or not).
  void OutputWritten(std::uint64_t sequence, const std::string& output, Older older = Older::kSuperseded);

  // The pending output of delivery sequence is given up (its backup is gone).
  void DropPending(std::uint64_t sequence, const std::wstring& why);

  const std::vector<ReceivedDelivery>& ReceivedDeliveries() const { return received_; }
  // Where the owed or pending output of a delivery came from; none for one
  // that failed before it was written ahead.
  std::optional<DeliveryOrigin> Origin(std::uint64_t sequence) const;
  // In delivery order.
  const std::vector<PendingOutput>& Pending() const { return pending_; }
  bool IsPending(std::uint64_t sequence) const;
  const std::filesystem::path& File() const { return file_; }

 private:
  // Holds nothing, as a journal that begins empty.
  void Clear();
  // Takes back the note of an append under way; false where there was none.
  bool DropAppending(std::uint64_t sequence);
  bool Save();
  void SetAside(const std::wstring& why);
  // The oldest pending output goes, with a line, when the list is full.
  void MakeRoomForPending();

  std::filesystem::path file_;
  ActivityLog& log_;
  Clock clock_;
  std::vector<ReceivedDelivery> received_;
  std::vector<PendingOutput> pending_;
  std::vector<std::pair<std::uint64_t, DeliveryOrigin>> origins_;
  std::vector<std::uint64_t> waiting_;
  std::vector<std::pair<std::uint64_t, std::string>> appending_;
  std::uint64_t next_sequence_ = 1;
  std::wstring write_failure_;
  WithoutFile without_file_;
};

// What the journal holds, as its file holds it.
struct JournalContent {
  std::vector<ReceivedDelivery> received;
  std::vector<PendingOutput> pending;
  std::vector<std::pair<std::uint64_t, DeliveryOrigin>> origins;  // by sequence
  std::uint64_t next_sequence = 1;
  std::vector<std::pair<std::uint64_t, std::string>> appending;  // by sequence: appends about to rename
};

// The longest line the reader takes; the writer never writes a longer one.
inline constexpr std::size_t kMaxJournalLine = 8192;

// The journal's file text, and back. A text that is not a journal of ours
// (another header, no text) reads as nullopt. Within one, a line that cannot
// be read costs only its own entry: its number goes to bad_lines. Lines may
// end in LF or CR LF.
std::string JournalText(const JournalContent& content);
std::string JournalText(const std::vector<ReceivedDelivery>& received,
                        const std::vector<PendingOutput>& pending, std::uint64_t next_sequence);
std::optional<JournalContent> ParseJournal(std::string_view text,
                                           std::vector<std::size_t>* bad_lines = nullptr);

}  // namespace tandor
