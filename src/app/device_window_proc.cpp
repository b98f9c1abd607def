#include "Unit1.h"

namespace tandor {

// The terminal library's three messages are served here and never passed on;
// everything else goes to the form's own procedure.
void TDorir::DeviceWindowProc(vcl::TMessage& message) {
  if (link_.HandleDeviceMessage(message.Msg, message.WParam, message.LParam)) {
    message.Result = 0;
    return;
  }
  DefaultWindowProc(message);
}

}  // namespace tandor
