#include "Unit1.h"

namespace tandor {

bool FirstTick = true;

void TDorir::Timer1Timer() {
  Timer1.SetEnabled(false);
  // However a step ends, failure included, the cycle goes on.
  struct Restart {
    vcl::TTimer& timer;
    ~Restart() { timer.SetEnabled(true); }
  } restart{Timer1};
  if (FirstTick) {
    FirstTick = false;
    Hide();
    Timer1.SetInterval(10000);
  }
  if (ListenerHandle == 0) RegisterWlanListener();
  if (!Meldungen.Checked()) Button2Click();
  // Tested again: the poll may run a message loop in which the box changes.
  if (Meldungen.Checked()) OpenTextChannel();
}

}  // namespace tandor
