#include "text_file.h"

#include <cstring>

namespace tandor {

LineReader::LineReader(std::string_view text) : text_(text) {
  next_cr_ = Find('\r', 0);
  next_lf_ = Find('\n', 0);
}

std::size_t LineReader::Find(char c, std::size_t from) const {
  if (from >= text_.size()) return text_.size();
  const void* hit = std::memchr(text_.data() + from, c, text_.size() - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) : text_.size();
}

bool LineReader::Next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;
  if (next_cr_ < pos_) next_cr_ = Find('\r', pos_);
  if (next_lf_ < pos_) next_lf_ = Find('\n', pos_);
  const std::size_t end = next_cr_ < next_lf_ ? next_cr_ : next_lf_;
  line = text_.substr(pos_, end - pos_);
  pos_ = end + 1;
  if (end == next_cr_ && next_lf_ == end + 1) ++pos_;
  return true;
}

TextFile::TextFile(fs::FileBytes bytes) : bytes_(std::move(bytes)) {
  const void* zero = bytes_.size ? std::memchr(bytes_.data.get(), '\0', bytes_.size) : nullptr;
  text_size_ =
      zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes_.data.get()) : bytes_.size;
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
