/*
 * Each entry point wraps one call to the layers below in the gate, so a failure that leaves the
 * work becomes a box or a notice there instead of an exception here. The gate hands nothing back,
 * so results travel through locals captured by reference, which start with the value that stands
 * when the work throws.
 */
#include "device_work.h"

#include "conversion_options.h"

namespace tandor {

void DeviceWork::RunTick() {
  // The inner run takes the cycle's failure, so the retention still gets its turn. Its box is only
  // queued, as the outer run is still counted as work.
  gate_.Run([this] {
    // A failed tick's box waits for the retention, which runs after it too.
    gate_.Run([this] { cycle_.RunTick(); });
    if (retention_) retention_->RunIfDue();
  });
}

void DeviceWork::PollTerminals() {
  gate_.Run([this] { link_.PollTerminals(); });
}

void DeviceWork::RegisterWlanListener() {
  gate_.Run([this] { link_.RegisterWlanListener(); });
}

void DeviceWork::OpenTextChannel() {
  gate_.Run([this] { link_.OpenTextChannel(); });
}

bool DeviceWork::HandleDeviceMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
  if (message != WM_TERMINAL_TEXT && message != WM_TERMINAL_CONNECT && message != WM_TERMINAL_OTHER)
    return false;
  // Handled even where its work failed: the message was the library's.
  gate_.Run([&] { link_.HandleDeviceMessage(message, wparam, lparam); });
  return true;
}

void DeviceWork::TransferFromDevice(Handle32 handle, const std::wstring& terminal) {
  gate_.Run([&] { transfer_.TransferFromDevice(handle, terminal); });
}

bool DeviceWork::ConvertToCsv(const std::string& local_data_file_name) {
  bool written = false;
  gate_.Run([&] {
    // The temporary snapshot pointer lives until the call returns, so a settings change meanwhile
    // cannot free the snapshot.
    written = tandor::ConvertToCsv(local_data_file_name, ConversionOf(*settings_.Get()), gate_, log_);
  });
  return written;
}

RewriteOutcome DeviceWork::WriteAgain(const std::string& backup, const std::wstring& terminal,
                                      const std::string& remote) {
  RewriteOutcome outcome;
  outcome.reason = L"Nicht ausgeführt.";
  gate_.Run([&] { outcome = transfer_.WriteAgain(backup, terminal, remote); });
  return outcome;
}

bool DeviceWork::GiveUp(std::uint64_t number, std::wstring& why) {
  bool given_up = false;
  // Set first, so a throw before why is written still leaves a reason.
  why = L"Nicht ausgeführt.";
  gate_.Run([&] { given_up = transfer_.GiveUp(number, why); });
  return given_up;
}

}  // namespace tandor
