#pragma once
#include "library_abi.h"

namespace tandor {

// The steps of a tick; DeviceLink runs them.
class TickSteps {
 public:
  virtual ~TickSteps() = default;
  virtual Handle32 ListenerHandle() const = 0;
  virtual void RegisterWlanListener() = 0;
  virtual void PollTerminals() = 0;
  // False when the settings name PC paths that no transfer may use now.
  virtual bool PathsUsable() = 0;
  virtual void OpenTextChannel() = 0;
};

}  // namespace tandor
