#include "single_instance.h"

#include "trace.h"

namespace tandor {

std::optional<SingleInstance> SingleInstance::Take(const wchar_t* name) {
  UniqueKernelHandle mutex(CreateMutexW(nullptr, FALSE, name));
  const DWORD error = GetLastError();
  if (mutex && error == ERROR_ALREADY_EXISTS) return std::nullopt;
  if (!mutex && error == ERROR_ACCESS_DENIED) return std::nullopt;
  // Where the mutex cannot be made at all the tool still runs: better twice
  // than not at all.
  if (!mutex) {
    SetLastError(error);
    TraceLastError(L"CreateMutexW");
  }
  return SingleInstance(std::move(mutex));
}

}  // namespace tandor
