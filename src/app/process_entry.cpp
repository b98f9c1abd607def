/*
 * Runs the program's body and turns any exception that escapes it into an error box.
 */
#include "process_entry.h"

#include "application.h"

namespace tandor {

int RunProcess(const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (const vcl::Exception&) {
    vcl::Application().HandleException();
  } catch (...) {
    vcl::Application().ShowException(L"");
  }
  return 0;
}

}  // namespace tandor
