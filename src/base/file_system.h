#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The few file operations the portable core needs from the operating system.
// Paths are ANSI bytes, as handed to the terminal libraries.
namespace tandor::fs {

// True when a file exists at path. A link is its target: a dangling link or a
// link to a folder is no file.
bool FileExists(const std::string& path);
// Copies from to to, replacing an existing target.
bool CopyFileReplace(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);
// The size of the file at path; nothing when it cannot be read.
std::optional<std::uint64_t> FileSize(const std::string& path);
// The system's text for this thread's last error, with its number; read it
// right after the failed call.
std::wstring LastErrorText();

}  // namespace tandor::fs
