/*
 * Does the same work through the Win32 file calls: a whole-file read into one buffer, and an
 * output file that is created, written and closed. Handles are kept as std::intptr_t and turned
 * back into HANDLE at each call. Both opens pass share mode 0, so other attempts to open the file
 * fail until the handle is closed.
 */
#include <windows.h>

#include <algorithm>
#include <limits>
#include <new>

#include "exclusive_file.h"

namespace tandor::fs {
namespace {

HANDLE AsHandle(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}
std::intptr_t FromHandle(HANDLE h) {
  return reinterpret_cast<std::intptr_t>(h);
}

// ReadFile and WriteFile count in DWORDs; stay well below.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

}  // namespace

void FileHandleTraits::Close(type h) noexcept {
  CloseHandle(AsHandle(h));
}

std::optional<FileBytes> ReadFileExclusive(const std::string& path) {
  FileHandle file(FromHandle(
      CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!file) return std::nullopt;
  LARGE_INTEGER size_info{};
  if (!GetFileSizeEx(AsHandle(file.get()), &size_info) || size_info.QuadPart < 0) return std::nullopt;
  // Where size_t has 32 bits, a file of 4 GiB or more is refused here instead of having its size
  // cut by the cast.
  if (static_cast<std::uint64_t>(size_info.QuadPart) >= std::numeric_limits<std::size_t>::max()) {
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(size_info.QuadPart);
  FileBytes bytes;
  try {
    bytes.data = std::make_unique_for_overwrite<char[]>(size + 1);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  while (bytes.size < size) {
    // The minimum is taken before the cast: 4 GiB left would become 0 as a DWORD, and the loop
    // would stop as if at the end of the file.
    const auto want = static_cast<DWORD>(std::min(size - bytes.size, kMaxChunk));
    DWORD got = 0;
    if (!ReadFile(AsHandle(file.get()), bytes.data.get() + bytes.size, want, &got, nullptr))
      return std::nullopt;
    if (got == 0) break;
    bytes.size += std::min<std::size_t>(got, want);
  }
  return bytes;
}

std::optional<ExclusiveOutputFile> ExclusiveOutputFile::Create(const std::string& path) {
  FileHandle file(FromHandle(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!file) return std::nullopt;
  return ExclusiveOutputFile(std::move(file));
}

bool ExclusiveOutputFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto want = static_cast<DWORD>(std::min(bytes.size(), kMaxChunk));
    DWORD written = 0;
    // A success that wrote nothing counts as failure, or the loop could run forever.
    if (!WriteFile(AsHandle(handle_.get()), bytes.data(), want, &written, nullptr) || written == 0)
      return false;
    bytes.remove_prefix(std::min<std::size_t>(written, want));
  }
  return true;
}

bool ExclusiveOutputFile::Close() {
  if (!handle_) return true;
  return CloseHandle(AsHandle(handle_.release())) != 0;
}

}  // namespace tandor::fs
