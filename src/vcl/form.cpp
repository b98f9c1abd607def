#include "form.h"

#include <algorithm>
#include <utility>

#include "application.h"
#include "controls.h"
#include "fit_layout.h"
#include "move_batch.h"
#include "scope_exit.h"
#include "window_place.h"

namespace tandor::vcl {
namespace {

UniqueFont MakeFont(int dpi) {
  // The negative height asks for character height without internal leading: 11 pixels at 96 dpi,
  // which is 11 * 72 / 96 = 8.25 points.
  return UniqueFont(CreateFontW(-Scale(11, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                DEFAULT_PITCH | FF_DONTCARE, L"Tahoma"));
}

SIZE OuterSize(int client_width, int client_height, DWORD style, DWORD ex_style, int dpi) {
  return OuterSizeForDpi(client_width, client_height, style, ex_style, dpi);
}

}  // namespace

// WS_VISIBLE is removed so that the window first appears through Show, after KeepOnScreen has
// placed it.
TForm::TForm(std::wstring name, const std::wstring& caption, TBounds design, DWORD style)
    : name_(std::move(name)), design_(design), style_(style & ~WS_VISIBLE) {
  // Set before CreateOwn, because messages arrive during creation and calling an empty
  // std::function throws.
  WindowProc = [this](TMessage& message) { DefaultWindowProc(message); };
  font_ = MakeFont(dpi_);
  // WS_CLIPCHILDREN and WS_EX_CONTROLPARENT do not change the frame, so the size is computed
  // without them.
  const SIZE outer = OuterSize(design.Width, design.Height, style_, 0, dpi_);
  CreateOwn(kFormClass, {.Style = style_ | WS_CLIPCHILDREN,
                         .ExStyle = WS_EX_CONTROLPARENT,
                         .Text = caption,
                         .Left = design.Left,
                         .Top = design.Top,
                         .Width = outer.cx,
                         .Height = outer.cy,
                         .Parent = nullptr});
  // The window's real dpi is known only once it exists. Until here everything was built for 96; a
  // different value rebuilds the font and resizes the window from the design figures.
  const int dpi = DpiOf(Handle());
  if (dpi != dpi_) ApplyDpi(dpi, nullptr);
}

TForm::~TForm() {
  // Messages of the dying window must not reach a half-destroyed form.
  DestroyHandle();
}

void TForm::WndProc(TMessage& message) {
  WindowProc(message);
}

std::wstring TForm::Caption() const {
  // Holds 255 characters and the terminator; a longer caption comes back cut.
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
  // Must run while maximize_on_show_ is still set: Maximized() then reports true and KeepOnScreen
  // leaves the normal place alone.
  KeepOnScreen();
  ShowWindow(Handle(), maximize_on_show_ ? SW_SHOWMAXIMIZED : SW_SHOW);
  maximize_on_show_ = false;
  UpdateWindow(Handle());
}

void TForm::Hide() {
  ShowWindow(Handle(), SW_HIDE);
}

void TForm::BringToFront() {
  // SetForegroundWindow does not restore a minimized window, so that is done first.
  if (IsIconic(Handle())) ShowWindow(Handle(), SW_RESTORE);
  SetForegroundWindow(Handle());
  BringWindowToTop(Handle());
}

int TForm::ShowModal() {
  if (Visible() || modal_) throw Exception(L"Ein sichtbares Fenster kann nicht modal gemacht werden");
  // Both fields are set before Show, so a Close that arrives while the window is being shown ends
  // this display instead of terminating the application, and its result is not overwritten.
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
  // Hands out the result and resets the field, leaving the form ready to be shown modally again.
  return std::exchange(modal_result_, mrNone);
}

void TForm::Close() {
  bool can_close = true;
  if (OnCloseQuery) OnCloseQuery(can_close);
  if (!can_close) return;
  // In a modal display only the result is set; the loop in ShowModal sees it after the current
  // message and hides the form itself.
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
    case WM_GETMINMAXINFO: {
      m.Result = DefWindowProcW(Handle(), m.Msg, m.WParam, m.LParam);
      // The system keeps a window within the screen; it may grow to what
      // its controls need.
      auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
      info->ptMaxTrackSize.x = std::max(info->ptMaxTrackSize.x, fitted_outer_.cx);
      info->ptMaxTrackSize.y = std::max(info->ptMaxTrackSize.y, fitted_outer_.cy);
      // Never smaller than the layout: what it would cut stays whole.
      info->ptMinTrackSize.x = std::max(info->ptMinTrackSize.x, fitted_outer_.cx);
      info->ptMinTrackSize.y = std::max(info->ptMinTrackSize.y, fitted_outer_.cy);
      return;
    }
    case WM_SIZE:
      if (m.WParam != SIZE_MINIMIZED) Realign();
      TWindow::WndProc(m);
      return;
    case WM_DPICHANGED:
      ApplyDpi(HIWORD(m.WParam), reinterpret_cast<const RECT*>(m.LParam));
      m.Result = 0;
      return;
    case WM_COMMAND:
      // Esc and Enter, as the dialog keys report them.
      if (LOWORD(m.WParam) == IDCANCEL && m.LParam == 0) {
        if (CancelButton) CancelButton->Click();
        m.Result = 0;
        return;
      }
      if (LOWORD(m.WParam) == IDOK && m.LParam == 0) {
        const HWND focus = GetFocus();
        auto* focused = dynamic_cast<TButton*>(TWindow::FromHandle(focus));
        if (focused && IsChild(Handle(), focus))
          focused->Click();
        else if (DefaultButton)
          DefaultButton->Click();
        m.Result = 0;
        return;
      }
      if (ReflectToChild(m)) return;
      TWindow::WndProc(m);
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
      if (ReflectToChild(m)) return;
      TWindow::WndProc(m);
  }
}

// With suggested, from WM_DPICHANGED, the window takes the rectangle Windows proposes; without it,
// from the constructor, the size follows from the design figures. dpi_ is set first because
// scaling in the layout reads it.
void TForm::ApplyDpi(int dpi, const RECT* suggested) {
  dpi_ = dpi;
  // What was given up was measured at the old scale.
  given_up_ = 0;
  // The controls still hold the old font: it goes once they have the new one.
  UniqueFont old_font = std::exchange(font_, MakeFont(dpi));
  TTextMeasure measure(dpi);
  for (TControl* control : controls_) control->ApplyDpi(measure);
  if (suggested) {
    const SIZE need = ArrangeForm(measure);
    const SIZE outer = OuterSize(need.cx, need.cy, style_, 0, dpi);
    // Updated before Move, as the resize may ask for the size limits and would otherwise get those
    // of the old scale. The WM_SIZE that follows a changed size runs Realign and sets the exact
    // need again.
    fitted_outer_ = {std::max(outer.cx, suggested->right - suggested->left),
                     std::max(outer.cy, suggested->bottom - suggested->top)};
    Move(suggested->left, suggested->top, suggested->right - suggested->left,
         suggested->bottom - suggested->top);
  } else {
    const SIZE client = DesignedClient();
    const SIZE outer = OuterSize(client.cx, client.cy, style_, 0, dpi);
    SetWindowPos(Handle(), nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Realign(measure);
  }
}

SIZE TForm::DesignedClient() const {
  return {Scale(design_.Width, dpi_), Scale(design_.Height, dpi_)};
}

// Takes the first control in registration order that reports spare height, so at most one control
// yields. given_up_ is cut to what it can spare now: 120 asked with 80 spare becomes 80, and
// without such a control it becomes 0. The designed height shrinks by the same amount as the
// control.
SIZE TForm::ArrangeForm(TTextMeasure& measure) {
  yielding_ = nullptr;
  spare_ = 0;
  for (const TControl* control : controls_) {
    if (const int spare = control->SpareHeight(measure); spare > 0) {
      yielding_ = control;
      spare_ = spare;
      break;
    }
  }
  given_up_ = yielding_ ? std::clamp(given_up_, 0, spare_) : 0;
  const SIZE designed = DesignedClient();
  return Arrange(*this, {designed.cx, designed.cy - given_up_}, ClientSize(), measure);
}

int TForm::GivenUpBy(const TControl& control) const {
  if (given_up_ == 0) return 0;
  // Climbs from the yielding control through its parents. The form is a TContainer but no
  // TControl, so the cast gives null there and ends the walk.
  for (const TControl* c = yielding_; c;) {
    if (c == &control) return given_up_;
    c = dynamic_cast<const TControl*>(&c->Parent());
  }
  return 0;
}

void TForm::KeepOnScreen() {
  if (Maximized()) return;
  TTextMeasure measure(dpi_);
  // The need with everything whole first; what to give up follows from it.
  given_up_ = 0;
  // This pass sets both fitted_outer_ and spare_, which the placement below needs.
  Realign(measure);
  const RECT r = OuterRect();
  const WindowPlace place =
      PlaceOnNearestMonitor({r.left, r.top, r.right, r.bottom}, {fitted_outer_.cx, fitted_outer_.cy, spare_});
  if (place.grid_given_up > 0) {
    given_up_ = place.grid_given_up;
    // Lowers fitted_outer_ before the move; otherwise the minimum in WM_GETMINMAXINFO could refuse
    // the smaller height.
    Realign(measure);
  }
  Move(place.rect.left, place.rect.top, place.rect.Width(), place.rect.Height());
}

void TForm::ShowModalOver(HWND owner) {
  PlaceOver(owner);
  if (owner) EnableWindow(owner, FALSE);
  // Runs on an exception too, for instance when ShowModal refuses a visible form, so the owner
  // does not stay disabled.
  const ScopeExit enabled_again([owner] {
    if (!owner) return;
    EnableWindow(owner, TRUE);
    SetForegroundWindow(owner);
  });
  ShowModal();
}

void TForm::PlaceOver(HWND owner) {
  RECT over{};
  if (owner && GetWindowRect(owner, &over)) {
    const RECT r = OuterRect();
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    // Centres by the sum of the edges: an owner from 100 to 900 and a width of 300 give (100 + 900
    // - 300) / 2 = 350, so both middles are at 500.
    Move((over.left + over.right - width) / 2, (over.top + over.bottom - height) / 2, width, height);
  }
  KeepOnScreen();
}

void TForm::Realign() {
  TTextMeasure measure(dpi_);
  Realign(measure);
}

void TForm::Realign(TTextMeasure& measure) {
  // The SetWindowPos below sends WM_SIZE, which calls Realign again; the flag turns that inner
  // call away.
  if (realigning_) return;
  realigning_ = true;
  const ScopeExit done([this] { realigning_ = false; });
  const SIZE need = ArrangeForm(measure);
  fitted_outer_ = OuterSize(need.cx, need.cy, style_, 0, dpi_);
  const SIZE client = ClientSize();
  // Only grows, each axis for itself: a client area of 300 x 200 with a need of 350 x 180 becomes
  // 350 x 200.
  if (need.cx > client.cx || need.cy > client.cy) {
    // Laid out for this size already: the room was at least the need.
    const SIZE outer = OuterSize(std::max(need.cx, client.cx), std::max(need.cy, client.cy), style_, 0, dpi_);
    SetWindowPos(Handle(), nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

TForm::Laid TForm::Lay(const TContainer& container, SIZE designed, SIZE room, TTextMeasure& measure) {
  Laid laid;
  for (TControl* control : controls_) {
    if (&control->Parent() != &container) continue;
    const TBounds& b = control->DesignBounds();
    FitBox box;
    box.design.left = Scale(b.Left, dpi_);
    box.design.top = Scale(b.Top, dpi_);
    // Edges scaled, not sizes: what touches by design still only touches.
    box.design.right = Scale(b.Left + b.Width, dpi_);
    box.design.bottom = Scale(b.Top + b.Height, dpi_);
    // The same height comes off the need further down. If only one were reduced, the larger of the
    // two would win in box.need and nothing would be given up.
    box.design.bottom -= GivenUpBy(*control);
    const SIZE scaled{box.design.right - box.design.left, box.design.bottom - box.design.top};
    box.grow_x = control->Grow().x;
    box.grow_y = control->Grow().y;
    SIZE need{};
    // A container needs what its own children need, and takes room as they do.
    if (const auto* inner = dynamic_cast<const TContainer*>(control)) {
      // Called without room, since only the need and the weights are used here. The children's
      // real places come from Arrange, once this container's own place is known.
      const Laid held = Lay(*inner, scaled, {}, measure);
      need = held.need;
      for (const FitBox& child : held.boxes) {
        // A container's own weight wins; with 0 it takes the largest among its children, so 0, 2
        // and 1 give 2.
        if (control->Grow().x == 0) box.grow_x = std::max(box.grow_x, child.grow_x);
        if (control->Grow().y == 0) box.grow_y = std::max(box.grow_y, child.grow_y);
      }
    } else {
      need = control->FitSize(measure);
      need.cy -= GivenUpBy(*control);
    }
    box.need = {std::max(need.cx, scaled.cx), std::max(need.cy, scaled.cy)};
    // children and boxes are filled together: the same index means the same control, which Arrange
    // relies on.
    laid.children.push_back(control);
    laid.boxes.push_back(box);
  }
  laid.need = FitLayout(laid.boxes, designed, Scale(1, dpi_) + 1, room);
  return laid;
}

SIZE TForm::Arrange(const TContainer& container, SIZE designed, SIZE room, TTextMeasure& measure) {
  const Laid laid = Lay(container, designed, room, measure);
  {
    // The block ends the batch, and its destructor does the moving, before the nested containers
    // are laid out.
    TMoveBatch batch;
    for (size_t i = 0; i < laid.children.size(); ++i)
      batch.Move(laid.children[i]->Handle(), laid.boxes[i].place);
  }
  for (size_t i = 0; i < laid.children.size(); ++i) {
    if (const auto* inner = dynamic_cast<const TContainer*>(laid.children[i])) {
      const RECT& d = laid.boxes[i].design;
      const RECT& p = laid.boxes[i].place;
      // Goes one level down with the container's scaled design size and, as room, the size it was
      // just given.
      Arrange(*inner, {d.right - d.left, d.bottom - d.top}, {p.right - p.left, p.bottom - p.top}, measure);
    }
  }
  // Comes last, when each control and its nested children have their final size.
  for (TControl* control : laid.children) control->ArrangeInside(measure);
  return laid.need;
}

RECT TForm::OuterRect() const {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  // For a maximized window this is the normal place it returns to, not the area it fills now.
  if (IsZoomed(Handle()) && GetWindowPlacement(Handle(), &placement)) return placement.rcNormalPosition;
  RECT r{};
  GetWindowRect(Handle(), &r);
  return r;
}

void TForm::Move(int left, int top, int width, int height) {
  SetWindowPos(Handle(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool TForm::Maximized() const {
  // A hidden form counts as maximized once that is pending for the next Show.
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
  // SW_RESTORE would also show a hidden window, so only a visible one is restored this way.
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
  // A repeated registration is ignored. The order matters: ArrangeForm takes the first control
  // with spare height.
  if (std::find(controls_.begin(), controls_.end(), control) == controls_.end()) controls_.push_back(control);
}

void TForm::Unregister(TControl* control) {
  // yielding_ may still point to the removed control; ArrangeForm resets it before Lay reads it.
  std::erase(controls_, control);
}

}  // namespace tandor::vcl
