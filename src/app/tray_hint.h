#pragma once
#include <string>

#include "log_file.h"

namespace tandor {

inline constexpr wchar_t kTrayHint[] = L"Tandor CSV";
// What the shell keeps of a tooltip, without its terminating zero.
inline constexpr std::size_t kTrayHintRoom = 127;

// "Tandor CSV", and below it "Letzte Übertragung: DD.MM.YYYY hh:mm – <name>";
// a name too long for the tooltip is cut and ends in "…".
std::wstring LastTransferHint(const ClockReading& when, const std::wstring& file_name);

}  // namespace tandor
