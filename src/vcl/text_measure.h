#pragma once
#include <windows.h>

#include <string>

namespace tandor::vcl {

// What a caption needs in a font, for the fit rule.
//
// Width is the wider of GDI's extent and the sum of the glyphs' advances when
// drawn unsmoothed: Wine's X11 renderer draws those, and they run a few pixels
// wider than the extent it reports; on Windows the two agree.
int TextWidth(HDC dc, const std::wstring& text);

// One line of text: its width and the font's line height.
SIZE LineSize(HFONT font, const std::wstring& text);
// Text broken into lines at blanks within width; wider when one word is.
SIZE WrappedSize(HFONT font, const std::wstring& text, int width);
// The font's average character width, for margins.
int AverageCharWidth(HFONT font);

// Room before the text of a check box or radio button at dpi: the glyph and
// the gap to its text.
int CheckGlyphSpace(int dpi);
// The glyph's height at dpi.
int CheckGlyphHeight(int dpi);

}  // namespace tandor::vcl
