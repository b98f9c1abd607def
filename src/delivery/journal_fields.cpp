/*
 * Writes texts, numbers and digests as journal fields and reads them back. A line is split at its
 * tabs first and each field decoded afterwards, so an escaped tab inside a field is never taken
 * for a separator. The readers return false on malformed input and may leave their output partly
 * filled by then, so a caller may use it only after true.
 */
#include "journal_fields.h"

#include <charconv>
#include <cstdio>
#include <system_error>

namespace tandor::journal {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Escaped(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (const char ch : field) {
    // As a signed char, a byte of a UTF-8 letter would be negative, fall below 0x20 and be
    // escaped.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

bool Unescaped(std::string_view field, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    // Two digits must follow: "%4" fails here, "%41" gives "A".
    if (i + 2 >= field.size()) return false;
    const int high = HexValue(field[i + 1]);
    const int low = HexValue(field[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// Even an empty line gives one empty field, so callers may read the first one unchecked. The views
// point into the caller's text and must not outlive it.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

bool Number(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  // Signs and spaces are refused, as is a number too large for 64 bits; the end test refuses
  // "12x".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::string Hex(const Sha256Digest& digest) {
  std::string out;
  for (const auto byte : digest) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    out += hex;
  }
  return out;
}

bool FromHex(std::string_view text, Sha256Digest& digest) {
  if (text.size() != 2 * digest.size()) return false;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    digest[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

}  // namespace tandor::journal
