#include "transfer_cycle.h"

namespace tandor {

void TransferCycle::Timer1Timer(TransferCycleHost& host) {
  host.StopTimer();
  try {
    if (first_tick_) {
      first_tick_ = false;
      host.HideWindow();
      host.SetInterval(kTickIntervalMs);
    }
    if (host.ListenerHandle() == 0) host.RegisterWlanListener();
    // Two tests of the check box: a box shown by the poll may let the user change it.
    if (!host.Meldungen()) host.Button2Click();
    if (host.Meldungen()) host.OpenTextChannel();
  } catch (...) {
    host.StartTimer();
    throw;
  }
  host.StartTimer();
}

}  // namespace tandor
