#include <memory>

#include "Unit1.h"
#include "application.h"
#include "delivery_journal.h"
#include "message_box_sink.h"
#include "no_destructor.h"
#include "process_entry.h"
#include "process_log.h"
#include "single_instance.h"
#include "trace.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // First of all: a second start must not touch the terminals, the settings or the log.
  const auto instance = tandor::SingleInstance::Take();
  if (!instance) {
    tandor::vcl::ShowMessage(tandor::kAlreadyRunningMessage);
    return 0;
  }
  // What the text channel's worker touches lives here, built before any
  // thread starts and never destroyed: the worker runs on while exit() does.
  static tandor::NoDestructor<tandor::FileActivityLog> process_log(tandor::ActivityLogFolder());
  static tandor::NoDestructor<tandor::MessageBoxSink> boxes;
  static tandor::NoDestructor<tandor::LoggedMessages> messages(*boxes, *process_log);
  // Static storage: the sinks need no capture that could dangle.
  tandor::SetTraceSink([](const std::wstring& text) { process_log->Write(L"Win32: " + text); });
  tandor::vcl::Application().OnExceptionShown = [](const std::wstring& text) {
    process_log->Write(L"Fehlermeldung: " + text);
  };
  tandor::FileActivityLog& log = *process_log;
  log.Write(tandor::StartLine());
  // Read before the first tick: what earlier runs received and could not yet
  // deliver. A journal that cannot be read is set aside and the start goes on.
  tandor::DeliveryJournal journal(tandor::DeliveryJournalFile(), log, &tandor::LocalClock);
  journal.Load();
  const int code = tandor::RunProcess([&log, &journal] {
    tandor::vcl::Application().Initialize();
    auto dorir = std::make_unique<tandor::TDorir>(messages.get(), nullptr, &log, &journal);
    dorir->LogFileName = log.Path().wstring();
    tandor::Dorir = dorir.get();
    struct Forget {
      ~Forget() { tandor::Dorir = nullptr; }
    } forget;
    // A start that failed has shown its message: end before the loop would
    // show the window.
    if (dorir->Started()) tandor::vcl::Application().Run(*dorir);
  });
  log.Write(L"Tandor CSV beendet");
  return code;
}
