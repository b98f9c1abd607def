#include "Unit1.h"

// The connections to the terminals come with the device link; until then the
// cycle calls these and nothing happens.
namespace tandor {

void TDorir::Button2Click() {
  // TODO(device link): poll the USB terminals or the chosen Bluetooth port.
}

void TDorir::RegisterWlanListener() {
  // TODO(device link): open the WLAN listener and register the window.
}

void TDorir::OpenTextChannel() {
  // TODO(device link): open the text channel and start its worker.
}

}  // namespace tandor
