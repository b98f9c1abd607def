/*
 * Converts between wide text and UTF-8, putting U+FFFD in place of malformed input instead of
 * reporting an error. ToUtf8 joins surrogate pairs whatever the width of wchar_t, while FromUtf8
 * splits into pairs only where wchar_t has two bytes. AnsiToUtf8 passes through wide text on its
 * way.
 */
#include "ansi.h"

namespace tandor {
namespace {

// Checks nothing: ToUtf8 has already replaced lone surrogates and values above 0x10FFFF. For
// example, 0x20AC becomes E2 82 AC.
void Append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool High(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool Low(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::string ToUtf8(std::wstring_view text) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char32_t>(text[i]);
    if (c > 0x10FFFF) {
      c = kReplacement;
    } else if (High(c) && i + 1 < text.size() && Low(static_cast<char32_t>(text[i + 1]))) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (High(c) || Low(c)) {
      c = kReplacement;
    }
    Append(out, c);
  }
  return out;
}

std::wstring FromUtf8(std::string_view text) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t more = 0;
    char32_t c = 0;
    // The smallest value that needs this many bytes; anything below it is an overlong form, such
    // as C0 80 for zero, and is refused.
    char32_t least = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      more = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      more = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      more = 3, c = lead & 0x07, least = 0x10000;
    } else {
      out += static_cast<wchar_t>(kReplacement);
      ++i;
      continue;
    }
    // Counts the bytes taken, lead included. A byte that breaks the sequence is not taken but read
    // again as a lead, so E2 82 41 gives one U+FFFD and then the letter A.
    std::size_t n = 1;
    for (; n <= more && i + n < text.size(); ++n) {
      const auto next = static_cast<unsigned char>(text[i + n]);
      if ((next & 0xC0) != 0x80) break;
      c = (c << 6) | (next & 0x3F);
    }
    if (n != more + 1 || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += static_cast<wchar_t>(kReplacement);
      i += n;
      continue;
    }
    i += n;
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        continue;
      }
    }
    out += static_cast<wchar_t>(c);
  }
  return out;
}

std::string AnsiToUtf8(std::string_view text) {
  return ToUtf8(FromAnsi(text));
}

}  // namespace tandor
