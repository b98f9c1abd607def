#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "handles.h"

namespace tandor::vcl {

class TForm;

// The message record a window procedure takes and fills.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// Place and size in design-time pixels (96 dpi), in the parent's client area.
struct TBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// Something controls can be put on: the form or a panel.
class TContainer {
 public:
  virtual HWND ContainerHandle() const = 0;
  virtual TForm& OwnerForm() = 0;

 protected:
  ~TContainer() = default;
};

// A child window wrapper. The control's state lives in its window only:
// every getter asks the window.
class TControl {
 public:
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  HWND Handle() const { return hwnd_.get(); }
  const std::wstring& Name() const { return name_; }
  const TBounds& DesignBounds() const { return bounds_; }
  TContainer& Parent() const { return parent_; }
  // The font the window draws with.
  HFONT Font() const;
  // The place in pixels on the parent's client area, as the window has it.
  RECT BoundsInParent() const;

  bool Enabled() const;
  virtual void SetEnabled(bool enabled);
  // The control's own visibility, whether or not its form is shown.
  bool Visible() const;
  void SetVisible(bool visible);
  std::wstring Text() const;
  virtual void SetText(const std::wstring& text);

  // Place and font for the form's current dpi.
  virtual void ApplyDpi(int dpi);
  // The size the control needs at dpi: its designed size scaled, or more where
  // its caption needs it. The form's layout places it (TForm::Realign).
  virtual SIZE FitSize(int dpi) const;

  // The wrapper of a window made by this toolkit, or nullptr.
  static TControl* FromHandle(HWND window);
  // A container hands WM_COMMAND, WM_NOTIFY and WM_CTLCOLOR* back to the
  // child that sent them; true when that child handled it.
  static bool ReflectToChild(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result);

 protected:
  TControl(TContainer& parent, std::wstring name, TBounds bounds);
  void Create(const wchar_t* window_class, DWORD style, DWORD ex_style, const std::wstring& text);
  // Routes the window's own messages through Message first.
  void Subclass();

  // A notification handed back by the parent; true when handled.
  virtual bool Reflected(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result);
  // The window's own messages (subclassed controls only); true when handled.
  virtual bool Message(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result);

  TContainer& parent_;

 private:
  static LRESULT CALLBACK SubclassProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                       DWORD_PTR data);

  std::wstring name_;
  TBounds bounds_;
  UniqueHwnd hwnd_;
  bool subclassed_ = false;
};

// Registers one of the toolkit's own window classes once.
void EnsureToolkitClass(const wchar_t* window_class, WNDPROC procedure);
// Creates a window of one of the toolkit's own classes, registering the class
// on first use; wrapper arrives as lpCreateParams at WM_NCCREATE.
HWND CreateToolkitWindow(const wchar_t* window_class, WNDPROC procedure, DWORD style, DWORD ex_style,
                         const std::wstring& text, int left, int top, int width, int height, HWND parent,
                         void* wrapper);
// The wrapper stored at WM_NCCREATE, or nullptr before it.
template <typename T>
T* WrapperOf(HWND window, UINT msg, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    auto* wrapper = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(wrapper));
    return wrapper;
  }
  return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

inline constexpr wchar_t kFormClass[] = L"TandorForm";
inline constexpr wchar_t kPanelClass[] = L"TandorPanel";
inline constexpr wchar_t kUtilityClass[] = L"TandorUtility";

}  // namespace tandor::vcl
