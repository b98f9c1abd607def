/*
 * Reads whole files through ExclusiveInputFile and keeps the process-wide limit that simulates a
 * full disk. The limit is read and changed only under one mutex, so concurrent writers cannot
 * claim the same bytes.
 */
#include "exclusive_file.h"
#include "no_destructor.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <new>

namespace tandor::fs {
namespace {

std::mutex& SpaceMutex() {
  static NeverDestroyed<std::mutex> lock;
  return *lock;
}
constinit std::optional<std::uint64_t> g_space;

}  // namespace

void SetDiskSpaceForTesting(std::optional<std::uint64_t> bytes) {
  const std::lock_guard lock(SpaceMutex());
  g_space = bytes;
}

std::size_t detail::TakeDiskSpace(std::size_t n) {
  const std::lock_guard lock(SpaceMutex());
  if (!g_space) return n;
  // With 10 bytes left, a request for 15 gets 10 and leaves 0.
  const auto fits = static_cast<std::size_t>(std::min<std::uint64_t>(n, *g_space));
  *g_space -= fits;
  return fits;
}

std::optional<FileBytes> ReadFileExclusive(const std::string& path) {
  auto file = ExclusiveInputFile::Open(path);
  if (!file) return std::nullopt;
  const auto claimed = file->Size();
  // The largest size_t is refused too, because size + 1 would wrap to 0.
  if (!claimed || *claimed >= std::numeric_limits<std::size_t>::max()) return std::nullopt;
  const auto size = static_cast<std::size_t>(*claimed);
  FileBytes bytes;
  try {
    bytes.data = std::make_unique_for_overwrite<char[]>(size + 1);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  // A read may return less than asked, so each one continues where the last ended.
  while (bytes.size < size) {
    const auto got = file->Read(bytes.data.get() + bytes.size, size - bytes.size);
    if (!got) return std::nullopt;
    if (*got == 0) break;
    bytes.size += *got;
  }
  return bytes;
}

}  // namespace tandor::fs
