#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_system.h"

namespace tandor {
namespace {

// Links made on the host by the build (Wine cannot make them): seen through
// Z:, a Unix link behaves as a Windows link does.
std::string LinksFolder() {
  std::string path = "Z:" TANDOR_LINKS_DIR;
  for (auto& c : path)
    if (c == '/') c = '\\';
  return path + "\\";
}

TEST(FileExistsWin, FollowsLinks) {
  struct Case {
    const char* name;
    bool exists;
  };
  for (const Case c : {Case{"file", true}, Case{"folder", false}, Case{"dangling", false},
                       Case{"to_file", true}, Case{"to_folder", false}, Case{"missing", false}}) {
    EXPECT_EQ(fs::FileExists(LinksFolder() + c.name), c.exists) << c.name;
  }
}

}  // namespace
}  // namespace tandor
