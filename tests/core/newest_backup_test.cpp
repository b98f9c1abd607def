#include "newest_backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "file_start.h"
#include "naming.h"
#include "scratch_dir.h"

namespace tandor {
namespace {

using test::ScratchDir;
using test::WriteBytes;

// Only names made by the transfer count; their stamps sort by time, also
// across a year's end, whatever order the folder lists them in.
TEST(NewestBackup, PicksTheLatestStampAndPassesOverEverythingElse) {
  const std::string newest = TransferStamp({2019, 1, 2, 0, 0, 1}) + ".txt";
  std::vector<std::string> names = {
      TransferStamp({2018, 12, 31, 23, 59, 59}) + ".txt",
      newest,
      TransferStamp({2019, 1, 2, 0, 0, 0}) + ".TXT",
      "INV_" + TransferStamp({2020, 1, 1, 0, 0, 0}) + ".csv",  // a CSV with its prefix
      TransferStamp({2020, 1, 1, 0, 0, 0}) + ".csv",
      TransferStamp({2020, 1, 1, 0, 0, 0}) + "csv",
      TransferStamp({2020, 1, 1, 0, 0, 0}) + ".txt.bak",
      "9999999999999999x.txt",
      "999999999999999.txt",    // fifteen digits
      "99999999999999999.txt",  // seventeen
      "99999999 9999999.txt",
      "bestand.txt",
  };
  for (int turn = 0; turn < 3; ++turn) {
    EXPECT_EQ(NewestBackup(names), newest) << "turn " << turn;
    std::rotate(names.begin(), names.begin() + 5, names.end());
  }
  EXPECT_EQ(NewestBackup({"2019010201000000.TXT", "2019010101000000.txt"}), "2019010201000000.TXT");
  EXPECT_EQ(NewestBackup({"bestand.csv", "INV_2019010201000000.txt"}), std::nullopt);
  EXPECT_EQ(NewestBackup({}), std::nullopt);
}

TEST(NewestBackup, FindsItInAFolderOfFiles) {
  ScratchDir dir;
  std::filesystem::create_directory("2099123112235959.txt");  // a folder is no backup
  WriteBytes("2018012901140509.txt", "a");
  WriteBytes("2018012901140510.txt", "b");
  WriteBytes("INV_2018012901140511.csv", "c");
  EXPECT_EQ(NewestBackup(fs::FileNamesIn(dir.path().string() + "/")), "2018012901140510.txt");
  EXPECT_TRUE(fs::FileNamesIn(dir.path().string() + "/missing/").empty());
}

// The preview looks where the transfer writes: "Sicherungspfad:" joined to the
// stamp name, so a folder typed without its separator is a name prefix in
// the folder above.
TEST(NewestBackup, FollowsTheSettingAsTheTransferJoinsIt) {
  const std::vector<std::string> in_tandor = {"Sicherung2026121610000000.txt",
                                              "sicherung2026121611000000.TXT", "2026121612000000.txt",
                                              "Sicherung_alt2026121613000000.txt", "Sicherung.txt"};
  struct Case {
    const char* setting;
    std::string folder;
    std::optional<std::string> newest;
  };
  const Case cases[] = {
      {"C:\\Tandor\\", "C:\\Tandor\\", "C:\\Tandor\\2026121612000000.txt"},
      {"C:\\Tandor\\Sicherung", "C:\\Tandor\\", "C:\\Tandor\\Sicherung2026121611000000.TXT"},
      {"C:/Tandor/Sicherung", "C:/Tandor/", "C:/Tandor/Sicherung2026121611000000.TXT"},
      {"C:\\Tandor\\Archiv", "C:\\Tandor\\", std::nullopt},
      {"", "", "2026121612000000.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(BackupFolderOf(c.setting), c.folder);
    EXPECT_EQ(NewestBackupPath(c.setting, in_tandor), c.newest);
  }
}

// The preview reads a bounded start and says whether the file goes on.
TEST(FileStart, ReadsAtMostTheGivenBytes) {
  ScratchDir dir;
  WriteBytes("f.txt", "0123456789");
  struct Case {
    std::size_t most;
    const char* bytes;
    bool whole;
  };
  const Case cases[] = {{0, "", false},
                        {4, "0123", false},
                        {9, "012345678", false},
                        {10, "0123456789", true},
                        {1 << 20, "0123456789", true}};
  for (const auto& c : cases) {
    const auto start = fs::ReadFileStart("f.txt", c.most);
    ASSERT_TRUE(start) << c.most;
    EXPECT_EQ(start->bytes, c.bytes) << c.most;
    EXPECT_EQ(start->whole, c.whole) << c.most;
  }
  EXPECT_FALSE(fs::ReadFileStart("missing.txt", 10));
}

}  // namespace
}  // namespace tandor
