/*
 * Reads a typed length by stripping blanks and a sign, then handing the digits to the hexadecimal
 * or decimal reader its prefix selects.
 */
#include "length_text.h"

namespace tandor {
namespace {

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

std::optional<std::int32_t> ReadHex(std::wstring_view digits, bool negative) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (wchar_t c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(d);
    // Tested after each digit, so value stays far from 64-bit overflow and leading zeros do no
    // harm.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  auto bits = static_cast<std::uint32_t>(value);
  // Unsigned negation wraps: -$1 becomes 0xFFFFFFFF, read as -1, and -$FFFFFFFF becomes 1.
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

std::optional<std::int32_t> ReadDecimal(std::wstring_view digits, bool negative) {
  if (digits.empty()) return std::nullopt;
  // The negative side reaches one further, so -2147483648 is accepted and 2147483648 refused;
  // negating in 64 bits cannot overflow.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t value = 0;
  for (wchar_t c : digits) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + (c - L'0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

std::optional<std::int32_t> ReadLengthText(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == L' ') ++i;
  bool negative = false;
  // Only one sign is taken; a second one, or a blank after it, reaches the digit readers and is
  // refused.
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  const std::wstring_view rest = text.substr(i);
  if (rest.starts_with(L'$') || rest.starts_with(L'x') || rest.starts_with(L'X')) {
    return ReadHex(rest.substr(1), negative);
  }
  if (rest.starts_with(L"0x") || rest.starts_with(L"0X")) return ReadHex(rest.substr(2), negative);
  return ReadDecimal(rest, negative);
}

}  // namespace tandor
