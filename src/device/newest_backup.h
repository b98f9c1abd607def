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

}  // namespace tandor
