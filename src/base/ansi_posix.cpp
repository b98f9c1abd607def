/*
 * Converts between wide text and bytes by code point alone, with no locale involved.
 */
#include "ansi.h"

namespace tandor {

std::string ToAnsi(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  // Compared as unsigned, so a negative wchar_t becomes '?' too.
  for (wchar_t c : text) out.push_back(static_cast<unsigned>(c) < 256 ? static_cast<char>(c) : '?');
  return out;
}

std::optional<std::string> ToAnsiExact(std::wstring_view text) {
  for (wchar_t c : text)
    if (static_cast<unsigned>(c) >= 256) return std::nullopt;
  return ToAnsi(text);
}

std::wstring FromAnsi(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  // Through unsigned char: byte 0xE4 must give U+00E4, not a sign-extended value.
  for (char c : text) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

bool AnsiIsSingleByte() {
  return true;
}

}  // namespace tandor
