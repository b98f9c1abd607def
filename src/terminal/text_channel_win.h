#pragma once
#include <functional>
#include <memory>
#include <string>

#include "communication_library.h"
#include "device_link.h"

namespace tandor {

// DataEvent: CreateEventA(no security attributes, manual reset, not signalled,
// unnamed); nullptr when it cannot be created.
std::unique_ptr<DataEvent> CreateDataEventWin();

// The text channel's worker: holds the channel handle and DataEvent. It is
// created, given both, and then started; it is never stopped, joined or freed,
// and ends with the process, so comm must stay loaded that long.
class Thread {
 public:
  // show_on_ui_thread has the text shown on the user-interface thread and
  // returns when the box is closed.
  Thread(CommunicationLibrary& comm, Handle32 channel, std::unique_ptr<DataEvent> event,
         std::function<void(const std::wstring&)> show_on_ui_thread, ActivityLog& log = NoActivityLog());

  // Runs Execute on a thread of its own, named "RawThread" where Windows can
  // name threads; the thread owns the worker from then on.
  static void Start(std::unique_ptr<Thread> worker);

  // The body: waits, receives, shows, acknowledges, for the rest of the process.
  void Execute();

 private:
  CommunicationLibrary& comm_;
  Handle32 channel_;
  std::unique_ptr<DataEvent> data_event_;
  std::function<void(const std::wstring&)> show_;
  ActivityLog& log_;
};

// Thread::Start of a new worker: what the main window's StartTextWorker does.
void StartTextWorkerThread(CommunicationLibrary& comm, Handle32 channel, std::unique_ptr<DataEvent> event,
                           std::function<void(const std::wstring&)> show_on_ui_thread,
                           ActivityLog& log = NoActivityLog());

}  // namespace tandor
