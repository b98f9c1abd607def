// Run by the MSI (a deferred custom action from its Binary table) with the
// settings the command line of msiexec gave:
//   Startwerte.exe |Sicherungspfad=C:\Tandor\|Interface=USB|@reg=C:\x.reg|@root=HKLM
// Writes those that have no value yet under the user's Startwerte key, or the
// machine's (HKLM, per-machine installation: each user's first start takes
// them from there). Exit code 0, else 1 (bad value), 2 (.reg file unreadable)
// or 3 (not written); the MSI then rolls back.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "startwerte.h"

namespace {

// Not CommandLineToArgvW: a folder given as "C:\Tandor\" would lose its
// closing backslash to the quote after it.
std::wstring_view Tail(std::wstring_view line) {
  const std::size_t bar = line.find(L'|');
  return bar == std::wstring_view::npos ? std::wstring_view() : line.substr(bar);
}

int Fail(int code, const std::wstring& why) {
  std::fwprintf(stderr, L"Startwerte: %ls\n", why.c_str());
  return code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::wstring error;
  auto request = tandor::ParseRequest(Tail(GetCommandLineW()), error);
  if (!request) return Fail(1, error);
  if (!request->reg_file.empty()) {
    std::ifstream file(std::filesystem::path(request->reg_file), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file) return Fail(2, L"nicht lesbar: " + request->reg_file);
    auto values = tandor::ParseRegFile(bytes, error);
    if (!values) return Fail(2, request->reg_file + L": " + error);
    // What the command line gives wins over the file: it comes first.
    request->values.insert(request->values.end(), values->begin(), values->end());
  }
  const HKEY root = request->machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  if (!tandor::SeedValues(root, tandor::kSettingsKey, request->values)) return Fail(3, L"nicht geschrieben");
  return 0;
}
