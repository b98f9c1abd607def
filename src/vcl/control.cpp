/*
 * The common base of the child window wrappers: it creates the window from design-time bounds,
 * ties it to its form and then reads and writes its state through the window. The constructor
 * makes no window; Create or CreateOwnControl does, and both end in Join, which sets the font and
 * registers the control. The destructor needs the parent and its form, so both must outlive the
 * control.
 */
#include "control.h"

#include "application.h"
#include "dpi.h"
#include "form.h"
#include "move_batch.h"

namespace tandor::vcl {

TControl::TControl(TContainer& parent, std::wstring name, TBounds bounds)
    : parent_(parent), name_(std::move(name)), bounds_(bounds) {}

// Also runs when a derived constructor fails in Create, and then unregisters a control that Join
// never registered.
TControl::~TControl() {
  parent_.OwnerForm().Unregister(this);
  DestroyHandle();
}

// Bounds are stored for 96 dpi and scaled here: at 144 dpi a Left of 10 becomes 15.
TCreateParams TControl::Params(DWORD style, DWORD ex_style, const std::wstring& text) const {
  const int dpi = parent_.OwnerForm().Dpi();
  return {.Style = style | WS_CHILD,
          .ExStyle = ex_style,
          .Text = text,
          .Left = Scale(bounds_.Left, dpi),
          .Top = Scale(bounds_.Top, dpi),
          .Width = Scale(bounds_.Width, dpi),
          .Height = Scale(bounds_.Height, dpi),
          .Parent = parent_.ContainerHandle()};
}

void TControl::Create(const wchar_t* window_class, DWORD style, DWORD ex_style, const std::wstring& text) {
  try {
    CreateStandard(window_class, Params(style, ex_style, text));
  } catch (const Exception&) {
    // Replaces the lower-level error with one that names the control.
    throw Exception(L"Steuerelement nicht erstellt: " + name_);
  }
  Join();
}

void TControl::CreateOwnControl(const wchar_t* window_class, DWORD style, DWORD ex_style) {
  try {
    CreateOwn(window_class, Params(style, ex_style, L""));
  } catch (const Exception&) {
    throw Exception(L"Steuerelement nicht erstellt: " + name_);
  }
  Join();
}

// Needs the window to exist, so it follows creation. WM_SETFONT does not hand over the font; the
// window merely uses it.
void TControl::Join() {
  TForm& form = parent_.OwnerForm();
  SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(form.Font()), FALSE);
  form.Register(this);
}

RECT TControl::BoundsInParent() const {
  return PlaceInParent(Handle());
}

bool TControl::Enabled() const {
  return IsWindowEnabled(Handle()) != FALSE;
}
void TControl::SetEnabled(bool enabled) {
  EnableWindow(Handle(), enabled ? TRUE : FALSE);
}

bool TControl::Visible() const {
  // Reads the style bit because IsWindowVisible would also be false while a parent is hidden.
  return (GetWindowLongW(Handle(), GWL_STYLE) & WS_VISIBLE) != 0;
}
void TControl::SetVisible(bool visible) {
  // SW_SHOWNA shows the window without activating it.
  ShowWindow(Handle(), visible ? SW_SHOWNA : SW_HIDE);
}

std::wstring TControl::Text() const {
  const int length = GetWindowTextLengthW(Handle());
  if (length <= 0) return {};
  // One more character for the closing zero. The reported length may exceed the real one, so the
  // text is cut to what was copied.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(Handle(), text.data(), length + 1);
  text.resize(static_cast<size_t>(got < 0 ? 0 : (got > length ? length : got)));
  return text;
}

void TControl::SetText(const std::wstring& text) {
  SetWindowTextW(Handle(), text.c_str());
}

void TControl::ApplyDpi(TTextMeasure&) {
  // TRUE asks for a redraw at once, unlike in Join.
  SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(parent_.OwnerForm().Font()), TRUE);
}

SIZE TControl::FitSize(TTextMeasure& measure) const {
  return {Scale(bounds_.Width, measure.Dpi()), Scale(bounds_.Height, measure.Dpi())};
}

void TControl::ArrangeInside(TTextMeasure&) {}

HFONT TControl::Font() const {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(Handle(), WM_GETFONT, 0, 0));
  // WM_GETFONT gives null for a window that draws in the system font; the form's font then stands
  // in.
  return font ? font : parent_.OwnerForm().Font();
}

TControl* TControl::FromHandle(HWND window) {
  // The cast gives nullptr for a toolkit window that is not a control.
  return dynamic_cast<TControl*>(TWindow::FromHandle(window));
}

}  // namespace tandor::vcl
