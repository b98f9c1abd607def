#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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
// True when a and b name one existing file, by its identity rather than its
// name: another spelling, a short name or a link of the same file counts.
// False when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// Renames from to to, replacing a file there in one step: to is never left
// missing or empty on the way. False when either is held by a program that
// does not allow it (Windows share modes) or the rename fails otherwise.
bool MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames from to to only where nothing is at to yet: never replaces a file.
bool MoveToNewName(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies from to to so that to is never seen half-written: the copy goes to
// a new file beside it (to + ".tmp", a leftover of an earlier hard end is
// replaced), is flushed to the disk and then renamed over to in one step.
// False, and nothing at the temporary name, when any step fails.
bool CopyFileWhole(const std::string& from, const std::string& to);

// The temporary name beside a file that is written whole or not at all.
std::string TemporaryNameOf(const std::string& path);

// Writes bytes to path so that a power cut leaves either the old file or the
// new one whole: a new file beside it (path + ".neu") is written, flushed to
// the disk and then renamed over path. On failure the new file is removed and
// path is unchanged.
bool WriteFileDurably(const std::filesystem::path& path, std::string_view bytes);

// Appends bytes to path (created when missing) and flushes them to the disk
// before it returns; a hard end may leave only a first part of them. No
// bytes: only whether path can be opened for appending.
bool AppendDurably(const std::string& path, std::string_view bytes);

// Creates folder and those above it where missing; true when it is there.
bool MakeFolders(const std::filesystem::path& folder);

// The bytes free for this user on the disk of folder; nothing when unknown.
std::optional<std::uint64_t> FreeBytes(const std::filesystem::path& folder);

// This writer among several on one share: the computer's name and the
// process id ("LAGER2-4711"), only letters, digits, '-' and '_'.
std::string WriterTag();

}  // namespace tandor::fs
