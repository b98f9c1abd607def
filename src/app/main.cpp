#include <memory>

#include "Unit1.h"
#include "application.h"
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
  tandor::FileActivityLog& log = tandor::ProcessLog();
  tandor::SetTraceSink([&log](const std::wstring& text) { log.Write(L"Win32: " + text); });
  tandor::vcl::Application().OnExceptionShown = [&log](const std::wstring& text) {
    log.Write(L"Fehlermeldung: " + text);
  };
  log.Write(tandor::StartLine());
  const int code = tandor::RunProcess([&log] {
    tandor::vcl::Application().Initialize();
    auto dorir = std::make_unique<tandor::TDorir>(&tandor::ProcessMessages(), nullptr, &log);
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
