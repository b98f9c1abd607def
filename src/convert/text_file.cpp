#include "text_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "text_scan.h"

namespace tandor {

namespace {

// Where the last whole line of p[0, n) ends: behind the last break before the
// final byte, since a CR there may yet be followed by its LF. 0 when there is
// none. A zero byte counts as a break: nothing behind it is text.
std::size_t WholeLinesEnd(const char* p, std::size_t n) {
  for (std::size_t i = n - 1; i-- > 0;) {
    if (p[i] == '\r') return p[i + 1] == '\n' ? i + 2 : i + 1;
    if (p[i] == '\n' || p[i] == '\0') return i + 1;
  }
  return 0;
}

}  // namespace

LineBlocks::LineBlocks(Read read, std::size_t chunk_size)
    : read_(std::move(read)),
      capacity_(std::max<std::size_t>(chunk_size, 1)),
      buffer_(std::make_unique<char[]>(capacity_ + kPadding)) {}

bool LineBlocks::Grow() {
  if (capacity_ > (SIZE_MAX - kPadding) / 2) return false;
  try {
    auto bigger = std::make_unique<char[]>(2 * capacity_ + kPadding);
    std::memcpy(bigger.get(), buffer_.get(), used_);
    buffer_ = std::move(bigger);
    capacity_ *= 2;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool LineBlocks::Next(std::string_view& block) {
  if (done_) return false;
  used_ -= consumed_;
  std::memmove(buffer_.get(), buffer_.get() + consumed_, used_);
  consumed_ = 0;
  for (;;) {
    if (used_ == capacity_ && !Grow()) {
      failed_ = done_ = true;
      return false;
    }
    const auto got = read_(buffer_.get() + used_, capacity_ - used_);
    if (!got) {
      failed_ = done_ = true;
      return false;
    }
    if (*got == 0) {
      done_ = true;
      consumed_ = used_;
      block = {buffer_.get(), used_};
      return used_ > 0;
    }
    used_ += std::min(*got, capacity_ - used_);
    if (const std::size_t end = WholeLinesEnd(buffer_.get(), used_)) {
      consumed_ = end;
      block = {buffer_.get(), end};
      return true;
    }
  }
}

std::string_view TextFile::text() const {
  const std::string_view all(bytes_.data.get(), bytes_.size);
  return all.substr(0, all.find('\0'));
}

std::vector<std::string_view> TextFile::Lines() const {
  std::vector<std::string_view> lines;
  LineReader r = reader();
  for (std::string_view line; r.Next(line);) lines.push_back(line);
  return lines;
}

std::optional<TextFile> LoadTextFile(const std::string& path) {
  auto bytes = fs::ReadFileExclusive(path);
  if (!bytes) return std::nullopt;
  return TextFile(std::move(*bytes));
}

}  // namespace tandor
