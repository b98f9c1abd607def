#include "transfer_cycle.h"

#include "trace.h"

namespace tandor {

void TransferCycle::RunTick() {
  window_.StopTimer();
  std::exception_ptr failure;
  try {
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
  } catch (...) {
    failure = std::current_exception();
  }
  window_.StartTimer();
  if (failure) ReportFailure(failure);
}

void TransferCycle::ReportFailure(const std::exception_ptr& failure) {
  // The timer runs on while the box is open: a failure that comes back every
  // tick must not stack up boxes on an unattended machine.
  const auto box = failure_box_.Open();
  if (!box) {
    Trace(L"the tick failed while the box of an earlier failure is open: " + window_.FailureText(failure));
    return;
  }
  window_.ShowFailure(failure);
}

}  // namespace tandor
