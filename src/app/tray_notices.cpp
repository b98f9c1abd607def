/*
 * Passes notices on to the form's tray icon and runs a one-shot timer: WakeAfter arms it, and its
 * tick ends in OnWake.
 */
#include "tray_notices.h"

#include <algorithm>

#include "Unit1.h"
#include "tray_hint.h"

namespace tandor {

TrayNotices::TrayNotices(TDorir& form) : form_(form) {
  wake_.OnTimer = [this] {
    // Off before OnWake, so a WakeAfter called from there stays armed.
    wake_.SetEnabled(false);
    if (OnWake) OnWake();
  };
}

bool TrayNotices::Notify(const std::wstring& text) {
  return form_.TrayIcon1.ShowBalloon(kTrayHint, text);
}

void TrayNotices::Warn(const std::wstring& newest) {
  form_.ShowWarning(newest);
}

void TrayNotices::WakeAfter(std::chrono::milliseconds wait) {
  // A wait of 0 becomes 1 ms and 90 s becomes 60 s, so OnWake can come early.
  wake_.SetInterval(static_cast<UINT>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 1, 60000)));
  wake_.SetEnabled(true);
}

}  // namespace tandor
