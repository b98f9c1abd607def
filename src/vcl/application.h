#pragma once
#include <windows.h>

#include <exception>
#include <functional>
#include <string>

#include "no_destructor.h"

namespace tandor::vcl {

class TForm;

// The toolkit's own exception class: what the standard box shows.
class Exception : public std::exception {
 public:
  explicit Exception(std::wstring message);
  const std::wstring& Message() const noexcept { return message_; }
  // UTF-8, so a test's report names the failure.
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::wstring message_;
  std::string what_;
};

// The text the standard box shows for any exception: the toolkit's message,
// a standard exception's what() (ANSI), or empty for anything else.
std::wstring ExceptionMessage(std::exception_ptr error);

// The process's one application object: message loop, termination, and the
// standard exception box that every callback of the toolkit ends in.
class TApplication {
 public:
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Registers the window classes and common controls; called by the first
  // control or form too, so tests need not.
  void Initialize();
  // Shows the main form, then dispatches until Terminate.
  void Run(TForm& main_form);
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Takes a pending termination back (tests run many windows in one process).
  void CancelTermination();
  // Dispatches what is waiting, without blocking.
  void ProcessMessages();
  // One message through the loop's translation; false on WM_QUIT (reposted).
  bool HandleOneMessage();

  // Never throws: the message box of the current exception.
  void HandleException() noexcept;
  void ShowException(const std::wstring& message) noexcept;

  // The exe's name without extension, the caption of every box.
  std::wstring Title() const;

  // Tests replace the standard box to see what it would show.
  std::function<void(const std::wstring&)> OnException;
  // Hears the text of every standard box before it is shown.
  std::function<void(const std::wstring&)> OnExceptionShown;

  friend TApplication& Application();
  friend class NoDestructor<TApplication>;

 private:
  TApplication() = default;
  bool initialized_ = false;
  bool terminated_ = false;
};

TApplication& Application();

// Runs body and shows any exception in the standard box; for every callback.
template <typename F>
void Guarded(F&& body) noexcept {
  try {
    body();
  } catch (...) {
    Application().HandleException();
  }
}

// A plain box with an OK button, modal; returns when it is closed. False when
// it could not be shown.
bool ShowMessage(const std::wstring& text);

// A question with Yes and No, modal over owner; true only for Yes. No is the
// default, so that Enter alone gives nothing away.
bool AskYesNo(HWND owner, const std::wstring& text);

// Runs job on the thread that called Application().Initialize() and waits
// until it is done; on that thread itself it just runs it. An exception of the
// job is shown there in the standard box. False when the job did not run:
// before Initialize, or once that thread's window is gone. It never runs the
// job on the calling worker.
[[nodiscard]] bool RunOnUiThread(const std::function<void()>& job);

}  // namespace tandor::vcl
