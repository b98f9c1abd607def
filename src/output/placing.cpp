#include "placing.h"

#include "ansi.h"
#include "append_file.h"
#include "file_system.h"
#include "scratch_names.h"

namespace tandor {
namespace {

const wchar_t kJournalRefused[] = L"das Lieferjournal kann nicht geschrieben werden";

// The files of this try; the new records it is made from stay for the caller.
void Clean(const std::string& scratch) {
  for (const std::string& file : {scratch, ScratchPartOf(scratch)})
    if (fs::FileExists(file)) fs::RemoveFile(file);
}

Placed Failed(Placed placed, std::wstring reason) {
  placed.result = Placed::Result::kFailed;
  placed.reason = std::move(reason);
  return placed;
}

}  // namespace

Placed PlaceOutput(OutputWriter& writer, ExistingFile rule, const std::string& source,
                   const std::string& backup, PlaceNotes& notes, ActivityLog& log) {
  Placed placed;
  placed.output = writer.FinalName(backup);
  const std::string& output = placed.output;
  const std::string scratch = writer.ScratchName(output);
  // Twice at most: a free name that another writer took meanwhile is
  // appended to the second time.
  for (int round = 0; round < 2; ++round) {
    const bool taken = fs::FileExists(output);
    if (rule == ExistingFile::kWait && taken) {
      placed.result = Placed::Result::kWaiting;
      return placed;
    }
    // An empty file is no data to go behind: a whole new one replaces it.
    placed.appended = rule == ExistingFile::kAppend && taken && fs::FileSize(output).value_or(0) > 0;
    if (!notes.Begins(scratch, output)) return Failed(placed, kJournalRefused);
    // A leftover of this very process; another writer's names differ.
    Clean(scratch);
    if (placed.appended) {
      const std::string part_file = ScratchPartOf(scratch);
      placed.part = writer.Write(source, part_file, output, true);
      if (!placed.part.written) return Failed(placed, placed.part.reason);
      std::wstring error;
      const bool combined = WriteAppended(output, part_file, scratch, error);
      fs::RemoveFile(part_file);
      if (!combined) return Failed(placed, error);
    } else {
      placed.part = writer.Write(source, scratch, output, false);
      if (!placed.part.written) return Failed(placed, placed.part.reason);
    }
    if (!notes.Whole(scratch, output)) {
      Clean(scratch);
      return Failed(placed, kJournalRefused);
    }
    const bool replaces = rule == ExistingFile::kReplace || (rule == ExistingFile::kAppend && taken);
    if (replaces ? fs::MoveReplacing(scratch, output) : fs::MoveToNewName(scratch, output)) {
      log.Write(writer.WrittenLine(output, placed.part, placed.appended, backup));
      log.Delivered(output);
      placed.result = Placed::Result::kWritten;
      return placed;
    }
    const std::wstring why = fs::LastErrorText();
    const bool lost_the_name = !replaces && fs::FileExists(output);
    // Taken back first: a whole temporary that is gone counts as renamed.
    if (!notes.Dropped()) return Failed(placed, kJournalRefused);
    Clean(scratch);
    if (!lost_the_name)
      return Failed(placed, (replaces ? L"nicht zu ersetzen: " : L"nicht anzulegen: ") + FromAnsi(output) +
                                L", " + why);
    if (rule == ExistingFile::kWait) {
      placed.result = Placed::Result::kWaiting;
      return placed;
    }
  }
  return Failed(
      placed, FromAnsi(output) + L" nicht anzulegen: der Name wird gerade von einem anderen Programm belegt");
}

}  // namespace tandor
