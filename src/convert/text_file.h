#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exclusive_file.h"

namespace tandor {

// Walks the lines of a text without copying: a line ends at CR LF, a lone CR
// or a lone LF (so LF CR ends two lines); a last line without a break is a
// line, a break at the very end adds no empty line. A zero byte ends the text.
class LineReader {
 public:
  explicit LineReader(std::string_view text);
  // False when no line is left.
  bool Next(std::string_view& line);

 private:
  // The first CR, LF or zero byte at or after from, or text_.size().
  std::size_t FindBreak(std::size_t from) const;

  std::string_view text_;
  std::size_t pos_ = 0;
};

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
