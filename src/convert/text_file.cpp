#include "text_file.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tandor {

LineReader::LineReader(std::string_view text) : text_(text) {}

// Lines are short, so a call per line to memchr costs more than the search
// itself: look at eight bytes at a time instead. Finding the zero byte here
// too saves a separate pass over a large file.
std::size_t LineReader::FindBreak(std::size_t from) const {
  const char* p = text_.data();
  const std::size_t n = text_.size();
  std::size_t i = from;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    for (; n - i >= 8; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      const std::uint64_t cr = w ^ (kOnes * '\r');
      const std::uint64_t lf = w ^ (kOnes * '\n');
      // The lowest high bit marks the first byte that is zero in cr, lf or w.
      const std::uint64_t hit = (((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf) | ((w - kOnes) & ~w)) & kHighs;
      if (hit) return i + static_cast<std::size_t>(std::countr_zero(hit)) / 8;
    }
  }
  for (; i < n; ++i) {
    if (p[i] == '\r' || p[i] == '\n' || p[i] == '\0') return i;
  }
  return n;
}

bool LineReader::Next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;
  const std::size_t end = FindBreak(pos_);
  if (end < text_.size() && text_[end] == '\0') text_ = text_.substr(0, end);
  if (pos_ == text_.size()) return false;  // the zero byte came first
  line = text_.substr(pos_, end - pos_);
  pos_ = end + 1;
  if (pos_ < text_.size() && text_[end] == '\r' && text_[pos_] == '\n') ++pos_;
  return true;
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
