// Fuzz target of the conversion core: random layouts, formats, block sizes
// and texts, checked against a plain byte-by-byte model of the conversion
// and of its count of values cut short.
//
// Input: byte 0 picks quotes (bit 0), header (bit 1), the separator (bits 2-3)
// and the block size (bits 4-6), which also serves as the size of the chunks
// the text is read in for the second, chunked run, and the blank rule (bit
// 7: trimmed at both ends); byte 1 the number of fields (1 to 19, bits 0-6)
// and UTF-8 with a byte-order mark (bit 7); then
// one signed byte per field length (127 and -128 stand for the int32 limits);
// the rest is the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ansi.h"
#include "csv_conversion.h"
#include "field_layout.h"

namespace {

// The CSV, and in lost the count of values that lost text behind their
// first blank.
std::string Model(std::string_view text, const tandor::FieldLayout& layout, const std::string& sep,
                  bool quotes, bool header, bool trim, std::uint64_t& lost) {
  lost = 0;
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);

  std::string out;
  auto item = [&](std::size_t i, const std::string& v) {
    if (i > 0) out += sep;
    out += quotes ? "\"" + v + "\"" : v;
  };
  if (header) {
    for (std::size_t i = 0; i < layout.fields.size(); ++i) item(i, layout.fields[i].name);
    out += "\r\n";
  }
  for (std::size_t r = 1; r < lines.size(); ++r) {
    const std::string& rec = lines[r];
    long long start = 1;
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
      const long long len = layout.fields[i].length;
      std::string value;
      if (len >= 1 && start <= static_cast<long long>(rec.size())) {
        const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
        const std::string cut =
            rec.substr(from, static_cast<std::size_t>(std::min<long long>(len, rec.size() - from)));
        if (trim) {
          const std::size_t first = cut.find_first_not_of(' ');
          if (first != std::string::npos) value = cut.substr(first, cut.find_last_not_of(' ') - first + 1);
        } else {
          value = cut.substr(0, cut.find(' '));
          if (value.size() < cut.size() && cut.find_first_not_of(' ', value.size()) != std::string::npos)
            ++lost;
        }
      }
      item(i, value);
      start += len;
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool quotes = data[0] & 1;
  const bool header = data[0] & 2;
  static const wchar_t* const kSeparators[] = {L";", L"", L"; ", L"\""};
  static const std::size_t kBlocks[] = {1, 2, 3, 7, 8, 64, 4096, tandor::kCsvBlockSize};
  const wchar_t* separator = kSeparators[(data[0] >> 2) & 3];
  const std::size_t block = kBlocks[(data[0] >> 4) & 7];
  const bool trim = data[0] & 0x80;
  const bool utf8 = data[1] & 0x80;
  const std::size_t count = 1 + (data[1] & 0x7F) % tandor::kMaxLayoutFields;
  if (size < 2 + count) return 0;

  tandor::FieldLayout layout;
  for (std::size_t i = 0; i < count; ++i) {
    const auto b = static_cast<std::int8_t>(data[2 + i]);
    std::int32_t length = b;
    if (b == 127) length = std::numeric_limits<std::int32_t>::max();
    if (b == -128) length = std::numeric_limits<std::int32_t>::min();
    layout.fields.push_back({"F" + std::to_string(i), length});
  }
  const std::string_view text(reinterpret_cast<const char*>(data) + 2 + count, size - 2 - count);

  tandor::CsvFormat format{separator, quotes, header};
  if (trim) format.blanks = tandor::BlankRule::kTrimEnds;
  if (utf8) format.charset = tandor::Charset::kUtf8Bom;
  std::string got;
  std::uint64_t lost = 0;
  const bool ok = tandor::ConvertText(
      text, layout, format, block,
      [&](std::string_view b) {
        if (b.empty() || b.size() > block) __builtin_trap();
        got.append(b);
        return true;
      },
      &lost);
  if (!ok) __builtin_trap();
  std::uint64_t model_lost = 0;
  const std::string model = Model(text, layout, tandor::ToAnsi(separator), quotes, header, trim, model_lost);
  if (got != (utf8 ? "\xEF\xBB\xBF" + tandor::AnsiToUtf8(model) : model)) __builtin_trap();
  if (lost != model_lost) __builtin_trap();

  // The same text read in small pieces, each read cut shorter still.
  std::string chunked;
  std::size_t pos = 0;
  const auto read = [&](char* buffer, std::size_t size) -> std::optional<std::size_t> {
    const std::size_t n = std::min({size, 1 + pos % 5, text.size() - pos});
    std::memcpy(buffer, text.data() + pos, n);
    pos += n;
    return n;
  };
  std::uint64_t chunked_lost = 0;
  if (!tandor::ConvertChunks(
          read, block, layout, format, tandor::kCsvBlockSize,
          [&](std::string_view b) {
            chunked.append(b);
            return true;
          },
          &chunked_lost))
    __builtin_trap();
  if (chunked != got || chunked_lost != lost) __builtin_trap();
  return 0;
}
