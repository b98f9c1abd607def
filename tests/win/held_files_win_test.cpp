/*
 * Runs file helpers, the rotating log and the delivery journal against real files, mostly while a
 * second handle stands in for another program. Most tests start with a fresh folder, put known
 * bytes in it and let Hold open a file with a chosen access and share mode. They check what is
 * refused while that handle lives, then which bytes and which side files remain. Files are written
 * and read in binary, so line ends are compared byte for byte. Where a handle has to go before the
 * next step, an inner block ends its life.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "append_file.h"
#include "delivery_journal.h"
#include "ansi.h"
#include "file_system.h"
#include "handle_traits_win.h"
#include "log_file.h"
#include "sha256.h"
#include "write_locked_file.h"

// Files held by another handle: under Wine, as on Windows, share modes decide
// who may read, write, rename and delete.
namespace tandor {
namespace {

namespace stdfs = std::filesystem;

// Declared first in a test, so it is destroyed last: handles opened later are closed before the
// folder is removed, which Windows needs for files held without delete sharing.
class TempFolder {
 public:
  TempFolder() {
    char temp[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    // GetTempPathA returns the length without the terminator and a path that ends in a backslash.
    // path_ ends in one too, so operator/ only has to join strings.
    path_ = std::string(temp, n) + "tandor-h-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(GetTickCount64()) + "\\";
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    stdfs::remove_all(stdfs::path(path_), ec);
  }
  std::string operator/(const std::string& name) const { return path_ + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void Put(const std::string& path, const std::string& bytes) {
  // The stream is a temporary that closes at the end of this statement, so no handle of the test's
  // own is left to disturb the share modes tried next.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A missing file reads as an empty string, so a comparison with expected bytes fails instead of
// throwing.
std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// OPEN_EXISTING never creates the file. A refused open yields INVALID_HANDLE_VALUE and so an empty
// owner, which lets callers test the result as a bool and still read GetLastError afterwards.
UniqueKernelHandle Hold(const std::string& path, DWORD access, DWORD share) {
  return UniqueKernelHandle(
      CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

TEST(DigestWin, AFileAnotherProgramHoldsStillDigests) {
  TempFolder dir;
  const std::string file = dir / "2026121612040824.txt";
  Put(file, "INVENT\r\n4711\r\n");
  struct Case {
    const char* who;
    DWORD access;
    DWORD share;
  };
  for (const Case c :
       {Case{"a scanner reading", GENERIC_READ, FILE_SHARE_READ},
        Case{"a reader that lets others write", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
    SCOPED_TRACE(c.who);
    const auto holder = Hold(file, c.access, c.share);
    ASSERT_TRUE(holder);
    const auto digest = DigestOfFile(file);
    ASSERT_TRUE(digest);
    // "INVENT" and its line end are 8 bytes, "4711" and its line end 6, so 14 in all.
    EXPECT_EQ(digest->size, 14u);
  }
}

TEST(WriteLockedFileWin, AFileStillBeingWrittenIsNotTaken) {
  TempFolder dir;
  const std::string file = dir / "ARTIKEL.TXT";
  Put(file, "4711;Schraube\r\n");
  const auto writer = Hold(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(writer);
  // Starts as a value that neither check expects, so Open itself must have set the reason.
  auto why = fs::WriteLockedFile::Refusal::kFailed;
  EXPECT_FALSE(fs::WriteLockedFile::Open(file, why));
  EXPECT_EQ(why, fs::WriteLockedFile::Refusal::kBeingWritten);

  EXPECT_FALSE(fs::WriteLockedFile::Open(dir / "NICHTDA.TXT", why));
  EXPECT_EQ(why, fs::WriteLockedFile::Refusal::kMissing);
}

TEST(WriteLockedFileWin, HeldItKeepsWritersOutLetsReadersInAndIsDeletedOnlyItself) {
  TempFolder dir;
  const std::string file = dir / "ARTIKEL.TXT";
  Put(file, "4711;Schraube\r\n");
  auto why = fs::WriteLockedFile::Refusal::kFailed;
  auto held = fs::WriteLockedFile::Open(file, why);
  ASSERT_TRUE(held);

  // The newcomer shares everything, so the violation can only come from the held handle not
  // sharing write access.
  EXPECT_FALSE(Hold(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  {
    // A library reading it by its path, asking only to read.
    EXPECT_TRUE(Hold(file, GENERIC_READ, FILE_SHARE_READ));
    EXPECT_TRUE(CopyFileA(file.c_str(), (dir / "terminal.txt").c_str(), FALSE));
    EXPECT_EQ(Get(dir / "terminal.txt"), "4711;Schraube\r\n");
  }
  // held is still in scope for the next check, so the name has to be gone without waiting for its
  // destructor.
  EXPECT_EQ(held->DeleteHeld(), fs::WriteLockedFile::Deletion::kDeleted);
  EXPECT_FALSE(fs::FileExists(file));
}

TEST(WriteLockedFileWin, AFilePutInItsPlaceMeanwhileStays) {
  TempFolder dir;
  const std::string file = dir / "ARTIKEL.TXT";
  Put(file, "alt\r\n");
  auto why = fs::WriteLockedFile::Refusal::kFailed;
  auto held = fs::WriteLockedFile::Open(file, why);
  ASSERT_TRUE(held);
  // A rename over the held file is refused, as on Windows; moving it away
  // and writing a new one is not.
  Put(dir / "ARTIKEL.NEU", "neu\r\n");
  // Without MOVEFILE_REPLACE_EXISTING the move would fail merely because the target exists, and
  // would prove nothing about the held file.
  EXPECT_FALSE(MoveFileExA((dir / "ARTIKEL.NEU").c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
  // The held handle follows its file to the new name, while the old path comes to name a different
  // file. DeleteHeld has to tell the two apart and leave both.
  ASSERT_TRUE(MoveFileExA(file.c_str(), (dir / "ARTIKEL.ALT").c_str(), 0));
  ASSERT_TRUE(MoveFileExA((dir / "ARTIKEL.NEU").c_str(), file.c_str(), 0));
  EXPECT_EQ(held->DeleteHeld(), fs::WriteLockedFile::Deletion::kReplaced);
  EXPECT_EQ(Get(file), "neu\r\n");
  EXPECT_EQ(Get(dir / "ARTIKEL.ALT"), "alt\r\n");
}

TEST(WriteLockedFileWin, AReaderStillInsideKeepsTheFile) {
  TempFolder dir;
  const std::string file = dir / "ARTIKEL.TXT";
  Put(file, "4711\r\n");
  auto why = fs::WriteLockedFile::Refusal::kFailed;
  auto held = fs::WriteLockedFile::Open(file, why);
  ASSERT_TRUE(held);
  // This reader does not share delete access, so the file cannot be deleted until it is closed.
  const auto reader = Hold(file, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(reader);
  EXPECT_EQ(held->DeleteHeld(), fs::WriteLockedFile::Deletion::kFailed);
  EXPECT_EQ(Get(file), "4711\r\n");
}

TEST(WriteFileDurablyWin, ReplacesWholeAndLeavesNothingBeside) {
  TempFolder dir;
  const stdfs::path file = stdfs::path(dir / "Tandor_CSV.journal");
  // The first call creates the file, the second replaces one that exists; the side file must be
  // gone after both ways, and after the failed call below.
  ASSERT_TRUE(fs::WriteFileDurably(file, "eins\n"));
  ASSERT_TRUE(fs::WriteFileDurably(file, "zwei\n"));
  EXPECT_EQ(Get(file.string()), "zwei\n");
  EXPECT_FALSE(fs::FileExists(dir / "Tandor_CSV.journal.neu"));
  // Held without delete sharing, the old one stays whole.
  const auto reader = Hold(file.string(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_FALSE(fs::WriteFileDurably(file, "drei\n"));
  EXPECT_EQ(Get(file.string()), "zwei\n");
  EXPECT_FALSE(fs::FileExists(dir / "Tandor_CSV.journal.neu"));
}

class LogRotationWin : public ::testing::TestWithParam<bool> {};

// Held by a program that allows reading and writing but no rename: the
// current file (param true) or the older one.
TEST_P(LogRotationWin, AHeldFileIsNeverEmptiedAndTheRotationComesWhenItIsLetGo) {
  TempFolder dir;
  const ClockReading morning{2026, 3, 7, 8, 5, 9};
  const std::string line = LogLine(morning, L"x");
  // Each new file begins with the byte-order mark; the limits count whole lines after it.
  const std::string mark = "\xEF\xBB\xBF";
  // The fixed clock makes each "x" line equally long, so limits can be given in lines. Past three
  // lines the log wants to rotate; while it can't, it may grow to five.
  LogFile log(
      stdfs::path(dir.path()), L"Tandor_CSV", [&] { return morning; }, mark.size() + 3 * line.size(),
      mark.size() + 5 * line.size());
  const std::string current = log.Path().string();
  const std::string older = log.OlderPath().string();
  Put(older, "older\r\n");
  for (int i = 0; i < 3; ++i) log.Write(L"x");
  {
    const auto holder = Hold(GetParam() ? current : older, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(holder);
    // With the three lines before, eight are written in all. The fourth and fifth still fit under
    // the upper limit, the sixth brings the marker, and the seventh and eighth leave no trace, so
    // the marker stands once.
    for (int i = 0; i < 5; ++i) log.Write(L"x");
    std::string expected = mark;
    for (int i = 0; i < 5; ++i) expected += line;
    EXPECT_EQ(Get(current), expected + LogLine(morning, LogFile::kDroppingMarker));
    EXPECT_EQ(Get(older), "older\r\n");
  }
  // The holder is gone, so this write rotates first: the five lines and the marker replace the
  // older file, and "y" opens a new one.
  log.Write(L"y");
  EXPECT_EQ(Get(current), mark + LogLine(morning, L"y"));
  EXPECT_EQ(Get(older).size(),
            mark.size() + 5 * line.size() + LogLine(morning, LogFile::kDroppingMarker).size());
}

INSTANTIATE_TEST_SUITE_P(CurrentOrOlderHeld, LogRotationWin, ::testing::Bool());

// The old file of an append held by another program, whatever it allows:
// nothing is appended, the old file stays as it was, no temporary is left;
// once it is let go, the append comes whole.
TEST(AppendWin, AHeldOldFileIsLeftAsItWasUntilItIsLetGo) {
  TempFolder dir;
  const std::string target = dir / "bestand.csv";
  const std::string addition = dir / "neu.txt";
  Put(addition, "0002\r\n");
  struct Case {
    const char* who;
    DWORD access;
    DWORD share;
  };
  // The second holder permits everything, so its share mode cannot be what makes the append fail;
  // the refusal must not depend on the holder being strict.
  for (const Case c : {Case{"a spreadsheet reading", GENERIC_READ, FILE_SHARE_READ},
                       Case{"an import that lets everyone in", GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
                       Case{"a writer", GENERIC_WRITE, FILE_SHARE_READ}}) {
    SCOPED_TRACE(c.who);
    // Written anew for each case, since the case before ended with 0002 appended.
    Put(target, "Nr\r\n0001\r\n");
    {
      const auto holder = Hold(target, c.access, c.share);
      ASSERT_TRUE(holder);
      std::wstring error;
      EXPECT_FALSE(WriteAppended(target, addition, fs::TemporaryNameOf(target), error));
      EXPECT_NE(error.find(L"nicht zu öffnen"), std::wstring::npos) << ToUtf8(error);
      EXPECT_EQ(Get(target), "Nr\r\n0001\r\n");
      EXPECT_FALSE(fs::FileExists(fs::TemporaryNameOf(target)));
    }
    std::wstring error;
    const std::string temporary = fs::TemporaryNameOf(target);
    ASSERT_TRUE(WriteAppended(target, addition, temporary, error)) << ToUtf8(error);
    // WriteAppended fills only the temporary; the target changes in this one step.
    ASSERT_TRUE(fs::MoveReplacing(temporary, target));
    EXPECT_EQ(Get(target), "Nr\r\n0001\r\n0002\r\n");
  }
}

// A journal that cannot be read is closed before it is set aside: an open
// file cannot be renamed here, and one left in place would be written over.
TEST(JournalWin, AnUnreadableJournalIsSetAsideAndANewerOneLeftAsItIs) {
  struct Case {
    const char* what;
    std::string text;
    bool set_aside;
  };
  // The first text has no valid heading but still holds a delivery numbered 41, which the new
  // journal must not hand out again. The second is well formed apart from its higher version.
  const Case cases[] = {
      {"not a journal", "\x01\x02 kaputt\r\nlieferung\t41\tcsv\r\n", true},
      {"a newer version", "Tandor_CSV Lieferjournal 9\nlieferung\t41\tneu\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::string file = dir / "Tandor_CSV.journal";
    Put(file, c.text);
    // The fixed clock makes the name of the set-aside file predictable: 2027-01-05 12:00:00
    // becomes 20270105-120000.
    DeliveryJournal journal(file, NoActivityLog(), [] { return ClockReading{2027, 1, 5, 12, 0, 0}; });
    journal.Load();
    Delivery d;
    d.number = journal.NextDelivery();
    d.backup = dir / "2027010501120000.txt";
    const bool owed = journal.Owe(d);
    const std::string aside = dir / "Tandor_CSV.journal.defekt-20270105-120000";
    if (c.set_aside) {
      EXPECT_EQ(Get(aside), c.text) << "set aside whole";
      EXPECT_TRUE(owed);
      EXPECT_GT(d.number, 41u) << "no number comes again";
      // Owe has written a new journal under the old name by now, so the unreadable text must be
      // found only in the set-aside file.
      EXPECT_NE(Get(file), c.text);
    } else {
      EXPECT_FALSE(owed) << "nothing is collected while it is there";
      EXPECT_TRUE(journal.WrittenByNewerVersion());
      EXPECT_EQ(Get(file), c.text) << "left as it is";
      EXPECT_FALSE(fs::FileExists(aside));
    }
  }
}

}  // namespace
}  // namespace tandor
