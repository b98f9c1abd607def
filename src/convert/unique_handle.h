#pragma once
#include <utility>

namespace tandor {

// The one owner of OS handles (HKEY, HICON, HANDLE, HWND, ...). Traits give
// the handle type, its empty value and how to close it:
//   struct KeyTraits {
//     using pointer = HKEY;
//     static pointer invalid() noexcept { return nullptr; }
//     static void close(pointer h) noexcept { RegCloseKey(h); }
//   };
template <typename Traits>
class UniqueHandle {
 public:
  using pointer = typename Traits::pointer;

  UniqueHandle() noexcept = default;
  explicit UniqueHandle(pointer h) noexcept : h_(h) {}
  ~UniqueHandle() { reset(); }

  UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  pointer get() const noexcept { return h_; }
  explicit operator bool() const noexcept { return h_ != Traits::invalid(); }

  // For out-parameters of the C APIs: closes what is held first.
  pointer* put() noexcept {
    reset();
    return &h_;
  }

  void reset(pointer h = Traits::invalid()) noexcept {
    pointer old = std::exchange(h_, h);
    if (old != Traits::invalid()) Traits::close(old);
  }

  [[nodiscard]] pointer release() noexcept { return std::exchange(h_, Traits::invalid()); }

 private:
  pointer h_ = Traits::invalid();
};

}  // namespace tandor
