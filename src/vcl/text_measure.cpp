#include "text_measure.h"

#include <algorithm>
#include <vector>

#include "application.h"
#include "gdi_guards.h"

namespace tandor::vcl {
namespace {

UniqueMemoryDc MeasuringDc() {
  return UniqueMemoryDc(CreateCompatibleDC(nullptr));
}

int UnsmoothedAdvances(HDC dc, const std::wstring& text) {
  constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  int sum = 0;
  for (const wchar_t c : text) {
    GLYPHMETRICS metrics{};
    if (GetGlyphOutlineW(dc, c, GGO_BITMAP, &metrics, 0, nullptr, &kIdentity) == GDI_ERROR) return 0;
    sum += metrics.gmCellIncX;
  }
  return sum;
}

std::vector<std::wstring> Words(const std::wstring& text) {
  std::vector<std::wstring> words;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find(L' ', start), text.size());
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace

int TextWidth(HDC dc, const std::wstring& text) {
  if (text.empty()) return 0;
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  return std::max(static_cast<int>(extent.cx), UnsmoothedAdvances(dc, text));
}

SIZE LineSize(HFONT font, const std::wstring& text) {
  const UniqueMemoryDc dc = MeasuringDc();
  const SelectGuard selected(dc.get(), font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc.get(), &metrics);
  return {TextWidth(dc.get(), text), metrics.tmHeight};
}

SIZE WrappedSize(HFONT font, const std::wstring& text, int width) {
  const UniqueMemoryDc dc = MeasuringDc();
  const SelectGuard selected(dc.get(), font);
  for (const std::wstring& word : Words(text)) width = std::max(width, TextWidth(dc.get(), word));
  RECT r{0, 0, width, 0};
  DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &r,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  return {width, r.bottom - r.top};
}

int AverageCharWidth(HFONT font) {
  const UniqueMemoryDc dc = MeasuringDc();
  const SelectGuard selected(dc.get(), font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc.get(), &metrics);
  return metrics.tmAveCharWidth;
}

int CheckGlyphSpace(int dpi) {
  // The gap holds the focus rectangle drawn around the text.
  return SystemMetricForDpi(SM_CXMENUCHECK, dpi) + 2 * SystemMetricForDpi(SM_CXEDGE, dpi) +
         2 * SystemMetricForDpi(SM_CXFOCUSBORDER, dpi);
}

int CheckGlyphHeight(int dpi) {
  return SystemMetricForDpi(SM_CYMENUCHECK, dpi);
}

}  // namespace tandor::vcl
