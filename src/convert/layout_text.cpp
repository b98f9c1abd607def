/*
 * Converts between the layout text and its rows; parsing splits the text into lines first, then
 * each line at its first '='.
 */
#include "layout_text.h"

namespace tandor {

std::vector<std::wstring> SplitLines(std::wstring_view text) {
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c != L'\r' && c != L'\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Steps over the LF of a CR LF, so "a\r\n\nb" gives "a", "" and "b", not a second empty line.
    if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::vector<LayoutRow> ParseLayoutText(std::wstring_view text) {
  std::vector<LayoutRow> rows;
  for (auto& line : SplitLines(text)) {
    const auto eq = line.find(L'=');
    if (eq == std::wstring::npos) {
      rows.push_back({L"", std::move(line)});
    } else {
      // Later '=' signs stay in the length: "A=B=5" becomes "A" and "B=5".
      rows.push_back({line.substr(0, eq), line.substr(eq + 1)});
    }
  }
  return rows;
}

std::wstring FormatLayoutText(const std::vector<LayoutRow>& rows) {
  std::wstring text;
  for (const auto& r : rows) {
    if (r.name.empty() && r.length.empty()) continue;
    text.append(r.name).append(L"=").append(r.length).append(L"\r\n");
  }
  return text;
}

}  // namespace tandor
