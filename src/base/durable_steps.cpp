/*
 * Keeps one observer and its context for the whole process and puts each step to it; without one
 * every step goes ahead.
 */
#include "durable_steps.h"

namespace tandor::fs {
namespace {

StepObserver g_observer = nullptr;
void* g_context = nullptr;

}  // namespace

void SetStepObserverForTesting(StepObserver observer, void* context) {
  g_observer = observer;
  g_context = context;
}

StepVerdict AskStep(StepKind kind, std::string_view what) {
  return g_observer ? g_observer(g_context, kind, what) : StepVerdict::kGo;
}

}  // namespace tandor::fs
