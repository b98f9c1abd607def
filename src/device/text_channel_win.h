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

// Starts the text channel's worker, named "RawThread" where Windows can name
// threads. It runs RunTextWorker for the rest of the process and is never
// joined; comm must stay loaded that long. show_on_ui_thread has the text
// shown on the user-interface thread and returns when the box is closed.
void StartTextWorkerThread(CommunicationLibrary& comm, Handle32 channel, std::unique_ptr<DataEvent> event,
                           std::function<void(const std::wstring&)> show_on_ui_thread);

}  // namespace tandor
