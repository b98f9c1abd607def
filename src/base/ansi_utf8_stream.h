#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tandor {

// UTF-8 of ANSI text that arrives in pieces cut anywhere, decoded as
// AnsiToUtf8 decodes it. Where the code page has one byte per character, a
// table of the 256 bytes, built once, does it at memory speed. Otherwise the
// text goes line by line and the bytes behind a piece's last line break wait
// for the next piece; a line break is never taken into a broken character.
class AnsiUtf8Stream {
 public:
  enum class Way { kTable, kLines };
  // The way the code page allows.
  AnsiUtf8Stream();
  // Tests take either way; kTable falls back to kLines where it cannot work.
  explicit AnsiUtf8Stream(Way way);

  Way way() const { return way_; }
  // The UTF-8 of as much of bytes (behind what waited) as can be decoded
  // now: a view valid until the next call.
  std::string_view Put(std::string_view bytes);
  // Whatever still waits, decoded.
  std::string_view Finish();

 private:
  std::string_view PutByTable(std::string_view bytes);

  struct Entry {
    char bytes[4] = {};
    std::uint8_t size = 0;
  };
  Way way_;
  std::array<Entry, 256> table_{};
  bool ascii_ = false;  // the table keeps bytes below 0x80 as they are
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::string waiting_;  // kLines: the part behind the last line break
  std::string lines_;    // kLines: what Put answered
};

}  // namespace tandor
