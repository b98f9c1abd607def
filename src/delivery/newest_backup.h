#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandor {

// The newest backup among the names of the files in "Sicherungspfad:": a
// backup is named by its sixteen-digit transfer stamp and ".txt", and those
// stamps sort by time. Any other file (a CSV, a name with a suffix) is passed
// over. nullopt when there is none.
std::optional<std::string> NewestBackup(const std::vector<std::string>& file_names);

// The newest backup the transfer wrote for a "Sicherungspfad:" text, as a
// path: the text joined to a backup's name (LocalDataFileName), so a text
// without a separator at its end finds "<prefix><stamp>.txt" in the folder
// above. names: the files of BackupFolderOf(sicherungspfad).
std::optional<std::string> NewestBackupPath(const std::string& sicherungspfad,
                                            const std::vector<std::string>& names);

// Every backup the transfer wrote for a "Sicherungspfad:" text, as paths,
// as NewestBackupPath finds the newest.
std::vector<std::string> BackupPaths(const std::string& sicherungspfad,
                                     const std::vector<std::string>& names);

// A backup's own name: sixteen digits and ".txt", the ending without case.
bool IsBackupName(std::string_view name);

}  // namespace tandor
