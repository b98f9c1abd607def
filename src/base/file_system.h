#pragma once
#include <string>

// The few file operations the portable core needs from the operating system.
// Paths are ANSI bytes, as handed to the terminal libraries.
namespace tandor::fs {

// True when a file exists at path (a link counts when its target exists).
bool FileExists(const std::string& path);
// Copies from to to, replacing an existing target.
bool CopyFileReplace(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);

}  // namespace tandor::fs
