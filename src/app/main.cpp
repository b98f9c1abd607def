#include <memory>

#include "Unit1.h"
#include "application.h"
#include "process_entry.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return tandor::RunProcess([] {
    tandor::vcl::Application().Initialize();
    auto dorir = std::make_unique<tandor::TDorir>();
    tandor::Dorir = dorir.get();
    struct Forget {
      ~Forget() { tandor::Dorir = nullptr; }
    } forget;
    // A start that failed has shown its message: end before the loop would
    // show the window.
    if (dorir->Started()) tandor::vcl::Application().Run(*dorir);
  });
}
