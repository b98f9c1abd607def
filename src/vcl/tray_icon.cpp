#include "tray_icon.h"

#include <shellapi.h>

#include <algorithm>

#include "application.h"
#include "dpi.h"
#include "private_messages.h"
#include "trace.h"

namespace tandor::vcl {
namespace {
constexpr UINT kIconId = 1;

// As much of text as a zero-terminated field of N characters holds, never
// ending on the first half of a surrogate pair.
template <size_t N>
void CopyCut(wchar_t (&field)[N], const std::wstring& text) {
  size_t keep = std::min(text.size(), N - 1);
  if (keep < text.size() && keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  text.copy(field, keep);
  field[keep] = L'\0';
}
}  // namespace

UINT TPopupMenu::Popup(HWND owner, POINT at) const {
  UniqueMenu menu(CreatePopupMenu());
  if (!menu) return 0;
  for (size_t i = 0; i < items_.size(); ++i)
    AppendMenuW(menu.get(), MF_STRING, kFirstCommand + i, items_[i].Caption.c_str());
  // Without the foreground the menu would not close when clicked elsewhere.
  SetForegroundWindow(owner);
  // TPM_RETURNCMD hands the choice back here instead of sending WM_COMMAND. Ids begin at
  // kFirstCommand, so 0 can only mean that nothing was chosen.
  const UINT command = static_cast<UINT>(TrackPopupMenu(
      menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, owner, nullptr));
  // The known companion of SetForegroundWindow for tray menus: a harmless message makes the
  // owner's queue turn over, so the next menu does not vanish at once.
  PostMessageW(owner, WM_NULL, 0, 0);
  return command;
}

bool TPopupMenu::Execute(UINT command) {
  // The lower bound is tested first because the subtraction is unsigned. With three items 100 to
  // 102 run and 103 is refused.
  if (command < kFirstCommand || command - kFirstCommand >= items_.size()) return false;
  const auto& item = items_[command - kFirstCommand];
  if (item.OnClick) item.OnClick();
  return true;
}

TTrayIcon::TTrayIcon(std::wstring hint, TPicturePainter painter, TPopupMenu& menu, UINT animate_interval)
    : hint_(std::move(hint)), painter_(std::move(painter)), menu_(menu), animation_(animate_interval, false) {
  Start();
}

TTrayIcon::TTrayIcon(std::wstring hint, std::vector<UniqueIcon> pictures, TPopupMenu& menu,
                     UINT animate_interval)
    : hint_(std::move(hint)),
      pictures_(std::move(pictures)),
      menu_(menu),
      animation_(animate_interval, false) {
  Start();
}

void TTrayIcon::Start() {
  // A top-level window, not a message-only one: only those hear "TaskbarCreated".
  TCreateParams params;
  params.Style = WS_POPUP;
  params.ExStyle = WS_EX_TOOLWINDOW;
  CreateOwn(kWindowClass, params);
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  Redraw();
  animation_.OnTimer = [this] { Animate(); };
  // Must follow Redraw, which may only now have filled pictures_. A single picture needs no timer.
  animation_.SetEnabled(pictures_.size() > 1);
  Add();
}

TTrayIcon::~TTrayIcon() {
  if (shown_) {
    // The shell finds the icon by window and id, so it is removed while the window still exists.
    NOTIFYICONDATAW data = Data(0);
    Notify(NIM_DELETE, data);
  }
  DestroyHandle();
}

bool TTrayIcon::Redraw() {
  if (!painter_) return false;
  const int size = SystemMetricForDpi(SM_CXSMICON, DpiOf(Handle()));
  if (size <= 0 || size == picture_size_) return false;
  std::vector<UniqueIcon> pictures = painter_(size);
  if (pictures.empty()) {
    Trace(L"The tray pictures were not drawn at " + std::to_wstring(size) + L" pixels");
    return false;
  }
  pictures_ = std::move(pictures);
  picture_size_ = size;
  picture_ = held_ ? *held_ : picture_;
  picture_ %= pictures_.size();
  return true;
}

NOTIFYICONDATAW TTrayIcon::Data(UINT flags) const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = Handle();
  data.uID = kIconId;
  data.uFlags = flags;
  data.uCallbackMessage = WM_TOOLKIT_TRAY_CALLBACK;
  data.hIcon = pictures_.empty() ? nullptr : pictures_[picture_].get();
  CopyCut(data.szTip, hint_);
  return data;
}

bool TTrayIcon::Notify(DWORD message, NOTIFYICONDATAW& data) const {
  if (notify_) return notify_(message, data);
  return Shell_NotifyIconW(message, &data) != FALSE;
}

void TTrayIcon::Add() {
  NOTIFYICONDATAW data = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
  shown_ = Notify(NIM_ADD, data);
  if (!shown_) Trace(L"Shell_NotifyIconW(NIM_ADD) failed: the tray icon is not shown");
}

void TTrayIcon::Restore() {
  Redraw();
  NOTIFYICONDATAW data = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
  if (Notify(NIM_MODIFY, data))
    shown_ = true;
  else
    Add();
}

void TTrayIcon::SetHint(std::wstring hint) {
  hint_ = std::move(hint);
  if (!shown_) return;
  NOTIFYICONDATAW data = Data(NIF_TIP);
  if (!Notify(NIM_MODIFY, data)) Trace(L"Shell_NotifyIconW(NIM_MODIFY) failed: the tooltip is not updated");
}

void TTrayIcon::Animate() {
  if (pictures_.empty() || held_) return;
  const size_t count = std::max<size_t>(1, std::min(alternating_, pictures_.size()));
  picture_ = (picture_ + 1) % count;
  ShowPicture();
}

void TTrayIcon::ShowPicture() {
  if (!shown_) return;
  NOTIFYICONDATAW data = Data(NIF_ICON);
  if (!Notify(NIM_MODIFY, data)) Add();
}

void TTrayIcon::SetAlternating(size_t count) {
  alternating_ = count;
  if (!held_ && picture_ >= count) {
    picture_ = 0;
    ShowPicture();
  }
  animation_.SetEnabled(std::min(alternating_, pictures_.size()) > 1);
}

void TTrayIcon::HoldPicture(std::optional<size_t> index) {
  if (index == held_) return;
  held_ = index;
  picture_ = held_ ? *held_ : 0;
  if (!pictures_.empty()) picture_ %= pictures_.size();
  ShowPicture();
}

bool TTrayIcon::ShowBalloon(const std::wstring& title, const std::wstring& text) {
  if (!shown_) return false;
  NOTIFYICONDATAW data = Data(NIF_INFO);
  CopyCut(data.szInfoTitle, title);
  CopyCut(data.szInfo, text);
  data.dwInfoFlags = NIIF_WARNING | NIIF_RESPECT_QUIET_TIME;
  if (Notify(NIM_MODIFY, data)) return true;
  Trace(L"Shell_NotifyIconW(NIM_MODIFY, NIF_INFO) failed: the notification is not shown");
  return false;
}

void TTrayIcon::OpenMenu() {
  POINT at{};
  GetCursorPos(&at);
  if (const UINT command = menu_.Popup(Handle(), at)) menu_.Execute(command);
}

void TTrayIcon::WndProc(TMessage& m) {
  if (m.Msg == WM_TOOLKIT_TRAY_CALLBACK) {
    m.Result = 0;
    if (LOWORD(m.LParam) == WM_RBUTTONUP) OpenMenu();
    return;
  }
  if (m.Msg == WM_COMMAND && m.LParam == 0 && menu_.Execute(LOWORD(m.WParam))) {
    m.Result = 0;
    return;
  }
  // RegisterWindowMessageW returns 0 on failure, and 0 is also WM_NULL, which Popup posts to this
  // window; without the second test each menu would then cause a Restore.
  if (m.Msg == taskbar_created_ && m.Msg != 0) {
    m.Result = 0;
    Restore();
    return;
  }
  if (m.Msg == WM_DPICHANGED && Redraw() && shown_) {
    m.Result = 0;
    NOTIFYICONDATAW data = Data(NIF_ICON);
    if (!Notify(NIM_MODIFY, data)) Add();
    return;
  }
  TWindow::WndProc(m);
}

}  // namespace tandor::vcl
