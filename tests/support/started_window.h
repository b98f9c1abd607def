#pragma once
#include <memory>

#include "Unit1.h"
#include "station.h"

namespace tandor::test {

// A started station, used as the window it shows.
struct StartedWindow {
  std::unique_ptr<Station> station;

  TDorir* operator->() const { return &station->Form(); }
  TDorir& operator*() const { return station->Form(); }
  void reset() { station.reset(); }
  // What a closed settings window makes of the controls: the snapshot the
  // layers below read from then on.
  void TakeSettings() const { station->TakeSettings(); }
};

}  // namespace tandor::test
