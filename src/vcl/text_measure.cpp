/*
 * Measures text in fonts the caller passes in. A TTextMeasure holds one memory DC; its measuring
 * methods pass through In, which selects the font, and then ask GDI about that DC. Line and word
 * widths both go through TextWidth, so they follow one rule. The check glyph functions need no DC
 * and work from system metrics alone.
 */
#include "text_measure.h"

#include <algorithm>
#include <vector>

#include "dpi.h"

namespace tandor::vcl {
namespace {

int UnsmoothedAdvances(HDC dc, const std::wstring& text) {
  constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  int sum = 0;
  for (const wchar_t c : text) {
    GLYPHMETRICS metrics{};
    // One glyph without metrics gives up the whole sum: 0 then loses against the extent in
    // TextWidth.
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
    // Steps over the blank, so a run of blanks gives no empty word: in "a  b" start goes 0, 2, 3,
    // 5 and only a and b are kept.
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

TTextMeasure::TTextMeasure(int dpi) : dpi_(dpi), dc_(CreateCompatibleDC(nullptr)) {}

TTextMeasure::~TTextMeasure() {
  if (dc_ && original_font_) SelectObject(dc_.get(), original_font_);
}

HDC TTextMeasure::In(HFONT font) {
  if (dc_ && font) {
    const HGDIOBJ previous = SelectObject(dc_.get(), font);
    // Only the first font displaced is kept, the DC's own; the destructor selects it again before
    // dc_ is released.
    if (!original_font_) original_font_ = previous;
  }
  return dc_.get();
}

SIZE TTextMeasure::Line(HFONT font, const std::wstring& text) {
  const HDC dc = In(font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  return {TextWidth(dc, text), metrics.tmHeight};
}

SIZE TTextMeasure::Wrapped(HFONT font, const std::wstring& text, int width) {
  const HDC dc = In(font);
  // DT_WORDBREAK does not split a word, so width first grows to the widest one: words of 40 and 90
  // in a width of 60 give 90.
  for (const std::wstring& word : Words(text)) width = std::max(width, TextWidth(dc, word));
  RECT r{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  return {width, r.bottom - r.top};
}

int TTextMeasure::AverageCharWidth(HFONT font) {
  TEXTMETRICW metrics{};
  GetTextMetricsW(In(font), &metrics);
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
