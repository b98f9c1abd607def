#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "library_abi.h"

namespace tandor {

// A library handle as the log shows it.
std::wstring HandleText(Handle32 handle);

// A USB terminal as the log and the history name it: its index, and the name
// the library reports for it where it reports one ("USB 0 (Lager 3)").
std::wstring UsbTerminalName(std::int32_t index, std::string_view reported);

// The port part of a terminal's text ("USB 0" of "USB 0 (Lager 3)"): what
// tells deliveries apart, so that a name the library changes, or one it did
// not report before, never makes the same bytes a new delivery.
std::wstring_view TerminalPort(std::wstring_view terminal);

inline constexpr std::size_t kMaxTerminalNameLength = 64;

}  // namespace tandor
