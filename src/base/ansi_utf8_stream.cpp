#include "ansi_utf8_stream.h"

#include <cstring>

#include "ansi.h"

namespace tandor {
namespace {

constexpr std::uint64_t kHighs = 0x8080808080808080u;

bool IsBreak(char c) {
  return c == '\r' || c == '\n';
}

// Each line decoded on its own, the breaks copied: a character cut short
// by a field's end cannot swallow the break behind it.
void AppendLines(std::string_view text, std::string& out) {
  while (!text.empty()) {
    std::size_t end = 0;
    while (end < text.size() && !IsBreak(text[end])) ++end;
    out += AnsiToUtf8(text.substr(0, end));
    std::size_t next = end;
    while (next < text.size() && IsBreak(text[next])) ++next;
    out.append(text.substr(end, next - end));
    text.remove_prefix(next);
  }
}

}  // namespace

AnsiUtf8Stream::AnsiUtf8Stream() : AnsiUtf8Stream(AnsiIsSingleByte() ? Way::kTable : Way::kLines) {}

AnsiUtf8Stream::AnsiUtf8Stream(Way way) : way_(way) {
  if (way_ != Way::kTable) return;
  ascii_ = true;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const std::string utf8 = AnsiToUtf8(std::string_view(&byte, 1));
    if (utf8.size() > sizeof(Entry::bytes)) {
      way_ = Way::kLines;  // not one character per byte after all
      return;
    }
    Entry& entry = table_[static_cast<std::size_t>(b)];
    std::memcpy(entry.bytes, utf8.data(), utf8.size());
    entry.size = static_cast<std::uint8_t>(utf8.size());
    if (b < 0x80 && (utf8.size() != 1 || utf8[0] != byte)) ascii_ = false;
  }
}

std::string_view AnsiUtf8Stream::Put(std::string_view bytes) {
  if (way_ == Way::kTable) return PutByTable(bytes);
  lines_.clear();
  std::size_t last = bytes.size();
  while (last > 0 && !IsBreak(bytes[last - 1])) --last;
  if (last == 0) {
    waiting_.append(bytes);
    return {};
  }
  waiting_.append(bytes.substr(0, last));
  AppendLines(waiting_, lines_);
  waiting_.assign(bytes.substr(last));
  return lines_;
}

std::string_view AnsiUtf8Stream::Finish() {
  if (way_ == Way::kTable) return {};
  lines_.clear();
  AppendLines(waiting_, lines_);
  waiting_.clear();
  return lines_;
}

std::string_view AnsiUtf8Stream::PutByTable(std::string_view bytes) {
  // Every byte writes a whole entry, of which only its size counts.
  const std::size_t most = bytes.size() * sizeof(Entry::bytes);
  if (most > capacity_) {
    buffer_ = std::make_unique_for_overwrite<char[]>(most);
    capacity_ = most;
  }
  char* dst = buffer_.get();
  const char* src = bytes.data();
  const char* const end = src + bytes.size();
  while (src != end) {
    if (ascii_) {
      // Text is mostly ASCII: eight bytes at a time while no high bit is set.
      while (end - src >= 8) {
        std::uint64_t w;
        std::memcpy(&w, src, 8);
        if (w & kHighs) break;
        std::memcpy(dst, src, 8);
        src += 8;
        dst += 8;
      }
      if (src == end) break;
    }
    const Entry& entry = table_[static_cast<unsigned char>(*src++)];
    std::memcpy(dst, entry.bytes, sizeof(entry.bytes));
    dst += entry.size;
  }
  return {buffer_.get(), static_cast<std::size_t>(dst - buffer_.get())};
}

}  // namespace tandor
