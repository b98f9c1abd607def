#include "terminal_name.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "ansi.h"

namespace tandor {

std::wstring HandleText(Handle32 handle) {
  wchar_t text[16];
  std::swprintf(text, std::size(text), L"0x%X", static_cast<unsigned>(handle));
  return text;
}

std::wstring UsbTerminalName(std::int32_t index, std::string_view reported) {
  std::wstring text = L"USB " + std::to_wstring(index);
  reported = reported.substr(0, std::min(reported.find('\0'), reported.size()));
  std::wstring name = FromAnsi(reported);
  // One line in the log and the history, whatever the library hands over.
  for (wchar_t& c : name)
    if (c < L' ' || c == L'(' || c == L')') c = L' ';
  const auto first = name.find_first_not_of(L' ');
  if (first == std::wstring::npos) return text;
  name = name.substr(first, name.find_last_not_of(L' ') - first + 1);
  if (name.size() > kMaxTerminalNameLength) name.resize(kMaxTerminalNameLength);
  return text + L" (" + name + L")";
}

std::wstring_view TerminalPort(std::wstring_view terminal) {
  return terminal.substr(0, std::min(terminal.find(L" ("), terminal.size()));
}

}  // namespace tandor
