#include "exclusive_file.h"

#include <limits>
#include <new>

namespace tandor::fs {

std::optional<FileBytes> ReadFileExclusive(const std::string& path) {
  auto file = ExclusiveInputFile::Open(path);
  if (!file) return std::nullopt;
  const auto claimed = file->Size();
  if (!claimed || *claimed >= std::numeric_limits<std::size_t>::max()) return std::nullopt;
  const auto size = static_cast<std::size_t>(*claimed);
  FileBytes bytes;
  try {
    bytes.data = std::make_unique_for_overwrite<char[]>(size + 1);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  while (bytes.size < size) {
    const auto got = file->Read(bytes.data.get() + bytes.size, size - bytes.size);
    if (!got) return std::nullopt;
    if (*got == 0) break;
    bytes.size += *got;
  }
  return bytes;
}

}  // namespace tandor::fs
