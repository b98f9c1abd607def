#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "handles.h"
#include "text_measure.h"
#include "window.h"

namespace tandor::vcl {

class TForm;

// Place and size in design-time pixels (96 dpi), in the parent's client area.
struct TBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// A control's share of the room its container gains beyond the layout's need,
// per axis, as a flex box's grow factor (see FitLayout); 0 keeps its size.
struct TGrow {
  int x = 0;
  int y = 0;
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
// every getter asks the window. Its place is the form's to decide
// (TForm::Realign); a control never moves itself.
class TControl : public TWindow {
 public:
  ~TControl() override;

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

  // The form's font and what else depends on the dpi, once the form has
  // changed them; the place follows in the form's layout pass.
  virtual void ApplyDpi(TTextMeasure& measure);
  // The size the control needs: its designed size scaled, or more where its
  // caption needs it, measured in its own font at the pass's dpi.
  virtual SIZE FitSize(TTextMeasure& measure) const;
  // Places what the control holds of its own, after the layout pass gave the
  // control its place.
  virtual void ArrangeInside(TTextMeasure& measure);
  // For the form's builder, before its layout pass. A panel takes room as
  // the heaviest of what it holds wants, unless given a weight of its own.
  void SetGrow(TGrow grow) { grow_ = grow; }
  TGrow Grow() const { return grow_; }

  // Height the control can do without when its window is lower than the
  // layout: none for most.
  virtual int SpareHeight(TTextMeasure&) const { return 0; }

  // The wrapper of a control made by this toolkit, or nullptr.
  static TControl* FromHandle(HWND window);

 protected:
  TControl(TContainer& parent, std::wstring name, TBounds bounds);
  // A standard control at its designed place in the form's font.
  void Create(const wchar_t* window_class, DWORD style, DWORD ex_style, const std::wstring& text);
  // A control of one of the toolkit's own classes, likewise.
  void CreateOwnControl(const wchar_t* window_class, DWORD style, DWORD ex_style);

  TContainer& parent_;

 private:
  TCreateParams Params(DWORD style, DWORD ex_style, const std::wstring& text) const;
  void Join();

  std::wstring name_;
  TBounds bounds_;
  TGrow grow_;
};

inline constexpr wchar_t kFormClass[] = L"TandorForm";
inline constexpr wchar_t kPanelClass[] = L"TandorPanel";

}  // namespace tandor::vcl
