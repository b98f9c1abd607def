/*
 * Converts between wide text and the system's ANSI code page with the Win32 calls, asking for the
 * length first and then filling a string of that size. ToAnsi and FromAnsi accept whatever the
 * system substitutes, while ToAnsiExact refuses such text.
 */
#include <windows.h>

#include "ansi.h"

namespace tandor {

std::string ToAnsi(std::wstring_view text) {
  // The Win32 call treats a length of 0 as an error, so empty text never reaches it.
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

std::optional<std::string> ToAnsiExact(std::wstring_view text) {
  if (text.empty()) return std::string();
  // UTF-8 as the ANSI code page takes no best-fit flag but holds every valid text.
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  // With CP_UTF8 the call fails if it is given this pointer. There a lone surrogate shows up as n
  // == 0 instead, through WC_ERR_INVALID_CHARS.
  BOOL* const used = utf8 ? nullptr : &used_default;
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_ACP, flags, text.data(), size, nullptr, 0, nullptr, used);
  if (n <= 0 || used_default) return std::nullopt;
  std::string out(static_cast<size_t>(n), '\0');
  if (WideCharToMultiByte(CP_ACP, flags, text.data(), size, out.data(), n, nullptr, used) != n ||
      used_default)
    return std::nullopt;
  // The way back must give the same text, whatever the flags were honoured.
  if (FromAnsi(out) != text) return std::nullopt;
  return out;
}

std::wstring FromAnsi(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

bool AnsiIsSingleByte() {
  CPINFO info{};
  // A failed query counts as not single-byte, the answer that promises less.
  return GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 1;
}

}  // namespace tandor
