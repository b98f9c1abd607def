// Fuzz target of the length text, checked against a model built on
// std::from_chars.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_text.h"
#include "length_text.h"

namespace {

// Narrow digits only: anything else is refused by the real reading too.
std::optional<std::string> Ascii(std::wstring_view text) {
  std::string out;
  for (wchar_t c : text) {
    if (c < 0 || c > 0x7F) return std::nullopt;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::optional<std::int32_t> Model(std::wstring_view text) {
  const auto ascii = Ascii(text);
  if (!ascii) return std::nullopt;
  std::string_view s = *ascii;
  s.remove_prefix(std::min(s.find_first_not_of(' '), s.size()));
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.starts_with('$') || s.starts_with('x') || s.starts_with('X')) {
    base = 16;
    s.remove_prefix(1);
  } else if (s.starts_with("0x") || s.starts_with("0X")) {
    base = 16;
    s.remove_prefix(2);
  }
  // from_chars takes no sign of its own here.
  if (s.empty() || s[0] == '-' || s[0] == '+') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (base == 16) {
    if (value > 0xFFFFFFFFu) return std::nullopt;
    auto bits = static_cast<std::uint32_t>(value);
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }
  if (value > (negative ? 2147483648u : 2147483647u)) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value)
                                            : static_cast<std::int64_t>(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring text = tandor::fuzz::WideText(data, size);
  const auto got = tandor::ReadLengthText(text);
  if (got != Model(text)) __builtin_trap();
  // What was read is written back as the user would type it, and reads the same.
  if (got && tandor::ReadLengthText(std::to_wstring(*got)) != got) __builtin_trap();
  return 0;
}
