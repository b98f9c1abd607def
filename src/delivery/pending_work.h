#pragma once

namespace tandor {

// Work left by earlier ticks, done first on every tick.
class PendingWork {
 public:
  virtual ~PendingWork() = default;
  virtual void RetryPendingOutputs() = 0;
  // False while no terminal may be served (the journal cannot be written).
  virtual bool ReadyForWork() { return true; }
};

}  // namespace tandor
