/*
 * Derives the names of a try's temporary files from one another, so that the name ending in ".tmp"
 * is enough to find and remove all three.
 */
#include "scratch_names.h"

#include "file_system.h"

namespace tandor {
namespace {

constexpr char kEnding[] = ".tmp";

// sizeof counts the terminating null, hence the minus one: "a.csv.X.tmp" loses four characters and
// gives "a.csv.X".
std::string Stem(const std::string& scratch) {
  return scratch.ends_with(kEnding) ? scratch.substr(0, scratch.size() - (sizeof kEnding - 1)) : scratch;
}

bool Gone(const std::string& path) {
  return !fs::FileExists(path) || fs::RemoveFile(path);
}

}  // namespace

std::string ScratchNameOf(const std::string& final_name, bool ascii) {
  std::string name = final_name;
  if (ascii) {
    // Only the part behind the last slash is changed; altering the folder would point to another
    // place.
    const std::size_t slash = name.find_last_of("\\/");
    for (std::size_t i = slash == std::string::npos ? 0 : slash + 1; i < name.size(); ++i)
      if (static_cast<unsigned char>(name[i]) >= 0x80) name[i] = '_';
  }
  return name + "." + fs::WriterTag() + kEnding;
}

std::string ScratchPartOf(const std::string& scratch) {
  return Stem(scratch) + ".teil";
}

std::string ScratchSourceOf(const std::string& scratch) {
  return Stem(scratch) + ".quelle";
}

bool RemoveScratch(const std::string& scratch) {
  if (scratch.empty()) return true;
  // Both results are stored first, because && would skip the remaining removals after one failure.
  const bool part = Gone(ScratchPartOf(scratch));
  const bool source = Gone(ScratchSourceOf(scratch));
  return Gone(scratch) && part && source;
}

}  // namespace tandor
