#pragma once
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "handles.h"
#include "timer.h"
#include "window.h"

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

// Draws the icon's pictures, square, at a size in pixels.
using TPicturePainter = std::function<std::vector<UniqueIcon>(int size)>;

// The notification-area icon. A right click opens the menu at the mouse;
// other clicks do nothing. The pictures alternate every animation interval.
// Where the shell has no notification area the icon is simply not shown.
class TTrayIcon : private TWindow {
 public:
  // The hidden window that receives the icon's and the menu's messages;
  // WM_COMMAND with a menu command id posted to it runs that item.
  static constexpr wchar_t kWindowClass[] = L"TandorTrayIcon";

  // Pictures drawn at the small-icon size of the window's dpi, and again
  // when that changes.
  TTrayIcon(std::wstring hint, TPicturePainter painter, TPopupMenu& menu, UINT animate_interval = 1000);
  // Pictures as given, at every dpi.
  TTrayIcon(std::wstring hint, std::vector<UniqueIcon> pictures, TPopupMenu& menu,
            UINT animate_interval = 1000);
  ~TTrayIcon() override;
  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;

  HWND WindowHandle() const { return Handle(); }
  // True while the shell shows the icon.
  bool Shown() const { return shown_; }
  size_t PictureIndex() const { return picture_; }
  // The side of the pictures drawn for the current dpi; 0 for given ones.
  int PictureSize() const { return picture_size_; }
  // The tooltip; the shell keeps at most 127 characters of it, the rest is cut.
  const std::wstring& Hint() const { return hint_; }
  void SetHint(std::wstring hint);
  // Only the first count pictures alternate; the others are for HoldPicture.
  void SetAlternating(size_t count);
  // Shows this picture and nothing else, the alternation paused, until
  // released with nullopt.
  void HoldPicture(std::optional<size_t> index);
  std::optional<size_t> HeldPicture() const { return held_; }
  // A balloon at the icon with a warning sign, which the shell holds back in
  // the user's quiet time (a toast on Windows 10 and later); false when the
  // icon is not shown or the shell refused it. The shell keeps 63 characters
  // of the title and 255 of the text.
  bool ShowBalloon(const std::wstring& title, const std::wstring& text);
  // Puts the icon in the notification area.
  void Add();
  // What "TaskbarCreated" asks for: the message also comes on a change of
  // scale while the icon is still there, so the icon is updated in place and
  // added only where the shell no longer has it.
  void Restore();

  // Stands in for Shell_NotifyIconW in tests; empty restores the shell.
  using ShellNotify = std::function<bool(DWORD message, NOTIFYICONDATAW& data)>;
  void SetShellNotifyForTesting(ShellNotify notify) { notify_ = std::move(notify); }

 protected:
  void WndProc(TMessage& message) override;

 private:
  void Start();
  // Draws the pictures for the window's dpi where their size changed; true
  // when it did.
  bool Redraw();
  NOTIFYICONDATAW Data(UINT flags) const;
  void Animate();
  // The current picture to the shell.
  void ShowPicture();
  void OpenMenu();
  bool Notify(DWORD message, NOTIFYICONDATAW& data) const;

  std::wstring hint_;
  TPicturePainter painter_;
  std::vector<UniqueIcon> pictures_;
  int picture_size_ = 0;
  TPopupMenu& menu_;
  TTimer animation_;
  size_t picture_ = 0;
  size_t alternating_ = static_cast<size_t>(-1);
  std::optional<size_t> held_;
  bool shown_ = false;
  UINT taskbar_created_ = 0;
  ShellNotify notify_;
};

}  // namespace tandor::vcl
