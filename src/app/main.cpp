#include <memory>

#include "Unit1.h"
#include "application.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    tandor::vcl::Application().Initialize();
    auto dorir = std::make_unique<tandor::TDorir>();
    tandor::Dorir = dorir.get();
    tandor::vcl::Application().Run(*dorir);
    tandor::Dorir = nullptr;
  } catch (const tandor::vcl::Exception&) {
    tandor::vcl::Application().HandleException();
  } catch (...) {
    // Anything else becomes a toolkit exception without a message.
    tandor::vcl::Application().ShowException(L"");
  }
  return 0;
}
