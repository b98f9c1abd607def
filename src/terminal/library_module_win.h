#pragma once
#include <windows.h>

#include <string>

namespace tandor {

// The absolute path of file in the process's current directory, so that the
// library loaded is the one the start-up check found, never one from a search.
std::wstring FullPathInCurrentDirectory(const wchar_t* file);

// Loads a terminal library by absolute path only: a relative name would be
// searched for. Null, with the reason in error, when it cannot be loaded.
// Never freed: the library's own threads (the WLAN listener's, say) may run
// in it until the process ends, which releases it.
HMODULE LoadLibraryFile(const std::wstring& full_path, std::wstring* error);

// One operation of a loaded library, by export ordinal.
template <typename Fn>
bool ResolveOrdinal(HMODULE module, int ordinal, Fn& fn) {
  const FARPROC proc = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
  if (!proc) return false;
  fn = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
  return true;
}

inline std::wstring MissingOrdinal(int ordinal) {
  return L"Funktion mit Ordinalzahl " + std::to_wstring(ordinal) + L" fehlt";
}

}  // namespace tandor
