#include <windows.h>

// TDorir's members on the device side: entry points into the flow of
// src/device, which runs the poll, the transfer and the conversion itself.
#include "Unit1.h"
#include "csv_step.h"

namespace tandor {

void TDorir::Timer1Timer() {
  if (cycle_) cycle_->Timer1Timer();
}

// The terminal library's three messages are served here and never passed on;
// everything else goes to the form's own procedure.
void TDorir::DeviceWindowProc(vcl::TMessage& message) {
  if (link_ && link_->HandleDeviceMessage(message.Msg, message.WParam, message.LParam)) {
    message.Result = 0;
    return;
  }
  DefaultWindowProc(message);
}

void TDorir::Button2Click() {
  if (link_) link_->Button2Click();
}
void TDorir::RegisterWlanListener() {
  if (link_) link_->RegisterWlanListener();
}
void TDorir::OpenTextChannel() {
  if (link_) link_->OpenTextChannel();
}

void TDorir::TransferFromDevice(Handle32 handle, const std::wstring& terminal) {
  if (transfer_) transfer_->TransferFromDevice(handle, terminal);
}

bool TDorir::ConvertToCsv(const std::string& local_data_file_name) {
  return tandor::ConvertToCsv(local_data_file_name, settings_.Conversion(), Messages(), Log());
}

}  // namespace tandor
