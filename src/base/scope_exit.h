#pragma once
#include <utility>

namespace tandor {

// Runs its function once, when it goes out of scope, on every way out.
template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F on_exit) : on_exit_(std::move(on_exit)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    if (armed_) on_exit_();
  }
  // Leaves the function unrun.
  void Release() noexcept { armed_ = false; }

 private:
  F on_exit_;
  bool armed_ = true;
};

}  // namespace tandor
