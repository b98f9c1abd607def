#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "csv_step.h"
#include "delivery_journal.h"
#include "transfer.h"

namespace tandor {

// What became of one try of a delivery's output.
struct OutputTry {
  std::string output;  // the file it was to write
  bool written = false;
  std::wstring reason;               // why not
  const wchar_t* refusal = nullptr;  // the layout's own message
  bool waiting = false;              // not tried: a file of its name is still to be taken
  DeliveryJournal::Older older = DeliveryJournal::Older::kSuperseded;
  // Of a written CSV or workbook, for the history.
  std::optional<std::uint64_t> records;
  std::optional<std::uint64_t> cut_values;
};

// Vorhandene_Datei as it applies to an output: only the fixed CSV name and
// the unchanged copy reuse a name; a stamp-named CSV is always new.
ExistingFile ExistingRule(OutputKind kind, const CsvOptions& options);

// Where an append of output writes its new CSV lines first.
std::string AppendPartOf(const std::string& output);
// Removes a part that a hard end left behind.
void DropAppendPart(const std::string& output);

// "anhängen" where output holds data: the new part (the CSV lines without
// header or byte-order mark, or the backup's bytes unchanged) behind it, in a
// new file renamed over it once the journal holds that the rename is coming.
OutputTry AppendOutput(const TransferPorts& p, const CsvOptions& options, const PendingOutput& entry,
                       const std::string& output);

// An append that reached its rename before a hard end: true when the rename
// happened (the output is then written); a temporary file left before it is
// removed and the output is tried again.
bool FinishedAppend(const TransferPorts& p, const PendingOutput& entry);

// The tooltip's line for an output that waits for file to be taken.
std::wstring WaitingHint(const std::string& file);

}  // namespace tandor
