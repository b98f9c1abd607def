/*
 * Failures are counted as they come and go out together: taking one logs it, warns in the icon and
 * replaces the newest text, and flushing turns the count into one notification.
 */
#include "failure_notices.h"

#include <utility>

namespace tandor {

FailureNotices::FailureNotices(NoticeSink& sink, ActivityLog& log, const SettingsSource& settings, Clock now)
    : sink_(sink), log_(log), settings_(settings), now_(std::move(now)) {}

bool FailureNotices::On() const {
  return settings_.Get()->Hinweise_Infobereich;
}

void FailureNotices::Take(const std::wstring& failure) {
  log_.Write(L"Hinweis: " + failure);
  ++held_;
  newest_ = failure;
  sink_.Warn(failure);
}

void FailureNotices::Flush() {
  if (held_ == 0) return;
  const auto now = now_();
  if (last_ && now - *last_ < kQuiet) {
    // Rounded up, so the wake does not come a fraction of a millisecond early: 3.2 s after the
    // last one it asks for 6800 ms.
    sink_.WakeAfter(std::chrono::ceil<std::chrono::milliseconds>(kQuiet - (now - *last_)));
    return;
  }
  const std::wstring text = Text(held_, newest_);
  held_ = 0;
  last_ = now;
  if (sink_.Notify(text))
    log_.Write(L"Hinweis im Infobereich: " + text);
  else
    log_.Write(L"Hinweis nicht im Infobereich angezeigt: " + text);
}

std::wstring FailureNotices::Text(std::size_t count, const std::wstring& newest) {
  if (count == 1) return newest;
  return std::to_wstring(count) + L" Fehler, zuletzt: " + newest;
}

}  // namespace tandor
