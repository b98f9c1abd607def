#pragma once
#include <string_view>

// Every step that changes what is on the disk, or on a terminal, asks here
// first. A test can end the process at any of them in turn: from that step
// on nothing reaches the disk, as after a power cut, and the next start must
// make the state whole.
namespace tandor::fs {

enum class StepKind { kCreate, kWrite, kFlush, kRename, kRemove, kLibrary };

enum class StepVerdict {
  kGo,
  kTear,  // a write puts down its first half, then the process ends
  kEnd,   // the process has ended before this step
};

// What a test makes of each step; none in production.
using StepObserver = StepVerdict (*)(void* context, StepKind kind, std::string_view what);
void SetStepObserverForTesting(StepObserver observer, void* context);

StepVerdict AskStep(StepKind kind, std::string_view what);
// True when the step may run; a torn step counts as ended.
inline bool MayStep(StepKind kind, std::string_view what) {
  return AskStep(kind, what) == StepVerdict::kGo;
}

}  // namespace tandor::fs
