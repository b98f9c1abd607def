#pragma once
#include <new>
#include <type_traits>
#include <utility>

namespace tandor {

// Holds a T that is built once and never destroyed, so a detached thread may
// still use it while exit() runs the destructors of everything else. Declare
// it static where the process sets up.
template <typename T>
class NoDestructor {
  static_assert(!std::is_trivially_destructible_v<T>,
                "T has nothing to destroy: a plain static (constinit where it can be) does the same");

 public:
  template <typename... Args>
  explicit NoDestructor(Args&&... args) {
    new (storage_) T(std::forward<Args>(args)...);
  }
  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;
  ~NoDestructor() = default;

  T& operator*() { return *get(); }
  T* operator->() { return get(); }
  T* get() { return std::launder(reinterpret_cast<T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

// For a type whose destructor is trivial under one runtime and not under
// another (std::mutex): held plainly where there is nothing to destroy, in a
// NoDestructor where there is, so it is never destroyed either way.
template <typename T>
class PlainHolder {
 public:
  T& operator*() { return value_; }
  T* operator->() { return &value_; }
  T* get() { return &value_; }

 private:
  T value_;
};
template <typename T>
using NeverDestroyed = std::conditional_t<std::is_trivially_destructible_v<T>, PlainHolder<T>, NoDestructor<T>>;

}  // namespace tandor
