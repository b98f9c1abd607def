#pragma once
#include <optional>

#include "handle_traits_win.h"

namespace tandor {

// Two instances would poll the same terminal and deliver the same file twice,
// also under two users logged on at once: one per PC.
inline constexpr wchar_t kInstanceMutexName[] = L"Global\\Ostwerk.Tandor_CSV";
inline constexpr wchar_t kAlreadyRunningMessage[] = L"Tandor CSV läuft bereits.";

// The named mutex of the PC, held for as long as the object lives. Nothing
// when another instance holds it already, this user's or another's (whose
// mutex this user may not open).
class SingleInstance {
 public:
  static std::optional<SingleInstance> Take(const wchar_t* name = kInstanceMutexName);

 private:
  explicit SingleInstance(UniqueKernelHandle mutex) : mutex_(std::move(mutex)) {}
  UniqueKernelHandle mutex_;
};

}  // namespace tandor
