#pragma once
#include <utility>

namespace tandor {

// Move-only owner of an operating-system handle. Traits give the handle type,
// the value that means "nothing open" and how to close one, so this header
// stays free of windows.h:
//   struct Traits { using type = ...; static constexpr type Invalid(); static void Close(type) noexcept; };
// Traits may add `static bool Valid(type)` where more than one value means
// "nothing open" (kernel handles: null and INVALID_HANDLE_VALUE).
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
    if (Valid(old)) Traits::Close(old);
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

}  // namespace tandor
