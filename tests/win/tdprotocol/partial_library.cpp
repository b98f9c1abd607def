/*
 * Exports TD_Prepare alone, so the loader must refuse this library.
 */
#include <windows.h>

#include <cstdint>

extern "C" std::int32_t WINAPI TD_Prepare(std::int32_t) {
  return 0;
}
