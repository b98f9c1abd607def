/*
 * Picks the latest backup from a list of file names by comparing their stamps as text, without
 * asking the file system for times. NewestBackupPath first strips the name prefix that the setting
 * text may carry, then lets NewestBackup judge what is left.
 */
#include "newest_backup.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "naming.h"

namespace tandor {
namespace {

constexpr std::size_t kStampDigits = 16;

}  // namespace

// File names compare without case on Windows: "0000000000000000.TXT" is one too.
bool IsBackupName(std::string_view name) {
  // The exact length comes first: the digit check and the indexing of the ending below rely on it.
  if (name.size() != kStampDigits + 4) return false;
  if (!std::all_of(name.begin(), name.begin() + kStampDigits, [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // Setting bit 0x20 maps 'T' (0x54) to 't' (0x74), so both cases match.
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

// For "D:\B\A_" the prefix is "A_": the file "a_2024030503140709.txt" is cut to its stamp and
// comes back as "D:\B\A_2024030503140709.txt".
std::optional<std::string> NewestBackupPath(const std::string& sicherungspfad,
                                            const std::vector<std::string>& names) {
  const std::string folder = BackupFolderOf(sicherungspfad);
  const std::string_view prefix = std::string_view(sicherungspfad).substr(folder.size());
  // File names compare without case on Windows.
  const auto starts_with_prefix = [&](const std::string& name) {
    return name.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), name.begin(), [](char a, char b) {
             // tolower is undefined for negative values, which a plain char above 0x7F can have.
             return std::tolower(static_cast<unsigned char>(a)) ==
                    std::tolower(static_cast<unsigned char>(b));
           });
  };
  std::vector<std::string> stamps;
  for (const std::string& name : names)
    if (starts_with_prefix(name)) stamps.push_back(name.substr(prefix.size()));
  const auto newest = NewestBackup(stamps);
  if (!newest) return std::nullopt;
  return sicherungspfad + *newest;
}

}  // namespace tandor
