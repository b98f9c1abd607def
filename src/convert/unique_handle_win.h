#pragma once
// Owners of the Windows handles used outside the window toolkit. Included by
// Windows-only sources; the portable core does not see it.
#include <windows.h>

#include "unique_handle.h"

namespace tandor {

struct KernelTraits {
  using type = HANDLE;
  static constexpr type Invalid() { return nullptr; }
  // CreateFile reports failure with INVALID_HANDLE_VALUE, other calls with null.
  static void Close(type h) noexcept {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using UniqueKernelHandle = UniqueHandle<KernelTraits>;

struct KeyTraits {
  using type = HKEY;
  static constexpr type Invalid() { return nullptr; }
  static void Close(type h) noexcept { RegCloseKey(h); }
};
using UniqueKey = UniqueHandle<KeyTraits>;

struct ModuleTraits {
  using type = HMODULE;
  static constexpr type Invalid() { return nullptr; }
  static void Close(type h) noexcept { FreeLibrary(h); }
};
using UniqueModule = UniqueHandle<ModuleTraits>;

}  // namespace tandor
