/*
 * Runs the file helpers on real files and links in a scratch folder, checking which names count as
 * files, when two names lead to one file, and what a deletion or a replacement leaves behind.
 * Relative names such as "data.txt" resolve inside the scratch folder, so a ScratchDir has to be
 * alive before the first of them is used.
 */
#include "file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "exclusive_file.h"
#include "scratch_dir.h"
#include "write_locked_file.h"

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
  // The target "nowhere" is not created, so the link itself exists while the file behind it does
  // not.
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
  // Same content as data.txt and a name that differs only in case. The table expects two files
  // here, which holds only on a file system that tells case apart.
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
  // Equal names are not enough: with no file behind them the answer is false.
  EXPECT_FALSE(fs::SameFile("missing.txt", "missing.txt"));
}

TEST(WriteLockedFile, DeletesTheFileItHoldsAndNoOther) {
  test::ScratchDir dir;
  using Held = fs::WriteLockedFile;
  // Starts at a reason other than the one expected first, so the check for kMissing shows that
  // Open has set it.
  auto why = Held::Refusal::kFailed;
  EXPECT_FALSE(Held::Open("ARTIKEL.TXT", why));
  EXPECT_EQ(why, Held::Refusal::kMissing);
  stdfs::create_directory("Ordner");
  EXPECT_FALSE(Held::Open("Ordner", why));
  EXPECT_EQ(why, Held::Refusal::kFailed);

  test::WriteBytes("ARTIKEL.TXT", "alt");
  auto held = Held::Open("ARTIKEL.TXT", why);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->DeleteHeld(), Held::Deletion::kDeleted);
  EXPECT_FALSE(stdfs::exists("ARTIKEL.TXT"));

  test::WriteBytes("ARTIKEL.TXT", "alt");
  held = Held::Open("ARTIKEL.TXT", why);
  ASSERT_TRUE(held);
  // The rename puts a different file under the name that is held open. DeleteHeld has to notice
  // this and leave "neu" in place, since deleting by name would remove the wrong file.
  test::WriteBytes("ARTIKEL.NEU", "neu");
  stdfs::rename("ARTIKEL.NEU", "ARTIKEL.TXT");
  EXPECT_EQ(held->DeleteHeld(), Held::Deletion::kReplaced);
  EXPECT_EQ(test::ReadBytes("ARTIKEL.TXT"), "neu");
}

TEST(WriteFileDurably, ReplacesWholeAndLeavesNothingBesideEvenWhenTheDiskIsFull) {
  test::ScratchDir dir;
  ASSERT_TRUE(fs::WriteFileDurably("j", "eins"));
  ASSERT_TRUE(fs::WriteFileDurably("j", "zwei"));
  // Room for two bytes is less than the four of "drei", so the write fails part way. The earlier
  // "zwei" must survive whole, and no half-written helper file may stay in the folder.
  fs::SetDiskSpaceForTesting(2);
  EXPECT_FALSE(fs::WriteFileDurably("j", "drei"));
  fs::SetDiskSpaceForTesting(std::nullopt);
  EXPECT_EQ(test::ReadBytes("j"), "zwei");
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"j"}));
}

}  // namespace
}  // namespace tandor
