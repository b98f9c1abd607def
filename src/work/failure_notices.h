#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "activity_log.h"
#include "setting_table.h"

namespace tandor {

// The notification area, where failures go instead of boxes.
class NoticeSink {
 public:
  virtual ~NoticeSink() = default;
  // One notification; false when the shell did not take it.
  virtual bool Notify(const std::wstring& text) = 0;
  // The icon warns, naming the newest failure, until someone has looked.
  virtual void Warn(const std::wstring& newest) = 0;
  // FailureNotices::Flush is due again after this long.
  virtual void WakeAfter(std::chrono::milliseconds wait) = 0;
};

// Failures while "Hinweise statt Meldungsfenster" is on: each is logged and
// warns in the icon at once, and no box waits for a click on an unattended
// PC. Notifications come at most one per quiet interval; what fails in
// between is folded into the next one, with the count. User-interface thread
// only.
class FailureNotices {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds kQuiet{10};

  FailureNotices(NoticeSink& sink, ActivityLog& log, const SettingsSource& settings, Clock now);

  // By the settings in effect now.
  bool On() const;
  void Take(const std::wstring& failure);
  // The notification of what was taken, unless the last one went out less
  // than the quiet interval ago: then the sink is asked to wake it later.
  void Flush();
  std::size_t Held() const { return held_; }

  // The failure itself, or "3 Fehler, zuletzt: …" for several.
  static std::wstring Text(std::size_t count, const std::wstring& newest);

 private:
  NoticeSink& sink_;
  ActivityLog& log_;
  const SettingsSource& settings_;
  Clock now_;
  std::size_t held_ = 0;
  std::wstring newest_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

}  // namespace tandor
