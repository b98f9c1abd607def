#include "newest_backup.h"

#include <algorithm>
#include <string_view>

#include "naming.h"

namespace tandor {
namespace {

constexpr std::size_t kStampDigits = 16;

// What follows the text's own part of the name, for each name that begins
// with it: the stamp names, if backups.
std::vector<std::string> NamesAfterPrefix(const std::string& sicherungspfad,
                                          const std::vector<std::string>& names) {
  const std::string_view prefix =
      std::string_view(sicherungspfad).substr(BackupFolderOf(sicherungspfad).size());
  std::vector<std::string> rest;
  for (const std::string& name : names)
    if (name.size() >= prefix.size() && SameFileName(std::string_view(name).substr(0, prefix.size()), prefix))
      rest.push_back(name.substr(prefix.size()));
  return rest;
}

}  // namespace

// File names compare without case on Windows: "0000000000000000.TXT" is one too.
bool IsBackupName(std::string_view name) {
  if (name.size() != kStampDigits + 4) return false;
  if (!std::all_of(name.begin(), name.begin() + kStampDigits, [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const std::string_view ending = name.substr(kStampDigits);
  return ending[0] == '.' && (ending[1] | 0x20) == 't' && (ending[2] | 0x20) == 'x' &&
         (ending[3] | 0x20) == 't';
}

std::optional<std::string> NewestBackup(const std::vector<std::string>& file_names) {
  const std::string* newest = nullptr;
  for (const auto& name : file_names) {
    // The same width and digits only: the stamps compare as text.
    if (IsBackupName(name) && (!newest || name.compare(0, kStampDigits, *newest, 0, kStampDigits) > 0)) {
      newest = &name;
    }
  }
  if (!newest) return std::nullopt;
  return *newest;
}

std::optional<std::string> NewestBackupPath(const std::string& sicherungspfad,
                                            const std::vector<std::string>& names) {
  const auto newest = NewestBackup(NamesAfterPrefix(sicherungspfad, names));
  if (!newest) return std::nullopt;
  return sicherungspfad + *newest;
}

std::vector<std::string> BackupPaths(const std::string& sicherungspfad,
                                     const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& stamp : NamesAfterPrefix(sicherungspfad, names))
    if (IsBackupName(stamp)) paths.push_back(sicherungspfad + stamp);
  return paths;
}

}  // namespace tandor
