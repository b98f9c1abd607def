#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exclusive_file.h"
#include "text_scan.h"

namespace tandor {

// Walks the lines of a text without copying: a line ends at CR LF, a lone CR
// or a lone LF (so LF CR ends two lines); a last line without a break is a
// line, a break at the very end adds no empty line. A zero byte ends the text.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) { mask_ = Window(0); }

  // False when no line is left. Inline: it runs once per record, and its
  // state then stays in registers.
  [[gnu::always_inline]] bool Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.size();
    for (;;) {
      if (mask_ != 0) {
        end = window_ + static_cast<std::size_t>(std::countr_zero(mask_));
        break;
      }
      if (text_.size() - window_ <= kWindow) break;
      window_ += kWindow;
      mask_ = Window(window_);
      // A CR LF across the boundary: its LF is passed already.
      if (pos_ > window_) mask_ &= ~std::uint64_t{0} << (pos_ - window_);
    }
    if (end < text_.size() && text_[end] == '\0') {
      text_ = text_.substr(0, end);
      stopped_at_zero_ = true;
    }
    if (pos_ == text_.size()) return false;  // the zero byte came first
    line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (pos_ < text_.size() && text_[end] == '\r' && text_[pos_] == '\n') ++pos_;
    const std::size_t passed = pos_ - window_;
    mask_ = passed >= kWindow ? 0 : mask_ & (~std::uint64_t{0} << passed);
    return true;
  }
  // True once a zero byte has ended the text.
  bool stopped_at_zero() const { return stopped_at_zero_; }

 private:
  // The breaks are found 64 bytes at a time, so one search serves the
  // lines that begin in those bytes.
  static constexpr std::size_t kWindow = 64;
  std::uint64_t Window(std::size_t from) const {
    const std::size_t n = text_.size() - from;
    return n >= kWindow ? scan::BreakMask(text_.data() + from)
                        : scan::BreakMaskBytewise(text_.data() + from, n);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t window_ = 0;  // where the 64 bytes of mask_ begin
  std::uint64_t mask_ = 0;  // the breaks in them at or behind pos_
  bool stopped_at_zero_ = false;
};

// Reads a text piece by piece into one reused buffer and hands it out as
// blocks of whole lines, each to be walked with LineReader. A block never
// ends between the CR and the LF of one break; the last one ends where the
// source does. A line longer than the buffer grows it.
class LineBlocks {
 public:
  // Reads up to size bytes into buffer: the count read, 0 at the end, nullopt
  // when the read fails.
  using Read = std::function<std::optional<std::size_t>(char* buffer, std::size_t size)>;

  LineBlocks(Read read, std::size_t chunk_size);
  // The next block, a view valid until the next call. False at the end, and
  // when a read failed or memory ran out (then failed() tells).
  bool Next(std::string_view& block);
  bool failed() const { return failed_; }
  // Bytes from a block's start up to here may be read, though those behind
  // the block are no part of it: word-at-a-time loads need not stop short.
  const char* readable_end() const { return buffer_.get() + capacity_ + kPadding; }

 private:
  static constexpr std::size_t kPadding = 64;
  bool Grow();

  Read read_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;      // bytes in the buffer, from its start
  std::size_t consumed_ = 0;  // the front part handed out by the last Next
  bool done_ = false;
  bool failed_ = false;
};

// Large enough that reads cost little, small enough to stay in the cache.
inline constexpr std::size_t kReadChunkSize = std::size_t{1} << 20;

// A text file read whole into one buffer. Its bytes are kept as they are:
// the conversion from the ANSI code page to wide text and back is the
// identity for the single-byte code pages this tool is made for, so the hot
// path skips it.
class TextFile {
 public:
  explicit TextFile(fs::FileBytes bytes) : bytes_(std::move(bytes)) {}

  // The bytes as read, a zero byte and what follows it included.
  std::string_view bytes() const { return {bytes_.data.get(), bytes_.size}; }
  // The bytes up to the first zero byte, or all of them.
  std::string_view text() const;
  LineReader reader() const { return LineReader(bytes()); }
  // Views into the buffer; they live as long as this object.
  std::vector<std::string_view> Lines() const;

 private:
  fs::FileBytes bytes_;
};

// The file must exist and is shared with nobody while it is read. nullopt when
// it cannot be opened or read.
std::optional<TextFile> LoadTextFile(const std::string& path);

}  // namespace tandor
