#pragma once
#include <functional>

namespace tandor {

// The frame of the process entry: an exception that escapes body is shown in
// the toolkit's standard box, one of another kind as a toolkit exception
// without a message. The exit code is 0 in every case.
int RunProcess(const std::function<void()>& body) noexcept;

}  // namespace tandor
