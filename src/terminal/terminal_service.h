#pragma once
#include <string>

#include "library_abi.h"

namespace tandor {

// What the link hands each terminal it has opened to.
class TerminalService {
 public:
  virtual ~TerminalService() = default;
  // terminal says in the log which one it is ("USB 0", "COM5", "WLAN").
  virtual void Serve(Handle32 handle, const std::wstring& terminal) = 0;
};

}  // namespace tandor
