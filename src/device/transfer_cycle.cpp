#include "transfer_cycle.h"

#include "trace.h"

namespace tandor {

void TransferCycle::Timer1Timer(TransferCycleHost& host) {
  host.StopTimer();
  std::exception_ptr failure;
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
    failure = std::current_exception();
  }
  host.StartTimer();
  if (failure) ReportFailure(host, failure);
}

void TransferCycle::ReportFailure(TransferCycleHost& host, const std::exception_ptr& failure) {
  // The timer runs on while the box is open: a failure that comes back every
  // tick must not stack up boxes on an unattended machine.
  if (failure_box_open_) {
    Trace(L"Timer1Timer failed while the box of an earlier failure is open: " + host.FailureText(failure));
    return;
  }
  failure_box_open_ = true;
  struct Closed {
    bool& open;
    ~Closed() { open = false; }
  } closed{failure_box_open_};
  host.ShowFailure(failure);
}

}  // namespace tandor
