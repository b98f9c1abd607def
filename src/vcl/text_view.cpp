#include "text_view.h"

#include "dpi.h"
#include "form.h"

namespace tandor::vcl {

TTextView::TTextView(TContainer& parent, std::wstring name, TBounds bounds, TTextViewOptions options)
    : TControl(parent, std::move(name), bounds), options_(options) {
  DWORD style = WS_VISIBLE | WS_TABSTOP | ES_READONLY;
  if (!options.multi_line)
    style |= ES_AUTOHSCROLL;
  else if (options.wrap)
    style |= ES_MULTILINE | WS_VSCROLL | ES_AUTOVSCROLL;
  else
    style |= ES_MULTILINE | WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
  Create(L"EDIT", style, WS_EX_CLIENTEDGE, L"");
  // The default limit of a multi-line edit is far below what a view may hold.
  SendMessageW(Handle(), EM_SETLIMITTEXT, 0, 0);
  ApplyFont(parent_.OwnerForm().Dpi());
}

TTextView::~TTextView() {
  // The window goes before the font it draws with.
  DestroyHandle();
}

void TTextView::ApplyDpi(TTextMeasure& measure) {
  if (!options_.fixed_pitch) {
    TControl::ApplyDpi(measure);
    return;
  }
  ApplyFont(measure.Dpi());
}

void TTextView::ApplyFont(int dpi) {
  if (!options_.fixed_pitch) return;
  UniqueFont font(CreateFontW(-Scale(12, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              FIXED_PITCH | FF_MODERN, L"Courier New"));
  if (!font) return;
  SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
  // The edit draws with the new font from here on: the old one may go.
  fixed_font_ = std::move(font);
}

}  // namespace tandor::vcl
