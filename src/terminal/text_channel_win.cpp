#include "text_channel_win.h"

#include <windows.h>

#include <thread>

#include "handle_traits_win.h"

namespace tandor {
namespace {

class WinDataEvent final : public DataEvent {
 public:
  explicit WinDataEvent(HANDLE h) : handle_(h) {}
  void* Handle() const override { return handle_.get(); }

 private:
  UniqueKernelHandle handle_;
};

class EventWaiter final : public Waiter {
 public:
  explicit EventWaiter(HANDLE event) : event_(event) {}
  void Wait() override { WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;
};

// SetThreadDescription came with Windows 10 1607; older systems just leave the name out.
void NameThisThread(const wchar_t* name) {
  using SetDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return;
  const FARPROC proc = GetProcAddress(kernel, "SetThreadDescription");
  if (!proc) return;
  const auto fn = reinterpret_cast<SetDescriptionFn>(reinterpret_cast<void (*)()>(proc));
  fn(GetCurrentThread(), name);
}

}  // namespace

std::unique_ptr<DataEvent> CreateDataEventWin() {
  const HANDLE h = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!h) return nullptr;
  return std::make_unique<WinDataEvent>(h);
}

Thread::Thread(CommunicationLibrary& comm, Handle32 channel, std::unique_ptr<DataEvent> event,
               std::function<void(const std::wstring&)> show_on_ui_thread, ActivityLog& log)
    : comm_(comm),
      channel_(channel),
      data_event_(std::move(event)),
      show_(std::move(show_on_ui_thread)),
      log_(log) {}

void Thread::Start(std::unique_ptr<Thread> worker) {
  std::thread([worker = std::move(worker)] { worker->Execute(); }).detach();
}

void Thread::Execute() {
  NameThisThread(L"RawThread");
  EventWaiter waiter(static_cast<HANDLE>(data_event_->Handle()));
  // No exception may end the thread (nor the process): a text whose display
  // failed goes unacknowledged and the worker waits for the next one.
  for (;;) {
    try {
      RunTextWorker(comm_, channel_, waiter, show_, log_);
    } catch (...) {
      log_.Write(L"Text nicht quittiert: die Anzeige ist fehlgeschlagen");
    }
  }
}

void StartTextWorkerThread(CommunicationLibrary& comm, Handle32 channel, std::unique_ptr<DataEvent> event,
                           std::function<void(const std::wstring&)> show_on_ui_thread, ActivityLog& log) {
  Thread::Start(std::make_unique<Thread>(comm, channel, std::move(event), std::move(show_on_ui_thread), log));
}

}  // namespace tandor
