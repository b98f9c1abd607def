/*
 * Work is counted by depth while it runs, and what it wants to show goes to the notices or into a
 * queue. The queue is drained only at depth 0 with no box open, so nested work and work started
 * from a box's message loop leave their boxes to the outer level.
 */
#include "work_gate.h"

#include <algorithm>
#include <utility>

#include "scope_exit.h"

namespace tandor {
namespace {

void Finish(std::vector<std::function<void(bool)>>& done, bool shown) {
  for (auto& call : done) call(shown);
}

}  // namespace

// A limit of 0 becomes 1: Enqueue takes the front of a full queue, and at 0 an empty one would
// count as full.
WorkGate::WorkGate(BoxDisplay& display, ActivityLog& log, Describe describe, std::size_t max_waiting)
    : display_(display),
      log_(log),
      describe_(std::move(describe)),
      max_waiting_(std::max<std::size_t>(1, max_waiting)) {}

void WorkGate::Run(const std::function<void()>& work) {
  ++depth_;
  try {
    work();
  } catch (...) {
    Fail(BoxDisplay::Kind::kFailure, describe_ ? describe_(std::current_exception()) : std::wstring());
  }
  // Must come before the two calls below, which do nothing while the depth is above 0.
  --depth_;
  // Everything this work took goes out as one notification.
  FlushNotices();
  ShowWaitingIfIdle();
}

void WorkGate::ShowMessage(const std::wstring& text) {
  Fail(BoxDisplay::Kind::kMessage, text);
}

void WorkGate::ShowFailure(const std::wstring& text) {
  Fail(BoxDisplay::Kind::kFailure, text);
}

void WorkGate::ShowText(const std::wstring& text) {
  Enqueue(Box(BoxDisplay::Kind::kMessage, text));
  ShowWaitingIfIdle();
}

void WorkGate::Fail(BoxDisplay::Kind kind, const std::wstring& text) {
  if (notices_ && notices_->On()) {
    notices_->Take(text);
    // Outside any work no later end of a run would send it.
    if (depth_ == 0) notices_->Flush();
    return;
  }
  Enqueue(Box(kind, text));
  ShowWaitingIfIdle();
}

void WorkGate::ShowThen(const std::wstring& text, std::function<void(bool)> done) {
  Box box(BoxDisplay::Kind::kMessage, text);
  if (done) box.done.push_back(std::move(done));
  Enqueue(std::move(box));
  ShowWaitingIfIdle();
}

void WorkGate::Enqueue(Box box) {
  for (Box& waiting : waiting_) {
    if (waiting.kind == box.kind && waiting.text == box.text) {
      // The waiting box keeps its place and takes over the callbacks, so each caller still gets an
      // answer from the one showing.
      waiting.count += box.count;
      for (auto& call : box.done) waiting.done.push_back(std::move(call));
      return;
    }
  }
  if (waiting_.size() >= max_waiting_) {
    Box oldest = std::move(waiting_.front());
    waiting_.pop_front();
    // Counts messages, not boxes: a box that three equal texts were folded into adds 3.
    dropped_ += oldest.count;
    Finish(oldest.done, false);
  }
  waiting_.push_back(std::move(box));
}

void WorkGate::ShowWaitingIfIdle() {
  if (depth_ == 0 && !showing_) ShowWaiting();
}

void WorkGate::ShowWaiting() {
  showing_ = true;
  const ScopeExit closed([this] { showing_ = false; });
  while (!waiting_.empty()) {
    ReportDropped();
    // Taken out before it is shown, because work run from the box's message loop may change the
    // queue. An equal text arriving meanwhile gets a box of its own.
    Box box = std::move(waiting_.front());
    waiting_.pop_front();
    if (box.count > 1)
      log_.Write(L"Meldung " + std::to_wstring(box.count) + L"-mal eingegangen, einmal angezeigt: " +
                 box.text);
    bool shown = false;
    try {
      shown = display_.Show(box.kind, box.text);
    } catch (...) {
      Finish(box.done, false);
      throw;
    }
    Finish(box.done, shown);
  }
  ReportDropped();
}

void WorkGate::ReportDropped() {
  if (dropped_ == 0) return;
  log_.Write(L"Meldungen verworfen: " + std::to_wstring(dropped_) + L", es warteten schon " +
             std::to_wstring(max_waiting_));
  dropped_ = 0;
}

}  // namespace tandor
