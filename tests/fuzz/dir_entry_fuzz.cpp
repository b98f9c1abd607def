// Fuzz target of the directory-entry matching: a library that answers any
// count and any buffer bytes. The check reads nothing beyond the 32 entries
// that fit (AddressSanitizer watches the buffer) and agrees with a plain model.
//
// Input: 4 bytes of count (little-endian), 1 byte of the wanted name's length,
// the wanted name (a byte each, 0xF0 up beyond ASCII), the rest the buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "transfer.h"

namespace {

struct AnyListing : tandor::TerminalLibrary {
  std::int32_t count = 0;
  std::string bytes;
  std::int32_t TD_Prepare(std::int32_t) override { return 1; }
  std::int32_t TD_USBEnumerate() override { return -1; }
  std::int32_t TD_USBNameLength() override { return 0; }
  std::int32_t TD_USBName(std::int32_t, char*, std::int32_t*) override { return 1; }
  tandor::Handle32 TD_Open(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                           std::int32_t, std::int32_t, tandor::NotifyTarget*) override {
    return 0;
  }
  std::int32_t TD_Close(tandor::Handle32) override { return 1; }
  std::int32_t TD_MSGRegister(tandor::Handle32, std::uint32_t) override { return 1; }
  std::int32_t TD_MSGReceive(std::uint32_t, std::uint32_t*, std::uint32_t*, std::uint32_t*, char*,
                             char*) override {
    return 1;
  }
  std::int32_t TD_DirList(tandor::Handle32, const char*, std::int32_t* n, char* buffer,
                          std::int32_t*) override {
    std::memcpy(buffer, bytes.data(), std::min<std::size_t>(bytes.size(), tandor::kDirListBytes));
    *n = count;
    return 0;
  }
  std::int32_t TD_FileDownload(tandor::Handle32, const char*, const char*, std::int32_t) override {
    return 1;
  }
  std::int32_t TD_FileDelete(tandor::Handle32, const char*) override { return 1; }
  std::int32_t TD_FileUpload(tandor::Handle32, const char*, const char*, std::int32_t,
                             std::int32_t) override {
    return 1;
  }
};

// Each byte a character; those from 0xF0 up stand for characters far beyond ASCII.
std::wstring WideText(const std::uint8_t* data, std::size_t size) {
  std::wstring text;
  for (std::size_t i = 0; i < size; ++i) {
    text.push_back(data[i] >= 0xF0 ? static_cast<wchar_t>(0x100 * data[i]) : static_cast<wchar_t>(data[i]));
  }
  return text;
}

wchar_t Upper(wchar_t c) {
  return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c;
}

enum class Match { kNo, kYes, kUndecided };

// ASCII entries are decided here; an entry with a byte beyond ASCII is left
// to the ANSI reading and leaves the answer undecided unless another matches.
Match Model(const std::wstring& wanted, const std::string& buffer, std::int32_t count) {
  Match answer = Match::kNo;
  const int entries = std::clamp<std::int32_t>(count, 0, tandor::kDirListMaxEntries);
  for (int i = 0; i < entries; ++i) {
    const char* e = buffer.data() + i * 32;
    const std::string candidate = std::string(e, strnlen(e, 8)) + "." + std::string(e + 8, strnlen(e + 8, 3));
    if (std::ranges::any_of(candidate, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      answer = Match::kUndecided;
      continue;
    }
    if (candidate.size() == wanted.size() && std::ranges::equal(candidate, wanted, [](char c, wchar_t w) {
          return Upper(static_cast<wchar_t>(c)) == Upper(w);
        })) {
      return Match::kYes;
    }
  }
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  AnyListing library;
  std::memcpy(&library.count, data, 4);
  const std::size_t length = std::min<std::size_t>(data[4], size - 5);
  const std::wstring wanted = WideText(data + 5, length);
  library.bytes.assign(reinterpret_cast<const char*>(data) + 5 + length, size - 5 - length);
  std::string buffer(tandor::kDirListBytes, '\0');
  std::memcpy(buffer.data(), library.bytes.data(),
              std::min<std::size_t>(library.bytes.size(), buffer.size()));

  const bool found = tandor::DeviceFileExists(wanted, 1, library, "\\Daten\\");
  const Match model = Model(wanted, buffer, library.count);
  if (model != Match::kUndecided && found != (model == Match::kYes)) __builtin_trap();
  return 0;
}
