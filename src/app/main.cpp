#include <memory>

#include "Unit1.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    tandor::vcl::Application().Initialize();
    auto dorir = std::make_unique<tandor::TDorir>();
    tandor::Dorir = dorir.get();
    tandor::vcl::Application().Run(*dorir);
    tandor::Dorir = nullptr;
  } catch (...) {
    tandor::vcl::Application().HandleException();
  }
  return 0;
}
