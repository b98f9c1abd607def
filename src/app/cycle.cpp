/*
 * Hands each tick of the form's timer to cycle_, together with cycle_host_.
 */
#include "Unit1.h"

namespace tandor {

void TDorir::Timer1Timer() {
  cycle_.Timer1Timer(cycle_host_);
}

}  // namespace tandor
