#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace tandor {

// Reads a field length as typed by the user: leading blanks, one optional
// sign, then decimal digits and nothing else. Hexadecimal after "$", "x" or
// "0x" (either case of x) is read as 32 bits, so $FFFFFFFF is -1; a sign in
// front of it negates those 32 bits. Empty, blanks only, any other character
// (a trailing blank too) and decimal values outside int32 are refused.
std::optional<std::int32_t> ReadLengthText(std::wstring_view text);

}  // namespace tandor
