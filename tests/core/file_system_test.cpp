#include "file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scratch_dir.h"

namespace tandor {
namespace {

namespace stdfs = std::filesystem;

// A link is its target: the start-up check, the lookup file and the backup
// names must not take a dangling link for a file.
TEST(FileExists, FollowsLinks) {
  const test::ScratchDir dir;
  const stdfs::path root = dir.path();
  std::ofstream(root / "file") << "x";
  stdfs::create_directory(root / "folder");
  stdfs::create_symlink(root / "nowhere", root / "dangling");
  stdfs::create_symlink(root / "file", root / "to_file");
  stdfs::create_directory_symlink(root / "folder", root / "to_folder");
  struct Case {
    const char* name;
    bool exists;
  };
  for (const Case c : {Case{"file", true}, Case{"folder", false}, Case{"dangling", false},
                       Case{"to_file", true}, Case{"to_folder", false}, Case{"missing", false}}) {
    EXPECT_EQ(fs::FileExists((root / c.name).string()), c.exists) << c.name;
  }
}

TEST(SameFile, AskedOfTheFileNotItsName) {
  test::ScratchDir dir;
  test::WriteBytes("data.txt", "x");
  test::WriteBytes("DATA.TXT", "x");
  std::filesystem::create_directory("sub");
  std::filesystem::create_symlink("data.txt", "symlink.txt");
  std::filesystem::create_hard_link("data.txt", "hardlink.txt");
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    const char* other;
    bool same;
  };
  const Case cases[] = {
      {"data.txt", true},     {"./data.txt", true}, {"sub/../data.txt", true}, {"symlink.txt", true},
      {"hardlink.txt", true}, {"DATA.TXT", false},  {"missing.txt", false},    {"sub", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fs::SameFile("data.txt", c.other), c.same) << c.other;
  }
  EXPECT_TRUE(fs::SameFile(here + "/data.txt", "data.txt"));
  EXPECT_FALSE(fs::SameFile("missing.txt", "missing.txt"));
}

}  // namespace
}  // namespace tandor
