#include "trace.h"

#include <mutex>
#include <utility>

#include "no_destructor.h"

namespace tandor {

void WriteDefaultTrace(const std::wstring& text);  // trace_win.cpp / trace_posix.cpp

namespace {

// Never destroyed: a detached thread may trace while exit() runs.
std::mutex& SinkLock() {
  static NeverDestroyed<std::mutex> lock;
  return *lock;
}

TraceSink& CurrentSink() {
  static NoDestructor<TraceSink> sink;
  return *sink;
}

}  // namespace

void Trace(const std::wstring& text) {
  TraceSink sink;
  {
    std::scoped_lock lock(SinkLock());
    sink = CurrentSink();
  }
  // Outside the lock: a sink may trace again.
  if (sink)
    sink(text);
  else
    WriteDefaultTrace(text);
}

TraceSink SetTraceSink(TraceSink sink) {
  std::scoped_lock lock(SinkLock());
  return std::exchange(CurrentSink(), std::move(sink));
}

}  // namespace tandor
