#include "library_module_win.h"

namespace tandor {

std::wstring FullPathInCurrentDirectory(const wchar_t* file) {
  std::wstring dir(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
    if (n == 0) return file;
    if (n < dir.size()) {
      dir.resize(n);
      break;
    }
    dir.resize(n);  // n counts the terminating zero when the buffer was too small
  }
  if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
  return dir + file;
}

HMODULE LoadLibraryFile(const std::wstring& full_path, std::wstring* error) {
  auto fail = [&](const std::wstring& why) -> HMODULE {
    if (error) *error = full_path + L": " + why;
    return nullptr;
  };
  const bool drive =
      full_path.size() >= 3 && full_path[1] == L':' && (full_path[2] == L'\\' || full_path[2] == L'/');
  const bool unc = full_path.size() >= 2 && full_path[0] == L'\\' && full_path[1] == L'\\';
  if (!drive && !unc) return fail(L"kein vollständiger Pfad");
  // Dependencies are looked for beside the library, not beside the exe.
  const HMODULE module = LoadLibraryExW(full_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return fail(L"kann nicht geladen werden (Fehler " + std::to_wstring(GetLastError()) + L")");
  return module;
}

}  // namespace tandor
