#include "transfer_cycle.h"

#include "trace.h"

namespace tandor {

void TransferCycle::Timer1Timer() {
  window_.StopTimer();
  std::exception_ptr failure;
  try {
    if (first_tick_) {
      first_tick_ = false;
      window_.HideWindow();
      window_.SetInterval(kTickIntervalMs);
    }
    pending_.RetryPendingOutputs();
    if (link_.ListenerHandle() == 0) link_.RegisterWlanListener();
    // Two tests of the check box: a box shown by the poll may let the user change it.
    if (!settings_.Checked(DeviceSetting::Meldungen)) link_.Button2Click();
    if (settings_.Checked(DeviceSetting::Meldungen)) link_.OpenTextChannel();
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
    Trace(L"Timer1Timer failed while the box of an earlier failure is open: " + window_.FailureText(failure));
    return;
  }
  window_.ShowFailure(failure);
}

}  // namespace tandor
