#pragma once
#include <cerrno>
#include <utility>

namespace tandor {

// Move-only owner of an operating-system handle. Traits give the handle type,
// the value that means "nothing open" and how to close one, so this header
// stays free of windows.h:
//   struct Traits { using type = ...; static constexpr type Invalid(); static void Close(type) noexcept; };
// Traits may add `static bool Valid(type)` where more than one value means
// "nothing open" (kernel handles: null and INVALID_HANDLE_VALUE), and a pair
//   static auto SaveError() noexcept; static void RestoreError(saved) noexcept;
// so that a close leaves the thread's error code as the failed call before it
// set it: an owner often goes out of scope between a failure and its report.
template <typename Traits>
class UniqueHandle {
 public:
  using type = typename Traits::type;

  UniqueHandle() noexcept = default;
  explicit UniqueHandle(type h) noexcept : h_(h) {}
  ~UniqueHandle() { reset(); }

  UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  type get() const noexcept { return h_; }
  explicit operator bool() const noexcept { return Valid(h_); }

  type release() noexcept { return std::exchange(h_, Traits::Invalid()); }
  void reset(type h = Traits::Invalid()) noexcept {
    const type old = std::exchange(h_, h);
    if (!Valid(old)) return;
    if constexpr (requires { Traits::RestoreError(Traits::SaveError()); }) {
      const auto saved = Traits::SaveError();
      Traits::Close(old);
      Traits::RestoreError(saved);
    } else {
      Traits::Close(old);
    }
  }

 private:
  static bool Valid(type h) noexcept {
    if constexpr (requires { Traits::Valid(h); })
      return Traits::Valid(h);
    else
      return h != Traits::Invalid();
  }

  type h_ = Traits::Invalid();
};

// For POSIX traits: a close keeps errno.
struct KeepsErrno {
  static int SaveError() noexcept { return errno; }
  static void RestoreError(int saved) noexcept { errno = saved; }
};

}  // namespace tandor
