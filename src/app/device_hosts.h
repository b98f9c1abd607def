#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "device_link.h"
#include "device_settings.h"
#include "naming.h"
#include "settings_store.h"
#include "transfer_cycle.h"

namespace tandor {

class TDorir;

// The settings the device layer reads, as the window's controls hold them at
// the moment of the call. The one reader of the controls for that layer.
class DorirSettings final : public DeviceSettings {
 public:
  explicit DorirSettings(TDorir& form) : form_(form) {}
  std::wstring Text(DeviceSetting setting) const override;
  bool Checked(DeviceSetting setting) const override;
  int ItemIndex(DeviceSetting setting) const override;
  CsvOptions Conversion() const override;

 private:
  TDorir& form_;
};

// The window the libraries post to, the data event and the text worker.
class DorirLinkSystem final : public LinkSystem {
 public:
  explicit DorirLinkSystem(TDorir& form) : form_(form) {}
  CommunicationLibrary& Communication() override;
  std::uint32_t WindowHandle32() override;
  std::unique_ptr<DataEvent> CreateDataEvent() override;
  void StartTextWorker(Handle32 channel, std::unique_ptr<DataEvent> event) override;

 private:
  TDorir& form_;
};

// The timer, the window and the error box as the cycle controls them.
class DorirCycleWindow final : public CycleWindow {
 public:
  explicit DorirCycleWindow(TDorir& form) : form_(form) {}
  void StopTimer() override;
  void StartTimer() override;
  void SetInterval(int ms) override;
  void HideWindow() override;
  void ShowFailure(const std::exception_ptr& failure) override;
  std::wstring FailureText(const std::exception_ptr& failure) override;

 private:
  TDorir& form_;
};

// The local wall clock.
LocalTime LocalNow();

// What the text channel's worker calls to have a text shown: it runs the
// display on the user-interface thread and returns when the box is closed. A
// display that fails is shown there in the standard box and fails here too,
// as do one that could not run there and a box that could not be shown, so
// the worker does not acknowledge a text nobody saw.
std::function<void(const std::wstring&)> ShowOnUiThread(MessageSink& messages);

}  // namespace tandor
