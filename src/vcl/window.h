#pragma once
#include <windows.h>

#include <string>

#include "handles.h"

namespace tandor::vcl {

// The message record a window procedure takes and fills.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// What a window is made with; the place in pixels of the parent's client area.
struct TCreateParams {
  DWORD Style = 0;
  DWORD ExStyle = 0;
  std::wstring Text;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  HWND Parent = nullptr;
};

// A window that only receives messages: never shown, hears no broadcasts.
inline TCreateParams MessageOnly() {
  TCreateParams params;
  params.Parent = HWND_MESSAGE;
  return params;
}

// Every window the toolkit makes or subclasses: forms, panels, the timer's,
// the tray's and the user-interface thread's windows, and standard controls.
//
// Messages reach an object one way: every window carries this object as the
// reference data of one SetWindowSubclass entry, and the one subclass
// procedure hands each message to the virtual WndProc. A window of one of the
// toolkit's own classes gets that entry at WM_NCCREATE, from lpCreateParams
// (the class procedure does nothing else); a standard control right after
// CreateWindowEx. FromHandle asks the window for that reference data with a
// registered message only the subclass procedure answers. An exception of a
// handler ends in the standard box there and never crosses into Windows.
class TWindow {
 public:
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  HWND Handle() const { return hwnd_.get(); }
  // The object of a window the toolkit made or subclassed, or nullptr.
  static TWindow* FromHandle(HWND window);
  // A container hands WM_COMMAND, WM_NOTIFY and WM_CTLCOLOR* back to the
  // child that sent them; true when that child handled it.
  static bool ReflectToChild(TMessage& message);

 protected:
  TWindow() = default;
  virtual ~TWindow();

  // A window of one of the toolkit's own classes, registered on first use.
  void CreateOwn(const wchar_t* window_class, const TCreateParams& params);
  // A standard control, subclassed as soon as it exists.
  void CreateStandard(const wchar_t* window_class, const TCreateParams& params);
  // Messages stop reaching this object, then the window goes. For a
  // destructor whose members the handlers use.
  void DestroyHandle();

  // Every message of the window. Override it and pass on what you leave to
  // TWindow::WndProc, which runs the window class's own handling.
  virtual void WndProc(TMessage& message);
  // A notification the parent handed back (see ReflectToChild); true when handled.
  virtual bool Reflected(TMessage& message);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                    DWORD_PTR data);
  static LRESULT CALLBACK ClassProcedure(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);
  bool Attach(HWND window);

  UniqueHwnd hwnd_;
};

}  // namespace tandor::vcl
