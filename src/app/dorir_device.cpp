#include <windows.h>

// TDorir's members on the device side: one-line calls into the work layer,
// which runs the poll, the transfer and the conversion itself.
#include "Unit1.h"

namespace tandor {

void TDorir::Timer1Timer() {
  if (device_) device_->RunTick();
}

// The terminal library's three messages are served there and never passed on;
// everything else goes to the form's own procedure.
void TDorir::DeviceWindowProc(vcl::TMessage& message) {
  if (device_ && device_->HandleDeviceMessage(message.Msg, message.WParam, message.LParam)) {
    message.Result = 0;
    return;
  }
  DefaultWindowProc(message);
}

void TDorir::Button2Click() {
  if (device_) device_->PollTerminals();
}
void TDorir::RegisterWlanListener() {
  if (device_) device_->RegisterWlanListener();
}
void TDorir::OpenTextChannel() {
  if (device_) device_->OpenTextChannel();
}

void TDorir::TransferFromDevice(Handle32 handle, const std::wstring& terminal) {
  if (device_) device_->TransferFromDevice(handle, terminal);
}

bool TDorir::ConvertToCsv(const std::string& local_data_file_name) {
  return device_ && device_->ConvertToCsv(local_data_file_name);
}

}  // namespace tandor
