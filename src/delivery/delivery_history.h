#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log_file.h"
#include "sha256.h"

namespace tandor {

// What happened to a delivery, one line each.
enum class HistoryEvent {
  kReceived,      // "empfangen": downloaded and owed
  kWritten,       // "geschrieben": its CSV file or copy is there
  kPending,       // "ausstehend": not written, tried again
  kWaiting,       // "gewartet": its fixed name is still taken
  kDeleteFailed,  // "Löschen fehlgeschlagen": still on the terminal
  kRewritten,     // "erneut ausgegeben": written again from its backup
  kDiscarded,     // "verworfen": given up by the user; its data stays in the backup
  kDeleted,       // "gelöscht": a delete that failed before has now worked
};

std::wstring_view HistoryEventText(HistoryEvent event);

// One event. Every line carries what names its delivery, so that each reads
// on its own. Paths are the ANSI bytes the layers hand around.
struct HistoryLine {
  HistoryEvent event = HistoryEvent::kReceived;
  std::uint64_t number = 0;  // the delivery's number in the journal
  ClockReading time;         // stamped by the history
  std::wstring terminal;     // "USB 0", "COM5", "WLAN"
  std::string remote;        // the file's path on the terminal
  std::optional<std::uint64_t> size;
  std::string digest;  // the first 16 hex digits of its SHA-256
  std::string backup;
  std::string output;
  std::optional<std::uint64_t> records;
  std::optional<std::uint64_t> cut_values;  // values cut at their first blank
  std::wstring reason;                      // why it failed
  bool operator==(const HistoryLine&) const = default;
};

// Where the transfer tells each event of a delivery.
class HistorySink {
 public:
  virtual ~HistorySink() = default;
  virtual void Record(HistoryLine line) = 0;
};

// The first 16 hex digits of the digest, lower case.
std::string DigestPrefix(const FileDigest& digest);

// The file's header and one event as its line, without the line end, quoted
// where a field holds the separator, a quote or a line break.
std::string HistoryHeader();
std::string HistoryCsvLine(const HistoryLine& line);
// A line of ours back; nullopt for anything else.
std::optional<HistoryLine> ParseHistoryCsvLine(std::string_view line);
// Every event of a file's text, in order. A last line without its line end
// was torn by a hard end and is skipped, as are lines that are not ours.
std::vector<HistoryLine> ParseHistoryText(std::string_view text);

// Lieferungen.csv: UTF-8 with its byte-order mark, ";" between the fields and
// a header line, so Excel opens it as it is. Each event is appended and
// flushed at once; at the size limit the file becomes Lieferungen.1.csv,
// replacing an older one. Recording never fails the caller.
class DeliveryHistory final : public HistorySink {
 public:
  using Clock = std::function<ClockReading()>;
  static constexpr std::uintmax_t kSizeLimit = std::uintmax_t{4} << 20;
  static constexpr char kFileName[] = "Lieferungen.csv";
  static constexpr char kOlderFileName[] = "Lieferungen.1.csv";

  // An empty folder keeps nothing.
  DeliveryHistory(std::filesystem::path folder, Clock clock, std::uintmax_t size_limit = kSizeLimit);

  void Record(HistoryLine line) override;
  // The older file's events, then the current one's.
  std::vector<HistoryLine> Read() const;
  // The highest delivery number it names; 0 for none.
  std::uint64_t HighestNumber() const;

  const std::filesystem::path& Path() const { return path_; }
  const std::filesystem::path& OlderPath() const { return older_path_; }

  // After each event recorded (a window showing the history).
  std::function<void()> OnRecorded;

 private:
  void Append(const std::string& line);

  std::filesystem::path folder_;
  std::filesystem::path path_;
  std::filesystem::path older_path_;
  Clock clock_;
  std::uintmax_t size_limit_;
};

// How a delivery stands, from its newest events.
enum class DeliveryState {
  kReceived,        // nothing written yet
  kWritten,         // "geschrieben"
  kPending,         // "ausstehend: <Grund>"
  kWaiting,         // "wartet"
  kDeleteFailed,    // written, but still on the terminal
  kWithoutHistory,  // a backup older than the history: "ohne Verlauf"
  kDiscarded,       // "verworfen" by the user
};

// One delivery as the window shows it.
struct DeliveryRow {
  ClockReading time;  // when it came
  std::wstring terminal;
  std::string remote;
  std::optional<std::uint64_t> size;
  std::optional<std::uint64_t> records;
  std::string backup;
  std::string output;
  DeliveryState state = DeliveryState::kReceived;
  std::wstring reason;
  std::uint64_t number = 0;  // the newest line's
};

std::wstring StateText(const DeliveryRow& row);

// The deliveries of the events, one row per backup, plus a row "ohne
// Verlauf" for each backup in backups that no event names; newest first, at
// most max_rows.
std::vector<DeliveryRow> DeliveryRows(const std::vector<HistoryLine>& lines,
                                      const std::vector<std::string>& backups, std::size_t max_rows = 500);

}  // namespace tandor
