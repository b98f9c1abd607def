#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tandor {

// The one place where window text (wide) meets paths and file contents handed
// to the libraries (8-bit, the system's ANSI code page). On Windows this is
// CP_ACP; the portable build maps code points 0..255 one to one (Latin-1) and
// anything else to '?'.
std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view text);
// The same conversion, but only when every character has its own byte(s) in
// the code page: a best-fit or default character would name another file.
std::optional<std::string> ToAnsiExact(std::wstring_view text);

// UTF-8, the same on every system (the activity log's encoding). A lone
// surrogate becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);
// Back again; a byte that starts no valid sequence becomes U+FFFD.
std::wstring FromUtf8(std::string_view text);

// Bytes of the ANSI code page as UTF-8, decoded as FromAnsi decodes them.
std::string AnsiToUtf8(std::string_view text);

// Whether the ANSI code page gives every character one byte (the Western
// ones do; the East Asian ones and UTF-8 do not).
bool AnsiIsSingleByte();

}  // namespace tandor
