#pragma once
#include <functional>
#include <memory>
#include <string>

#include "device_link.h"
#include "naming.h"
#include "transfer_cycle.h"
#include "work_gate.h"

namespace tandor {

class TDorir;
class CommunicationLibrary;

// The window the libraries post to, the data event and the text worker.
class DorirLinkSystem final : public LinkSystem {
 public:
  DorirLinkSystem(TDorir& form, CommunicationLibrary& communication, WorkGate& gate, ActivityLog& worker_log)
      : form_(form), communication_(communication), gate_(gate), worker_log_(worker_log) {}
  CommunicationLibrary& Communication() override { return communication_; }
  std::uint32_t WindowHandle32() override;
  std::unique_ptr<DataEvent> CreateDataEvent() override;
  void StartTextWorker(Handle32 channel, std::unique_ptr<DataEvent> event) override;

 private:
  TDorir& form_;
  CommunicationLibrary& communication_;
  WorkGate& gate_;
  ActivityLog& worker_log_;
};

// The timer and the window as the cycle controls them.
class DorirCycleWindow final : public CycleWindow {
 public:
  explicit DorirCycleWindow(TDorir& form) : form_(form) {}
  void StopTimer() override;
  void StartTimer() override;
  void SetInterval(int ms) override;
  void HideWindow() override;

 private:
  TDorir& form_;
};

// The gate's boxes: messages through the system's message sink, failures as
// the toolkit's standard error box.
class GateDisplay final : public BoxDisplay {
 public:
  explicit GateDisplay(MessageSink& messages) : messages_(messages) {}
  bool Show(Kind kind, const std::wstring& text) override;

 private:
  MessageSink& messages_;
};

// The local wall clock.
LocalTime LocalNow();

// What the text channel's worker calls to have a text shown: the text joins
// the gate's queue on the user-interface thread, and this returns once its box
// was shown and closed. A text that could not be handed over, whose box could
// not be shown or that the full queue dropped fails here, so the worker does
// not acknowledge a text nobody saw.
std::function<void(const std::wstring&)> ShowOnUiThread(WorkGate& gate);

}  // namespace tandor
