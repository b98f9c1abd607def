#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "activity_log.h"
#include "delivery.h"
#include "delivery_history.h"
#include "delivery_journal.h"
#include "output_writer.h"
#include "setting_table.h"

namespace tandor {

// What one try of a delivery's output came to: the one outcome of every
// path (first try, retry, restart, "Erneut ausgeben", every existing-file
// rule).
struct OutputOutcome {
  enum class State { kWritten, kWaiting, kPending };
  State state = State::kPending;
  std::string output;                // the file it was to write
  std::wstring reason;               // why not
  const wchar_t* refusal = nullptr;  // the layout's own message
  std::optional<std::uint64_t> records;
  bool news = true;  // a change worth a history line
};

// The output steps of one delivery, each journaled before the step it
// allows. A try that a hard end cut off is settled first: a whole temporary
// file that is gone was renamed, so the output is written; any other
// leftover goes and the output is written again.
class DeliverySteps {
 public:
  DeliverySteps(DeliveryJournal& journal, ActivityLog& log, HistorySink* history, Conversion convert)
      : journal_(journal), log_(log), history_(history), convert_(std::move(convert)) {}

  // One try of the output of delivery number with the settings s; written
  // is the history's event when it is written.
  // A first try logs its failure before the journal does.
  OutputOutcome TryOutput(std::uint64_t number, const SettingsSnapshot& s,
                          HistoryEvent written = HistoryEvent::kWritten, bool first_try = false);

  // The history's line of an event of d.
  HistoryLine Facts(const Delivery& d, HistoryEvent event) const;
  void Tell(HistoryLine line) const;

 private:
  std::optional<OutputOutcome> SettleCutOffTry(const Delivery& d);
  void Superseded(std::uint64_t number, const std::string& output);

  DeliveryJournal& journal_;
  ActivityLog& log_;
  HistorySink* history_;
  Conversion convert_;
};

// The tooltip's line for an output that waits for file to be taken.
std::wstring WaitingHint(const std::string& file);

}  // namespace tandor
