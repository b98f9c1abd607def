#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "control.h"
#include "dpi.h"
#include "fit_layout.h"
#include "handles.h"
#include "text_measure.h"
#include "window.h"

namespace tandor::vcl {

inline constexpr int mrNone = 0;
inline constexpr int mrCancel = 2;

// A top-level window. Outer geometry (Top, Left, Width, Height) is in screen
// pixels; the design-time figures given to the constructor are at 96 dpi.
//
// Its messages go WndProc -> WindowProc -> DefaultWindowProc: a derived form
// overrides WndProc and passes the rest to TForm::WndProc; code that only
// holds the form replaces WindowProc.
class TButton;

class TForm : public TWindow, public TContainer {
 public:
  // design: the window's place and its client size; style without WS_VISIBLE.
  TForm(std::wstring name, const std::wstring& caption, TBounds design, DWORD style);
  ~TForm() override;

  HWND ContainerHandle() const override { return Handle(); }
  TForm& OwnerForm() override { return *this; }

  std::wstring Caption() const;
  void SetCaption(const std::wstring& caption);
  SIZE ClientSize() const;
  int Dpi() const { return dpi_; }
  HFONT Font() const { return font_.get(); }

  bool Visible() const;
  void Show();
  void Hide();
  void BringToFront();

  // Runs its own loop until the form is closed; refuses a visible form with an
  // Exception, as the window would otherwise be shown twice over.
  int ShowModal();
  bool Modal() const { return modal_; }
  // Runs the close query; then ends the modal display, or, outside one,
  // terminates the application.
  void Close();
  // Set can_close to false to refuse. Also asked when the Windows session
  // ends; the application terminates once the session really ends.
  std::function<void(bool& can_close)> OnCloseQuery;
  // The button Esc clicks; without one Esc does nothing.
  TButton* CancelButton = nullptr;
  // The button Enter clicks, unless the focus is on another button, which it
  // clicks then; without one Enter clicks only a focused button.
  TButton* DefaultButton = nullptr;

  // The window procedure; replace it and pass what it does not handle to
  // DefaultWindowProc: the form's own handling, the hand-back of child
  // notifications (TWindow::ReflectToChild), then the system's.
  std::function<void(TMessage&)> WindowProc;
  void DefaultWindowProc(TMessage& message);

  // The component name; the outer place and size in screen pixels.
  const std::wstring& Name() const { return name_; }
  bool Maximized() const;
  // false puts the window into its normal state.
  void SetMaximized(bool maximized);
  int Top() const;
  int Left() const;
  int Width() const;
  int Height() const;
  void SetTop(int top);
  void SetLeft(int left);
  void SetWidth(int width);
  void SetHeight(int height);

  // The layout pass, the one place that sizes and moves controls: places
  // every control by the fit rule at the current dpi (see FitLayout), hands
  // the room the client area has beyond that to the controls with a grow
  // weight, and grows the client area to hold them. For the form's builder
  // once its controls exist; a new size, a dpi change and a label's new text
  // run it again.
  void Realign();

  // Moves the window onto the work area of the monitor nearest to it, whole
  // where that fits and never smaller than its layout; on a work area lower
  // than the layout the first control that can spare height gives it up
  // (PlaceOnWorkArea). For after a stored place was applied; Show does it too.
  void KeepOnScreen();
  // Puts the window's middle over owner's, then keeps it on screen as
  // KeepOnScreen does.
  void PlaceOver(HWND owner);
  // Modal over owner: placed over it, owner disabled until the form closes,
  // then brought forward again.
  void ShowModalOver(HWND owner);
  // The outer size the layout needs now, the least WM_GETMINMAXINFO allows.
  SIZE LayoutNeed() const { return fitted_outer_; }
  // The height a control gave up for a low work area, 0 when none did.
  int HeightGivenUp() const { return given_up_; }

  // Controls announce themselves so a dpi change reaches them.
  void Register(TControl* control);
  void Unregister(TControl* control);

 protected:
  void WndProc(TMessage& message) override;

 private:
  void ApplyDpi(int dpi, const RECT* suggested);
  void Realign(TTextMeasure& measure);
  SIZE ArrangeForm(TTextMeasure& measure);
  struct Laid {
    std::vector<TControl*> children;
    std::vector<FitBox> boxes;  // their designed places, needs and weights
    SIZE need{};
  };
  // The fit rule over the children of container, designed at designed, with
  // the room they have; moves nothing.
  Laid Lay(const TContainer& container, SIZE designed, SIZE room, TTextMeasure& measure);
  // Lays out the children of container in one batch of moves, and theirs in
  // turn; returns the size the container needs.
  SIZE Arrange(const TContainer& container, SIZE designed, SIZE room, TTextMeasure& measure);
  SIZE DesignedClient() const;
  // The height control gives up: all of it for the control that gives some,
  // and for each container holding that one.
  int GivenUpBy(const TControl& control) const;
  RECT OuterRect() const;
  void Move(int left, int top, int width, int height);

  std::wstring name_;
  TBounds design_;
  DWORD style_;
  UniqueFont font_;
  int dpi_ = 96;
  bool modal_ = false;
  int modal_result_ = mrNone;
  bool maximize_on_show_ = false;
  // The pass's own growing of the window must not start another.
  bool realigning_ = false;
  SIZE fitted_outer_{};
  // Found by each layout pass: the control that can spare height, and how much.
  const TControl* yielding_ = nullptr;
  int spare_ = 0;
  int given_up_ = 0;
  std::vector<TControl*> controls_;
};

}  // namespace tandor::vcl
