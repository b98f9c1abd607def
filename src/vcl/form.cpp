#include "form.h"

#include <algorithm>

#include "application.h"

namespace tandor::vcl {
namespace {

UniqueFont MakeFont(int dpi) {
  return UniqueFont(CreateFontW(-Scale(11, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                DEFAULT_PITCH | FF_DONTCARE, L"Tahoma"));
}

// The outer size for a client size, at dpi where the system can say so.
SIZE OuterSize(int client_width, int client_height, DWORD style, DWORD ex_style, int dpi) {
  RECT r{0, 0, client_width, client_height};
  using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = reinterpret_cast<AdjustForDpi>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (!adjust || !adjust(&r, style, FALSE, ex_style, static_cast<UINT>(dpi)))
    AdjustWindowRectEx(&r, style, FALSE, ex_style);
  return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

TForm::TForm(std::wstring name, const std::wstring& caption, TBounds design, DWORD style)
    : name_(std::move(name)), design_(design), style_(style & ~WS_VISIBLE) {
  WindowProc = [this](TMessage& message) { DefaultWindowProc(message); };
  font_ = MakeFont(dpi_);
  const SIZE outer = OuterSize(design.Width, design.Height, style_, 0, dpi_);
  hwnd_.reset(CreateToolkitWindow(kFormClass, &TForm::StaticProc, style_ | WS_CLIPCHILDREN,
                                  WS_EX_CONTROLPARENT, caption, design.Left, design.Top, outer.cx, outer.cy,
                                  nullptr, this));
  const int dpi = DpiOf(Handle());
  if (dpi != dpi_) ApplyDpi(dpi, nullptr);
}

TForm::~TForm() {
  // Messages of the dying window must not reach a half-destroyed form.
  if (hwnd_) SetWindowLongPtrW(hwnd_.get(), GWLP_USERDATA, 0);
}

std::wstring TForm::Caption() const {
  wchar_t text[256]{};
  GetWindowTextW(Handle(), text, 256);
  return text;
}

void TForm::SetCaption(const std::wstring& caption) {
  SetWindowTextW(Handle(), caption.c_str());
}

SIZE TForm::ClientSize() const {
  RECT r{};
  GetClientRect(Handle(), &r);
  return {r.right - r.left, r.bottom - r.top};
}

bool TForm::Visible() const {
  return IsWindowVisible(Handle()) != FALSE;
}

void TForm::Show() {
  ShowWindow(Handle(), maximize_on_show_ ? SW_SHOWMAXIMIZED : SW_SHOW);
  maximize_on_show_ = false;
  UpdateWindow(Handle());
}

void TForm::Hide() {
  ShowWindow(Handle(), SW_HIDE);
}

void TForm::BringToFront() {
  if (IsIconic(Handle())) ShowWindow(Handle(), SW_RESTORE);
  SetForegroundWindow(Handle());
  BringWindowToTop(Handle());
}

int TForm::ShowModal() {
  if (Visible() || modal_) throw Exception(L"Ein sichtbares Fenster kann nicht modal gemacht werden");
  modal_ = true;
  modal_result_ = mrNone;
  Show();
  BringToFront();
  while (modal_result_ == mrNone) {
    if (!Application().HandleOneMessage()) {
      modal_result_ = mrCancel;  // the application ends: so does the display
      break;
    }
  }
  modal_ = false;
  Hide();
  return std::exchange(modal_result_, mrNone);
}

void TForm::Close() {
  bool can_close = true;
  if (OnCloseQuery) OnCloseQuery(can_close);
  if (!can_close) return;
  if (modal_)
    modal_result_ = mrCancel;
  else
    Application().Terminate();
}

void TForm::DefaultWindowProc(TMessage& m) {
  switch (m.Msg) {
    case WM_CLOSE:
      Close();
      m.Result = 0;
      return;
    case WM_DPICHANGED:
      ApplyDpi(HIWORD(m.WParam), reinterpret_cast<const RECT*>(m.LParam));
      m.Result = 0;
      return;
    case WM_QUERYENDSESSION: {
      // The session ends as a close would: the close query runs and answers.
      bool can_close = true;
      if (OnCloseQuery) OnCloseQuery(can_close);
      m.Result = can_close ? TRUE : FALSE;
      return;
    }
    case WM_ENDSESSION:
      // Windows ends the process after this; let the loop end first.
      if (m.WParam) Application().Terminate();
      m.Result = 0;
      return;
    default:
      if (TControl::ReflectToChild(m.Msg, m.WParam, m.LParam, m.Result)) return;
      m.Result = DefWindowProcW(Handle(), m.Msg, m.WParam, m.LParam);
  }
}

LRESULT CALLBACK TForm::StaticProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  TForm* form = WrapperOf<TForm>(window, msg, lparam);
  if (!form || !form->hwnd_) {
    // During CreateWindowEx hwnd_ is not set yet: the default handling will do.
    return DefWindowProcW(window, msg, wparam, lparam);
  }
  TMessage message{msg, wparam, lparam, 0};
  try {
    form->WindowProc(message);
  } catch (...) {
    Application().HandleException();
  }
  return message.Result;
}

void TForm::ApplyDpi(int dpi, const RECT* suggested) {
  dpi_ = dpi;
  font_ = MakeFont(dpi);
  if (suggested) {
    Move(suggested->left, suggested->top, suggested->right - suggested->left,
         suggested->bottom - suggested->top);
  } else {
    const SIZE outer = OuterSize(Scale(design_.Width, dpi), Scale(design_.Height, dpi), style_, 0, dpi);
    SetWindowPos(Handle(), nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  for (TControl* control : controls_) control->ApplyDpi(dpi);
}

RECT TForm::OuterRect() const {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (IsZoomed(Handle()) && GetWindowPlacement(Handle(), &placement)) return placement.rcNormalPosition;
  RECT r{};
  GetWindowRect(Handle(), &r);
  return r;
}

void TForm::Move(int left, int top, int width, int height) {
  SetWindowPos(Handle(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool TForm::Maximized() const {
  return IsZoomed(Handle()) || (maximize_on_show_ && !Visible());
}

void TForm::SetMaximized(bool maximized) {
  if (maximized) {
    if (Visible())
      ShowWindow(Handle(), SW_MAXIMIZE);
    else
      maximize_on_show_ = true;
    return;
  }
  maximize_on_show_ = false;
  if (!IsZoomed(Handle())) return;
  if (Visible()) {
    ShowWindow(Handle(), SW_RESTORE);
    return;
  }
  // Hidden, the window keeps WS_MAXIMIZE: drop it and go back to the normal place.
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(Handle(), &placement);
  SetWindowLongW(Handle(), GWL_STYLE, GetWindowLongW(Handle(), GWL_STYLE) & ~WS_MAXIMIZE);
  const RECT& r = placement.rcNormalPosition;
  Move(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

int TForm::Top() const {
  return OuterRect().top;
}
int TForm::Left() const {
  return OuterRect().left;
}
int TForm::Width() const {
  const RECT r = OuterRect();
  return r.right - r.left;
}
int TForm::Height() const {
  const RECT r = OuterRect();
  return r.bottom - r.top;
}

void TForm::SetTop(int top) {
  const RECT r = OuterRect();
  Move(r.left, top, r.right - r.left, r.bottom - r.top);
}
void TForm::SetLeft(int left) {
  const RECT r = OuterRect();
  Move(left, r.top, r.right - r.left, r.bottom - r.top);
}
void TForm::SetWidth(int width) {
  const RECT r = OuterRect();
  Move(r.left, r.top, width, r.bottom - r.top);
}
void TForm::SetHeight(int height) {
  const RECT r = OuterRect();
  Move(r.left, r.top, r.right - r.left, height);
}

void TForm::Register(TControl* control) {
  if (std::find(controls_.begin(), controls_.end(), control) == controls_.end()) controls_.push_back(control);
}

void TForm::Unregister(TControl* control) {
  std::erase(controls_, control);
}

}  // namespace tandor::vcl
