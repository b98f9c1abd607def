#include "transfer_cycle.h"

namespace tandor {

void TransferCycle::RunTick() {
  window_.StopTimer();
  try {
    RunSteps();
  } catch (...) {
    // A failure that comes back every tick must not stop the ticks.
    window_.StartTimer();
    throw;
  }
  window_.StartTimer();
}

void TransferCycle::RunSteps() {
  if (first_tick_) {
    first_tick_ = false;
    window_.HideWindow();
    window_.SetInterval(kTickIntervalMs);
  }
  // Pending outputs are written with the settings of this moment too; none
  // while the journal cannot hold what a terminal gives up.
  const bool ready = link_.PathsUsable() && pending_.ReadyForWork();
  if (ready) pending_.RetryPendingOutputs();
  if (link_.ListenerHandle() == 0) link_.RegisterWlanListener();
  // Read twice: the settings window may have closed in between.
  if (ready && !settings_.Get()->Meldungen) link_.PollTerminals();
  if (settings_.Get()->Meldungen) link_.OpenTextChannel();
}

}  // namespace tandor
