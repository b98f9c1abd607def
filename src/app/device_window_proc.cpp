#include "Unit1.h"

namespace tandor {

// The terminal library's messages will be served here; everything else goes
// to the form's own procedure.
void TDorir::DeviceWindowProc(vcl::TMessage& message) {
  DefaultWindowProc(message);
}

}  // namespace tandor
