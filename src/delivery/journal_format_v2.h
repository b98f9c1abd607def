#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "delivery.h"
#include "sha256.h"

// The journal's text as versions 1 and 2 wrote it: read once, when an older
// journal is taken over, and written only by tests.
namespace tandor::v2 {

// A delivery whose delete on the terminal failed: the same bytes from the same
// terminal path of the same terminal are delivered already. An entry without
// a terminal (written before terminals were told apart) counts for every one.
struct ReceivedDelivery {
  std::string remote_path;
  FileDigest digest;
  std::wstring terminal;  // "USB 0", "COM5", "WLAN"
  bool operator==(const ReceivedDelivery&) const = default;
};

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

// What the journal holds, as its file holds it.
struct JournalContent {
  std::vector<ReceivedDelivery> received;
  std::vector<PendingOutput> pending;
  std::vector<std::pair<std::uint64_t, DeliveryOrigin>> origins;  // by sequence
  std::uint64_t next_sequence = 1;
  std::vector<std::pair<std::uint64_t, std::string>> appending;  // by sequence: appends about to rename
};

inline constexpr std::size_t kMaxEntries = 64;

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

}  // namespace tandor::v2
