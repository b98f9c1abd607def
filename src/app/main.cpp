#include "application.h"
#include "delivery_history.h"
#include "delivery_journal.h"
#include "device_hosts.h"
#include "message_box_sink.h"
#include "no_destructor.h"
#include "process_entry.h"
#include "process_log.h"
#include "single_instance.h"
#include "station.h"
#include "trace.h"
#include "work_gate.h"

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
  static tandor::NoDestructor<tandor::GateDisplay> display(*messages);
  static tandor::NoDestructor<tandor::WorkGate> gate(*display, *process_log, &tandor::vcl::ExceptionMessage);
  // Static storage: the sinks need no capture that could dangle.
  tandor::SetTraceSink([](const std::wstring& text) { process_log->Write(L"Win32: " + text); });
  tandor::vcl::Application().OnExceptionShown = [](const std::wstring& text) {
    process_log->Write(L"Fehlermeldung: " + text);
  };
  tandor::FileActivityLog& log = *process_log;
  log.Write(tandor::StartLine());
  // Read before the first tick: what earlier runs received and could not yet
  // deliver. A journal that cannot be read is set aside and the start goes on.
  tandor::DeliveryJournal journal(tandor::DeliveryJournalFile(), log, &tandor::LocalClock,
                                  tandor::DeliveryJournal::WithoutFile::kUnwritable);
  tandor::DeliveryHistory history(tandor::ActivityLogFolder(), &tandor::LocalClock);
  // A journal set aside or lost never makes the history reuse a number.
  journal.KeepNumbersAbove(history.HighestNumber());
  journal.Load();
  const int code = tandor::RunProcess([&log, &journal, &history] {
    tandor::vcl::Application().Initialize();
    tandor::Station station(
        {.boxes = messages.get(), .log = &log, .journal = &journal, .gate = gate.get(), .history = &history});
    station.Form().LogFileName = log.Path().wstring();
    // A start that failed has shown its message: end before the loop would
    // show the window.
    if (station.Started()) tandor::vcl::Application().Run(station.Form());
  });
  log.Write(L"Tandor CSV beendet");
  return code;
}
