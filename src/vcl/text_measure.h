#pragma once
#include <windows.h>

#include <string>

#include "gdi_guards.h"

namespace tandor::vcl {

// What a caption needs in a font, for the fit rule.
//
// Width is the wider of GDI's extent and the sum of the glyphs' advances when
// drawn unsmoothed: Wine's X11 renderer draws those, and they run a few pixels
// wider than the extent it reports; on Windows the two agree.
int TextWidth(HDC dc, const std::wstring& text);

// One measuring pass at one dpi: a single memory DC serves every text
// measured in it, whatever the font.
class TTextMeasure {
 public:
  explicit TTextMeasure(int dpi);
  ~TTextMeasure();
  TTextMeasure(const TTextMeasure&) = delete;
  TTextMeasure& operator=(const TTextMeasure&) = delete;

  int Dpi() const { return dpi_; }
  // One line of text: its width and the font's line height.
  SIZE Line(HFONT font, const std::wstring& text);
  // Text broken into lines at blanks within width; wider when one word is.
  SIZE Wrapped(HFONT font, const std::wstring& text, int width);
  // The font's average character width, for margins.
  int AverageCharWidth(HFONT font);

 private:
  HDC In(HFONT font);

  int dpi_;
  UniqueMemoryDc dc_;
  HGDIOBJ original_font_ = nullptr;
};

// Room before the text of a check box or radio button at dpi: the glyph and
// the gap to its text.
int CheckGlyphSpace(int dpi);
// The glyph's height at dpi.
int CheckGlyphHeight(int dpi);

}  // namespace tandor::vcl
