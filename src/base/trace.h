#pragma once
#include <functional>
#include <string>

namespace tandor {

// A failure that nobody is watching for (a window that could not be made, a
// call of the shell refused): it leaves a line here instead of vanishing.
// Until a sink is set the line goes to the debugger's output.
void Trace(const std::wstring& text);

// Takes every later trace line, from any thread; an empty sink restores the
// default. Returns the sink it replaced.
using TraceSink = std::function<void(const std::wstring& text)>;
TraceSink SetTraceSink(TraceSink sink);

#ifdef _WIN32
// Trace(call + " failed, error " + GetLastError()), with the error read first.
void TraceLastError(const std::wstring& call);
#endif

}  // namespace tandor
