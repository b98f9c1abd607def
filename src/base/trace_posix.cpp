/*
 * Sends a default trace line to stderr, prefixed and newline-ended.
 */
#include <cstdio>

#include "trace.h"

namespace tandor {

void WriteDefaultTrace(const std::wstring& text) {
  std::fprintf(stderr, "Tandor CSV: %ls\n", text.c_str());
}

}  // namespace tandor
