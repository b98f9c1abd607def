#pragma once
#include <string>

#include "activity_log.h"
#include "csv_step.h"
#include "output_writer.h"

namespace tandor {

// What the journal notes around a try, each durably before the step it
// allows: after a hard end at any step the next start knows whether the
// rename happened.
class PlaceNotes {
 public:
  virtual ~PlaceNotes() = default;
  // The temporary file for output is about to be created.
  virtual bool Begins(const std::string& scratch, const std::string& output) = 0;
  // It is whole; its rename over output is next.
  virtual bool Whole(const std::string& scratch, const std::string& output) = 0;
  // It will not be renamed: about to be removed.
  virtual bool Dropped() = 0;
};

// What became of one try.
struct Placed {
  enum class Result { kWritten, kWaiting, kFailed };
  Result result = Result::kFailed;
  bool appended = false;  // behind the data already there
  std::string output;     // the final name
  WrittenPart part;
  std::wstring reason;  // why not
};

// The output of source (the backup, or the part of it that is new) placed at
// the writer's final name for backup under the rule: written to a temporary
// file of this writer's own, noted, then renamed in one step. "ersetzen"
// replaces; "warten" takes only a free name, by a rename that never replaces
// (another PC's file that came in between stays, this one waits); "anhängen"
// writes a free name like "warten" and otherwise the old bytes and the new
// part to the temporary file, renamed over the old. Nothing of this try is
// left behind unless a hard end comes first, and then only under names the
// journal holds.
Placed PlaceOutput(OutputWriter& writer, ExistingFile rule, const std::string& source,
                   const std::string& backup, PlaceNotes& notes, ActivityLog& log);

}  // namespace tandor
