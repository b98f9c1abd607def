/*
 * Connects the work layer to the form and the user-interface thread. The link system and the cycle
 * window forward each request to the form they refer to, and the text worker gets a callback that
 * turns the asynchronous box of the gate into a blocking call.
 */
#include "device_hosts.h"

#include <future>
#include <stdexcept>

#include "Unit1.h"
#include "application.h"
#include "text_channel_win.h"

namespace tandor {

std::uint32_t DorirLinkSystem::WindowHandle32() {
  // Window handles carry 32 significant bits even on 64-bit Windows, so the narrowing loses
  // nothing.
  return HandleToULong(form_.Handle());
}
std::unique_ptr<DataEvent> DorirLinkSystem::CreateDataEvent() {
  return CreateDataEventWin();
}

void DorirLinkSystem::StartTextWorker(Handle32 channel, std::unique_ptr<DataEvent> event) {
  StartTextWorkerThread(communication_, channel, std::move(event), ShowOnUiThread(gate_), worker_log_);
}

LocalTime LocalNow() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

std::function<void(const std::wstring&)> ShowOnUiThread(WorkGate& gate) {
  return [&gate](const std::wstring& text) {
    // Shared: the user-interface thread answers it after this call may have
    // given up waiting.
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> shown = answer->get_future();
    const bool ran = vcl::RunOnUiThread([&gate, &text, answer] {
      gate.ShowThen(text, [answer](bool box_shown) { answer->set_value(box_shown); });
    });
    if (!ran) throw std::runtime_error("no user-interface thread to show the text");
    // Blocks the calling worker until the gate reports on the box; a false answer becomes an
    // exception, just like a text that never reached the user-interface thread.
    if (!shown.get()) throw std::runtime_error("the text's box could not be shown");
  };
}

bool GateDisplay::Show(Kind kind, const std::wstring& text) {
  if (kind == Kind::kMessage) return messages_.TryShowMessage(text);
  vcl::Application().ShowException(text);
  return true;
}

void DorirCycleWindow::StopTimer() {
  form_.Timer1.SetEnabled(false);
}
void DorirCycleWindow::StartTimer() {
  form_.Timer1.SetEnabled(true);
}
void DorirCycleWindow::SetInterval(int ms) {
  // ms must not be negative: the cast would turn -1 into 4294967295.
  form_.Timer1.SetInterval(static_cast<unsigned>(ms));
}
void DorirCycleWindow::HideWindow() {
  form_.Hide();
}

}  // namespace tandor
