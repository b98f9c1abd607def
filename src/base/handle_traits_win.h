#pragma once
// Owners of the kernel, registry and module handles. Included by Windows-only
// sources; the portable core does not see it.
#include <windows.h>

#include "unique_handle.h"

namespace tandor {

// For Windows traits: a close keeps GetLastError.
struct KeepsLastError {
  static DWORD SaveError() noexcept { return GetLastError(); }
  static void RestoreError(DWORD saved) noexcept { SetLastError(saved); }
};

struct KernelTraits : KeepsLastError {
  using type = HANDLE;
  static constexpr type Invalid() { return nullptr; }
  // CreateFile reports failure with INVALID_HANDLE_VALUE, other calls with null.
  static bool Valid(type h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(type h) noexcept { CloseHandle(h); }
};
using UniqueKernelHandle = UniqueHandle<KernelTraits>;

struct KeyTraits : KeepsLastError {
  using type = HKEY;
  static constexpr type Invalid() { return nullptr; }
  static void Close(type h) noexcept { RegCloseKey(h); }
};
using UniqueKey = UniqueHandle<KeyTraits>;

struct ModuleTraits : KeepsLastError {
  using type = HMODULE;
  static constexpr type Invalid() { return nullptr; }
  static void Close(type h) noexcept { FreeLibrary(h); }
};
using UniqueModule = UniqueHandle<ModuleTraits>;

}  // namespace tandor
