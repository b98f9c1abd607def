#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tandor::fuzz {

// Bytes as wide text: each byte a character, those from 0xF0 up standing for
// characters far beyond ASCII, so non-ASCII input is tried too.
inline std::wstring WideText(const std::uint8_t* data, std::size_t size) {
  std::wstring text;
  text.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    text.push_back(data[i] >= 0xF0 ? static_cast<wchar_t>(0x100 * data[i]) : static_cast<wchar_t>(data[i]));
  }
  return text;
}

}  // namespace tandor::fuzz
