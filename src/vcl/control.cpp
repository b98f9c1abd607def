#include "control.h"

#include <commctrl.h>

#include <set>

#include "application.h"
#include "form.h"
#include "trace.h"

namespace tandor::vcl {
namespace {

constexpr wchar_t kWrapperProperty[] = L"TandorControl";
constexpr UINT_PTR kSubclassId = 1;

}  // namespace

void EnsureToolkitClass(const wchar_t* window_class, WNDPROC procedure) {
  Application().Initialize();
  static std::set<std::wstring> registered;
  if (registered.contains(window_class)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  wc.lpszClassName = window_class;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw Exception(L"Fensterklasse nicht registriert: " + std::wstring(window_class));
  registered.insert(window_class);
}

HWND CreateToolkitWindow(const wchar_t* window_class, WNDPROC procedure, DWORD style, DWORD ex_style,
                         const std::wstring& text, int left, int top, int width, int height, HWND parent,
                         void* wrapper) {
  EnsureToolkitClass(window_class, procedure);
  HWND window = CreateWindowExW(ex_style, window_class, text.c_str(), style, left, top, width, height, parent,
                                nullptr, GetModuleHandleW(nullptr), wrapper);
  if (!window) throw Exception(L"Fenster nicht erstellt: " + std::wstring(window_class));
  return window;
}

TControl::TControl(TContainer& parent, std::wstring name, TBounds bounds)
    : parent_(parent), name_(std::move(name)), bounds_(bounds) {}

TControl::~TControl() {
  parent_.OwnerForm().Unregister(this);
  if (hwnd_) {
    if (subclassed_) RemoveWindowSubclass(hwnd_.get(), &TControl::SubclassProc, kSubclassId);
    RemovePropW(hwnd_.get(), kWrapperProperty);
  }
}

void TControl::Create(const wchar_t* window_class, DWORD style, DWORD ex_style, const std::wstring& text) {
  Application().Initialize();
  TForm& form = parent_.OwnerForm();
  const int dpi = form.Dpi();
  HWND window =
      CreateWindowExW(ex_style, window_class, text.c_str(), style | WS_CHILD, Scale(bounds_.Left, dpi),
                      Scale(bounds_.Top, dpi), Scale(bounds_.Width, dpi), Scale(bounds_.Height, dpi),
                      parent_.ContainerHandle(), nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) throw Exception(L"Steuerelement nicht erstellt: " + name_);
  hwnd_.reset(window);
  SetPropW(window, kWrapperProperty, this);
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(form.Font()), FALSE);
  form.Register(this);
}

void TControl::Subclass() {
  if (subclassed_) return;
  if (SetWindowSubclass(Handle(), &TControl::SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
    subclassed_ = true;
  else
    Trace(L"SetWindowSubclass failed for " + name_ + L": its own keys and messages go unheard");
}

RECT TControl::BoundsInParent() const {
  RECT r{};
  GetWindowRect(Handle(), &r);
  MapWindowPoints(nullptr, GetParent(Handle()), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool TControl::Enabled() const {
  return IsWindowEnabled(Handle()) != FALSE;
}
void TControl::SetEnabled(bool enabled) {
  EnableWindow(Handle(), enabled ? TRUE : FALSE);
}

bool TControl::Visible() const {
  return (GetWindowLongW(Handle(), GWL_STYLE) & WS_VISIBLE) != 0;
}
void TControl::SetVisible(bool visible) {
  ShowWindow(Handle(), visible ? SW_SHOWNA : SW_HIDE);
}

std::wstring TControl::Text() const {
  const int length = GetWindowTextLengthW(Handle());
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(Handle(), text.data(), length + 1);
  text.resize(static_cast<size_t>(got < 0 ? 0 : (got > length ? length : got)));
  return text;
}

void TControl::SetText(const std::wstring& text) {
  SetWindowTextW(Handle(), text.c_str());
}

void TControl::ApplyDpi(int dpi) {
  SetWindowPos(Handle(), nullptr, Scale(bounds_.Left, dpi), Scale(bounds_.Top, dpi),
               Scale(bounds_.Width, dpi), Scale(bounds_.Height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(parent_.OwnerForm().Font()), TRUE);
}

SIZE TControl::FitSize(int dpi) const {
  return {Scale(bounds_.Width, dpi), Scale(bounds_.Height, dpi)};
}

HFONT TControl::Font() const {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(Handle(), WM_GETFONT, 0, 0));
  return font ? font : parent_.OwnerForm().Font();
}

TControl* TControl::FromHandle(HWND window) {
  return window ? static_cast<TControl*>(GetPropW(window, kWrapperProperty)) : nullptr;
}

bool TControl::ReflectToChild(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  HWND child = nullptr;
  switch (msg) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      child = reinterpret_cast<HWND>(lparam);
      break;
    case WM_NOTIFY:
      child = lparam ? reinterpret_cast<const NMHDR*>(lparam)->hwndFrom : nullptr;
      break;
    default:
      return false;
  }
  TControl* control = FromHandle(child);
  return control && control->Reflected(msg, wparam, lparam, result);
}

bool TControl::Reflected(UINT, WPARAM, LPARAM, LRESULT&) {
  return false;
}
bool TControl::Message(UINT, WPARAM, LPARAM, LRESULT&) {
  return false;
}

LRESULT CALLBACK TControl::SubclassProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                        DWORD_PTR data) {
  auto* control = reinterpret_cast<TControl*>(data);
  if (msg == WM_NCDESTROY) {
    RemoveWindowSubclass(window, &TControl::SubclassProc, kSubclassId);
    control->subclassed_ = false;
    return DefSubclassProc(window, msg, wparam, lparam);
  }
  LRESULT result = 0;
  bool handled = false;
  Guarded([&] { handled = control->Message(msg, wparam, lparam, result); });
  return handled ? result : DefSubclassProc(window, msg, wparam, lparam);
}

}  // namespace tandor::vcl
