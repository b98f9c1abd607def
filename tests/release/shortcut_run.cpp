// What an installed shortcut does, for the package test under Wine:
//   shortcut_run show LINK    prints the target and the working folder
//   shortcut_run start LINK   starts the target in that folder, prints the
//                             first message box's text, presses OK and
//                             prints the exit code
// Output is UTF-8, one value a line. Exit status 0 when all of it worked.
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Start applies this limit twice, once to the wait for a box and once to the wait for the exit, so
// one run can take about 60 seconds.
constexpr DWORD kTimeoutMs = 30000;

// The length -1 makes both conversions include the terminating zero, so size counts it and "%s"
// stops there. If the first call reports 0, the one-byte buffer prints as an empty line. The flush
// lets a reader see each value while Start is still waiting.
void PrintLine(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
  std::printf("%s\n", out.c_str());
  std::fflush(stdout);
}

struct Link {
  std::wstring target;
  std::wstring folder;
};

// Loads the file through the link object's IPersistFile side, then reads the fields from its
// IShellLinkW side. Both interfaces are released before returning, so nothing is left when wmain
// calls CoUninitialize. The buffers start zeroed, so a field that was not read arrives as an empty
// string.
bool ReadLink(const wchar_t* path, Link& link) {
  IShellLinkW* shell_link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shell_link))))
    return false;
  bool ok = false;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t target[MAX_PATH]{};
    wchar_t folder[MAX_PATH]{};
    ok = SUCCEEDED(file->Load(path, STGM_READ)) &&
         SUCCEEDED(shell_link->GetPath(target, MAX_PATH, nullptr, 0)) &&
         SUCCEEDED(shell_link->GetWorkingDirectory(folder, MAX_PATH));
    link = {target, folder};
    file->Release();
  }
  shell_link->Release();
  return ok;
}

struct BoxQuery {
  DWORD pid;
  HWND box;
};

// Looks for a visible top-level window of the wanted process whose class is "#32770", the system's
// dialog class, which message boxes use. It returns TRUE even after a match, so with several boxes
// the last one enumerated is kept.
BOOL CALLBACK FindBox(HWND window, LPARAM data) {
  auto& query = *reinterpret_cast<BoxQuery*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t name[16]{};
  GetClassNameW(window, name, 16);
  if (pid == query.pid && lstrcmpW(name, L"#32770") == 0 && IsWindowVisible(window)) query.box = window;
  return TRUE;
}

int Start(const Link& link) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // The quotes keep a path with spaces as one argument. The string is a modifiable local because
  // CreateProcessW may write into its command line.
  std::wstring command = L"\"" + link.target + L"\"";
  if (!CreateProcessW(link.target.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      link.folder.empty() ? nullptr : link.folder.c_str(), &startup, &info)) {
    std::fprintf(stderr, "shortcut_run: cannot start the target (error %lu)\n", GetLastError());
    return 1;
  }
  CloseHandle(info.hThread);
  BoxQuery query{info.dwProcessId, nullptr};
  const ULONGLONG end = GetTickCount64() + kTimeoutMs;
  // The 20 ms wait is both the polling pause and the exit check: the loop ends on a box, at the
  // deadline, or once the process is gone.
  while (!query.box && GetTickCount64() < end && WaitForSingleObject(info.hProcess, 20) == WAIT_TIMEOUT)
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&query));
  int status = 0;
  if (query.box) {
    wchar_t text[1024]{};
    // 0xFFFF is the control id of a message box's text.
    GetDlgItemTextW(query.box, 0xFFFF, text, 1024);
    PrintLine(text);
    // Posted rather than sent, so this program does not block while the target handles the click.
    PostMessageW(query.box, WM_COMMAND, IDOK, 0);
  } else {
    PrintLine(L"(no message box)");
    status = 1;
  }
  // The exit code is printed even when no box came, but status then stays 1. A target that
  // outlives the wait is ended so that it does not linger after the test.
  DWORD code = 0;
  if (WaitForSingleObject(info.hProcess, kTimeoutMs) == WAIT_OBJECT_0 &&
      GetExitCodeProcess(info.hProcess, &code)) {
    PrintLine(std::to_wstring(code));
  } else {
    PrintLine(L"(still running)");
    TerminateProcess(info.hProcess, 99);
    status = 1;
  }
  CloseHandle(info.hProcess);
  return status;
}

}  // namespace

// Returns 2 for wrong usage and 1 for a failure. COM must be initialised before ReadLink creates
// the link object.
int wmain(int argc, wchar_t** argv) {
  if (argc != 3 || (lstrcmpW(argv[1], L"show") != 0 && lstrcmpW(argv[1], L"start") != 0)) {
    std::fprintf(stderr, "usage: shortcut_run show|start LINK\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  Link link;
  int status = 1;
  if (!ReadLink(argv[2], link)) {
    std::fprintf(stderr, "shortcut_run: cannot read the shortcut\n");
  } else if (lstrcmpW(argv[1], L"show") == 0) {
    PrintLine(link.target);
    PrintLine(link.folder);
    status = 0;
  } else {
    status = Start(link);
  }
  CoUninitialize();
  return status;
}
