#include "window.h"

#include <commctrl.h>

#include "application.h"

namespace tandor::vcl {
namespace {

constexpr UINT_PTR kSubclassId = 1;

// Asks a window for its object: answered by Procedure from the subclass's
// reference data, and by no other window (a registered message is unique).
UINT ObjectQuery() {
  static const UINT id = RegisterWindowMessageW(L"TandorWindowObject");
  return id;
}

// Every class of the toolkit's own has the same look and the same procedure.
void EnsureClass(const wchar_t* window_class, WNDPROC procedure) {
  Application().Initialize();
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  if (GetClassInfoExW(instance, window_class, &wc)) return;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.lpszClassName = window_class;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw Exception(L"Fensterklasse nicht registriert: " + std::wstring(window_class));
}

}  // namespace

TWindow::~TWindow() {
  DestroyHandle();
}

void TWindow::DestroyHandle() {
  if (!hwnd_) return;
  RemoveWindowSubclass(hwnd_.get(), &TWindow::Procedure, kSubclassId);
  hwnd_.reset();
}

bool TWindow::Attach(HWND window) {
  hwnd_.reset(window);
  return SetWindowSubclass(window, &TWindow::Procedure, kSubclassId, reinterpret_cast<DWORD_PTR>(this)) !=
         FALSE;
}

void TWindow::CreateOwn(const wchar_t* window_class, const TCreateParams& p) {
  EnsureClass(window_class, &TWindow::ClassProcedure);
  // Attached at WM_NCCREATE: see ClassProcedure.
  if (!CreateWindowExW(p.ExStyle, window_class, p.Text.c_str(), p.Style, p.Left, p.Top, p.Width, p.Height,
                       p.Parent, nullptr, GetModuleHandleW(nullptr), this) ||
      !hwnd_)
    throw Exception(L"Fenster nicht erstellt: " + std::wstring(window_class));
}

void TWindow::CreateStandard(const wchar_t* window_class, const TCreateParams& p) {
  Application().Initialize();
  HWND window = CreateWindowExW(p.ExStyle, window_class, p.Text.c_str(), p.Style, p.Left, p.Top, p.Width,
                                p.Height, p.Parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) throw Exception(L"Steuerelement nicht erstellt: " + std::wstring(window_class));
  if (!Attach(window)) {
    DestroyHandle();
    throw Exception(L"Steuerelement nicht erstellt: " + std::wstring(window_class));
  }
}

TWindow* TWindow::FromHandle(HWND window) {
  // Only this thread's windows: subclasses do not cross threads.
  if (!window || ObjectQuery() == 0 || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId())
    return nullptr;
  return reinterpret_cast<TWindow*>(SendMessageW(window, ObjectQuery(), 0, 0));
}

bool TWindow::ReflectToChild(TMessage& m) {
  HWND child = nullptr;
  switch (m.Msg) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      child = reinterpret_cast<HWND>(m.LParam);
      break;
    case WM_NOTIFY:
      child = m.LParam ? reinterpret_cast<const NMHDR*>(m.LParam)->hwndFrom : nullptr;
      break;
    default:
      return false;
  }
  TWindow* control = FromHandle(child);
  return control && control->Reflected(m);
}

void TWindow::WndProc(TMessage& m) {
  m.Result = DefSubclassProc(Handle(), m.Msg, m.WParam, m.LParam);
}

bool TWindow::Reflected(TMessage&) {
  return false;
}

// The only place a message reaches an object.
LRESULT CALLBACK TWindow::Procedure(HWND window, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                    DWORD_PTR data) {
  auto* self = reinterpret_cast<TWindow*>(data);
  if (msg == ObjectQuery() && msg != 0) return reinterpret_cast<LRESULT>(self);
  if (msg == WM_NCDESTROY) {
    RemoveWindowSubclass(window, &TWindow::Procedure, kSubclassId);
    // Gone with its parent: nothing left to destroy.
    if (self->hwnd_.get() == window) self->hwnd_.release();
    return DefSubclassProc(window, msg, wparam, lparam);
  }
  TMessage message{msg, wparam, lparam, 0};
  // The handler may destroy the object (a cell editor ends its own edit): only
  // the message record is read afterwards.
  try {
    self->WndProc(message);
  } catch (...) {
    Application().HandleException();
  }
  return message.Result;
}

// The class procedure of the toolkit's own windows: it attaches the object
// that came with CreateWindowEx and leaves the rest to Procedure, which sees
// every later message first.
LRESULT CALLBACK TWindow::ClassProcedure(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<TWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
    if (self && !self->Attach(window)) {
      self->hwnd_.release();
      return FALSE;
    }
  }
  return DefWindowProcW(window, msg, wparam, lparam);
}

}  // namespace tandor::vcl
