#pragma once
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

#include "handles.h"
#include "timer.h"

namespace tandor::vcl {

struct TMenuItem {
  std::wstring Name;
  std::wstring Caption;
  std::function<void()> OnClick;
};

class TPopupMenu {
 public:
  explicit TPopupMenu(std::vector<TMenuItem> items) : items_(std::move(items)) {}
  const std::vector<TMenuItem>& Items() const { return items_; }
  TMenuItem& Item(size_t index) { return items_.at(index); }
  // Menu command ids are the item's index plus kFirstCommand.
  static constexpr UINT kFirstCommand = 100;
  // Shows the menu at the given screen point; returns the chosen command or 0.
  UINT Popup(HWND owner, POINT at) const;
  // Runs the item of a command id; false for an unknown id.
  bool Execute(UINT command);

 private:
  std::vector<TMenuItem> items_;
};

// The notification-area icon. A right click opens the menu at the mouse;
// other clicks do nothing. The pictures alternate every animation interval.
// Where the shell has no notification area the icon is simply not shown.
class TTrayIcon {
 public:
  // The hidden window that receives the icon's and the menu's messages;
  // WM_COMMAND with a menu command id posted to it runs that item.
  static constexpr wchar_t kWindowClass[] = L"TandorTrayIcon";

  TTrayIcon(std::wstring hint, std::vector<UniqueIcon> pictures, TPopupMenu& menu,
            UINT animate_interval = 1000);
  ~TTrayIcon();
  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;

  HWND WindowHandle() const { return window_.get(); }
  // True while the shell shows the icon.
  bool Shown() const { return shown_; }
  size_t PictureIndex() const { return picture_; }
  // The tooltip; the shell keeps at most 127 characters of it, the rest is cut.
  const std::wstring& Hint() const { return hint_; }
  void SetHint(std::wstring hint);
  // Puts the icon in the notification area.
  void Add();
  // What "TaskbarCreated" asks for: the message also comes on a change of
  // scale while the icon is still there, so the icon is updated in place and
  // added only where the shell no longer has it.
  void Restore();

  // Stands in for Shell_NotifyIconW in tests; empty restores the shell.
  using ShellNotify = std::function<bool(DWORD message, NOTIFYICONDATAW& data)>;
  void SetShellNotifyForTesting(ShellNotify notify) { notify_ = std::move(notify); }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);
  NOTIFYICONDATAW Data(UINT flags) const;
  void Animate();
  void OpenMenu();
  bool Notify(DWORD message, NOTIFYICONDATAW& data) const;

  std::wstring hint_;
  std::vector<UniqueIcon> pictures_;
  TPopupMenu& menu_;
  UniqueHwnd window_;
  TTimer animation_;
  size_t picture_ = 0;
  bool shown_ = false;
  UINT taskbar_created_ = 0;
  ShellNotify notify_;
};

}  // namespace tandor::vcl
