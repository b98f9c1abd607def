#include "application.h"

#include <commctrl.h>

#include <memory>

#include "ansi.h"
#include "form.h"
#include "no_destructor.h"
#include "private_messages.h"
#include "trace.h"
#include "window.h"

namespace tandor::vcl {
namespace {

// The message-only window that runs other threads' jobs on this one.
class UiThreadWindow : public TWindow {
 public:
  UiThreadWindow() { CreateOwn(L"TandorUiThread", MessageOnly()); }

 protected:
  void WndProc(TMessage& m) override {
    // LParam is the address of a function on the sender's stack. It stays valid because
    // SendMessageW holds the sender until this returns. Guarded keeps an exception of the job from
    // leaving the window procedure.
    if (m.Msg == WM_TOOLKIT_RUN_JOB) {
      m.Result = 0;
      Guarded([&] { (*reinterpret_cast<const std::function<void()>*>(m.LParam))(); });
      return;
    }
    TWindow::WndProc(m);
  }
};

// Made once and never destroyed: a worker may still send to it while the
// process ends.
alignas(UiThreadWindow) std::byte ui_window_storage[sizeof(UiThreadWindow)];

// Set by Initialize and read from other threads too; zero and null mean not set up.
DWORD ui_thread = 0;
HWND ui_window = nullptr;

}  // namespace

Exception::Exception(std::wstring message) : message_(std::move(message)), what_(ToUtf8(message_)) {}

std::wstring ExceptionMessage(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return FromAnsi(e.what());
  } catch (...) {
  }
  return {};
}

TApplication& Application() {
  static NoDestructor<TApplication> application;
  return *application;
}

void TApplication::Initialize() {
  if (initialized_) return;
  // Set before the work, so a failed window is not tried again on a later call.
  initialized_ = true;
  INITCOMMONCONTROLSEX controls{sizeof(controls),
                                ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  // The first caller's thread becomes the user-interface thread. It is recorded even if the window
  // fails, so jobs started on this thread still run.
  ui_thread = GetCurrentThreadId();
  try {
    ui_window = std::construct_at(reinterpret_cast<UiThreadWindow*>(ui_window_storage))->Handle();
  } catch (const Exception&) {
    // Without it, jobs of other threads do not run at all (RunOnUiThread says so).
    TraceLastError(L"CreateWindowExW(TandorUiThread)");
  }
}

void TApplication::Run(TForm& main_form) {
  Initialize();
  if (!terminated_) main_form.Show();
  while (HandleOneMessage()) {
  }
}

void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  PostQuitMessage(0);
}

// Without removing the WM_QUIT still in the queue, the next loop would end as soon as it fetched
// it.
void TApplication::CancelTermination() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  terminated_ = false;
}

bool TApplication::HandleOneMessage() {
  MSG msg{};
  const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  if (got == 0 || got == -1) {
    // Loops nested in this one end too: leave WM_QUIT for them.
    if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
    return false;
  }
  // Tab, the arrows in a group and Esc work in every window of the
  // toolkit's own, not just the main one.
  const HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  if (root && dynamic_cast<TForm*>(TWindow::FromHandle(root)) && IsDialogMessageW(root, &msg)) return true;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

void TApplication::ProcessMessages() {
  MSG msg{};
  // Only peeks, so HandleOneMessage finds the message and need not wait, and a WM_QUIT stays for
  // the outer loop.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (msg.message == WM_QUIT) return;
    HandleOneMessage();
  }
}

void TApplication::HandleException() noexcept {
  try {
    // There is a current exception only inside a catch block; elsewhere the text would be empty.
    ShowException(ExceptionMessage(std::current_exception()));
  } catch (...) {
  }
}

void TApplication::ShowException(const std::wstring& message) noexcept {
  try {
    // As the classic toolkit does: a message gets its closing full stop.
    std::wstring text = message;
    // Compares character codes: "Fehler" becomes "Fehler.", while a text ending in '.', '!' or ')'
    // stays as it is.
    if (!text.empty() && text.back() > L'.') text += L'.';
    if (OnExceptionShown) OnExceptionShown(text);
    if (OnException) {
      OnException(text);
      return;
    }
    MessageBoxW(nullptr, text.c_str(), Title().c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
  } catch (...) {
  }
}

std::wstring TApplication::Title() const {
  wchar_t path[MAX_PATH]{};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, length < MAX_PATH ? length : MAX_PATH - 1);
  // The folder goes first, so a dot in a folder name is not taken for the extension:
  // C:\Tandor\App.exe gives "App".
  if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) name.erase(0, slash + 1);
  if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos) name.erase(dot);
  return name;
}

bool ShowMessage(const std::wstring& text) {
  return MessageBoxW(nullptr, text.c_str(), Application().Title().c_str(), MB_OK | MB_TASKMODAL) != 0;
}

bool AskYesNo(HWND owner, const std::wstring& text) {
  return MessageBoxW(owner, text.c_str(), Application().Title().c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

bool RunOnUiThread(const std::function<void()>& job) {
  if (ui_thread != 0 && GetCurrentThreadId() == ui_thread) {
    Guarded(job);
    return true;
  }
  if (!ui_window) return false;
  // Set on the user-interface thread; SendMessageW returns only after it.
  bool ran = false;
  const std::function<void()> marked = [&] {
    // Set before the job, so a job that throws still counts as run. The result of SendMessageW
    // could not tell, being 0 both for a handled job and for a window that is gone.
    ran = true;
    job();
  };
  SendMessageW(ui_window, WM_TOOLKIT_RUN_JOB, 0, reinterpret_cast<LPARAM>(&marked));
  return ran;
}

}  // namespace tandor::vcl
