#pragma once
#include <utility>

namespace tandor {

// Move-only owner of an operating-system handle. Traits give the handle type,
// the value that means "nothing open" and how to close one, so this header
// stays free of windows.h:
//   struct Traits { using type = ...; static constexpr type Invalid(); static void Close(type) noexcept; };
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
  explicit operator bool() const noexcept { return h_ != Traits::Invalid(); }

  type release() noexcept { return std::exchange(h_, Traits::Invalid()); }
  void reset(type h = Traits::Invalid()) noexcept {
    const type old = std::exchange(h_, h);
    if (old != Traits::Invalid()) Traits::Close(old);
  }

 private:
  type h_ = Traits::Invalid();
};

}  // namespace tandor
