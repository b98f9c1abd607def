// The preview's read: a bounded start of a file that others hold open.
#include "file_start.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "handle_traits_win.h"
#include "newest_backup.h"

namespace tandor {
namespace {

// A test's own directory under the temp path, with the process id in its name to keep parallel
// runs apart. The path ends in a backslash, so file names are appended directly. Handles on its
// files must close before it goes, or the removal leaves them behind silently.
class Folder {
 public:
  Folder() {
    char temp[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    path_ = std::string(temp, n) + "tandor-s-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(GetTickCount64()) + "\\";
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(path_), ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// CREATE_ALWAYS empties a file that already exists, so content has to be checked before a second
// call on the same path. With share 0 the open succeeds only while nobody else has the file open.
UniqueKernelHandle Create(const std::string& path, DWORD share) {
  return UniqueKernelHandle(
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, CREATE_ALWAYS, 0, nullptr));
}

// A file the transfer is writing may be looked at; the read leaves it free
// for the transfer's exclusive open right after.
TEST(FileStartWin, ReadsAFileOthersHoldOpenAndLeavesItFree) {
  Folder folder;
  const std::string path = folder.path() + "2018012901140509.txt";
  {
    auto writer = Create(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(writer);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer.get(), "KOPF\r\n4711\r\n", 12, &written, nullptr));
    // Eight of the twelve bytes fit the bound: "KOPF", the line end and "47". The rest stays
    // unread, so whole is false.
    const auto start = fs::ReadFileStart(path, 8);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->bytes, "KOPF\r\n47");
    EXPECT_FALSE(start->whole);
  }
  const auto whole = fs::ReadFileStart(path, 1 << 20);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->bytes, "KOPF\r\n4711\r\n");
  EXPECT_TRUE(whole->whole);
  EXPECT_TRUE(Create(path, 0)) << "the read kept the file open";
  {
    auto exclusive = Create(path, 0);
    ASSERT_TRUE(exclusive);
    // A sharing violation has to give no result, which a caller can tell from the start of an
    // empty file.
    EXPECT_FALSE(fs::ReadFileStart(path, 10));
  }
  EXPECT_FALSE(fs::ReadFileStart(folder.path() + "missing.txt", 10));
}

TEST(FileStartWin, ListsTheFilesOfAFolderButNotItsFolders) {
  Folder folder;
  // The folder is named like a backup later than the files, so listing it by mistake would spoil
  // the comparison below.
  ASSERT_TRUE(CreateDirectoryA((folder.path() + "2099123112235959.txt").c_str(), nullptr));
  for (const char* name : {"2018012901140509.txt", "2018012901140510.txt", "INV_2018012901140511.csv"}) {
    ASSERT_TRUE(Create(folder.path() + name, 0));
  }
  auto names = fs::FileNamesIn(folder.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"2018012901140509.txt", "2018012901140510.txt",
                                             "INV_2018012901140511.csv"}));
  // The INV_ name carries the latest digits but is passed over; of the two plain names, 510 is
  // later than 509.
  EXPECT_EQ(NewestBackup(names), "2018012901140510.txt");
  EXPECT_TRUE(fs::FileNamesIn(folder.path() + "missing\\").empty());
}

// The retention counts days from these times: the system's write time in
// seconds since 1970 (UTC), folders left out.
TEST(FileStartWin, ListsEachFilesWriteTimeInSecondsSince1970) {
  Folder folder;
  ASSERT_TRUE(CreateDirectoryA((folder.path() + "2099123112235959.txt").c_str(), nullptr));
  const std::string path = folder.path() + "2026010101000000.txt";
  {
    auto file = Create(path, 0);
    ASSERT_TRUE(file);
    // 2026-01-01 00:00:00 UTC.
    const std::int64_t seconds = 1767225600;
    // FILETIME counts 100 ns steps from 1601, which lies 11644473600 seconds before 1970. Here
    // that makes 13411699200 seconds, or 134116992000000000 steps, split into a low and a high
    // half.
    const auto ticks = static_cast<std::uint64_t>(seconds + 11644473600) * 10000000u;
    const FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // The handle closes with this block and nothing is written through it, so the time set here is
    // the one listed.
    ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &written));
  }
  const auto files = fs::FileTimesIn(folder.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "2026010101000000.txt");
  EXPECT_EQ(files[0].written, 1767225600);
  EXPECT_TRUE(fs::FileTimesIn(folder.path() + "missing\\").empty());
}

}  // namespace
}  // namespace tandor
