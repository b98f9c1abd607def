#pragma once
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "activity_log.h"
#include "failure_notices.h"
#include "message_sink.h"

namespace tandor {

// What shows one box, modally.
class BoxDisplay {
 public:
  enum class Kind { kMessage, kFailure };
  virtual ~BoxDisplay() = default;
  // Returns once the box is closed; false when it could not be shown.
  virtual bool Show(Kind kind, const std::wstring& text) = 0;
};

// The one way in for every piece of work that may run a transfer or show a
// box: the tick, a WLAN announcement, a WLAN text, a text of the channel's
// worker. Boxes wait in a queue and are shown one at a time, in order, never
// inside another box's message loop: work that arrives while a box is open
// runs at once, but its boxes join the queue. The queue is bounded; a full one
// drops its oldest box, and identical waiting texts are folded into one, so no
// flood from outside makes memory or nesting grow. While failures are routed to
// notices and those are on, a failure opens no box at all; texts still do.
// User-interface thread only.
class WorkGate final : public MessageSink {
 public:
  static constexpr std::size_t kMaxWaiting = 64;
  using Describe = std::function<std::wstring(const std::exception_ptr&)>;

  // describe gives a failure's text for its box.
  WorkGate(BoxDisplay& display, ActivityLog& log, Describe describe, std::size_t max_waiting = kMaxWaiting);

  // Runs work; a failure that leaves it waits as a failure box. The boxes
  // waiting are shown after it, unless a box is open already.
  void Run(const std::function<void()>& work);

  // From now on failures (ShowMessage, ShowFailure, what leaves Run) become
  // notices whenever notices->On(); the notification goes out when the
  // outermost work has ended. nullptr: boxes again.
  void RouteFailures(FailureNotices* notices) { notices_ = notices; }
  // The notification of what waits, unless work runs: its end sends it.
  void FlushNotices() {
    if (depth_ == 0 && notices_) notices_->Flush();
  }

  // MessageSink: the box waits its turn; outside any work it is shown at once
  // when no box is open.
  void ShowMessage(const std::wstring& text) override;
  // Always a box, in the same queue.
  void ShowText(const std::wstring& text) override;
  // The toolkit's error box, in the same queue.
  void ShowFailure(const std::wstring& text);
  // A text that must be seen: done(true) once its box was shown and closed,
  // done(false) when it could not be shown or was dropped.
  void ShowThen(const std::wstring& text, std::function<void(bool shown)> done);

  bool BoxOpen() const { return showing_; }
  std::size_t Waiting() const { return waiting_.size(); }

 private:
  struct Box {
    Box(BoxDisplay::Kind k, std::wstring t) : kind(k), text(std::move(t)) {}
    BoxDisplay::Kind kind;
    std::wstring text;
    std::size_t count = 1;
    std::vector<std::function<void(bool)>> done;
  };
  // A failure taken as a notice, or its box queued.
  void Fail(BoxDisplay::Kind kind, const std::wstring& text);
  void Enqueue(Box box);
  // Shows what waits, unless work runs or a box is open: they show it later.
  void ShowWaitingIfIdle();
  void ShowWaiting();
  void ReportDropped();

  BoxDisplay& display_;
  ActivityLog& log_;
  Describe describe_;
  std::size_t max_waiting_;
  std::deque<Box> waiting_;
  int depth_ = 0;
  bool showing_ = false;
  std::size_t dropped_ = 0;
  FailureNotices* notices_ = nullptr;
};

}  // namespace tandor
