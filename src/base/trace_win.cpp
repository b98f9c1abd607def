/*
 * Writes default trace lines to the debugger's output.
 */
#include <windows.h>

#include "trace.h"

namespace tandor {

void WriteDefaultTrace(const std::wstring& text) {
  OutputDebugStringW((L"Tandor CSV: " + text + L"\n").c_str());
}

void TraceLastError(const std::wstring& call) {
  // Building the message may allocate and change the thread's error code.
  const DWORD error = GetLastError();
  Trace(call + L" failed, error " + std::to_wstring(error));
}

}  // namespace tandor
