#pragma once
#include <cstdint>
#include <string>

#include "output_kind.h"
#include "sha256.h"

namespace tandor {

// Where a delivery's output stands. Every change is in the journal before
// the step it allows.
enum class DeliveryStage {
  kOwed,     // written ahead, its output not yet tried
  kWaiting,  // its fixed name still holds a file to be taken
  kFailed,   // its last try failed; tried again on every tick
  kWritten,  // whole at its final name
  kGivenUp,  // by the user, or superseded by newer data at the same name
};

// One file that left a terminal (or one backup written again), from its
// download to its output and the delete on the terminal.
struct Delivery {
  std::uint64_t number = 0;
  std::string backup;  // the backup copy, ANSI bytes
  OutputKind kind = OutputKind::kCsv;
  std::string output;     // the name it is to be written to, as last tried
  std::wstring terminal;  // "USB 0 (…)", "COM5", "WLAN"; empty for a backup written again
  std::string remote;     // the path on the terminal
  FileDigest digest;      // of the whole backup; zeros where it could not be read
  // The bytes at its start that an earlier delivery (follows) took already:
  // only the records behind them go out.
  std::uint64_t skip = 0;
  std::uint64_t follows = 0;
  bool delete_wanted = false;  // the file is to be deleted on its terminal
  bool deleted = false;        // known gone from the terminal
  DeliveryStage stage = DeliveryStage::kOwed;
  std::wstring reason;  // why the last try failed, or why it was given up
  // The temporary file of a try under way, and whether it is whole (its
  // rename over the output is the next step): after a hard end a whole one
  // that is gone was renamed.
  std::string scratch;
  bool scratch_whole = false;

  bool OutputOwed() const {
    return stage == DeliveryStage::kOwed || stage == DeliveryStage::kWaiting ||
           stage == DeliveryStage::kFailed;
  }
  // Still on its terminal, as far as is known: the same bytes there are this
  // delivery, not a new one.
  bool Undeleted() const { return delete_wanted && !deleted; }
  // The journal keeps it while either holds.
  bool Live() const { return OutputOwed() || Undeleted(); }
};

}  // namespace tandor
