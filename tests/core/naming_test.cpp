/*
 * Fixes how file names for a transfer are put together from settings and a clock reading. All of
 * it is plain text work: a remote path is split at its last backslash, and a local name is a
 * folder followed directly by a stamp or a file name. Since nothing is inserted or trimmed, the
 * folder's own ending decides where the file lands.
 */
#include "naming.h"

#include <gtest/gtest.h>

namespace tandor {
namespace {

const LocalTime kExampleClock{2018, 1, 29, 14, 5, 9};

TEST(Naming, WorkedExample) {
  const std::wstring source = L"\\Daten\\INVENT.TXT";
  EXPECT_EQ(RemoteDataFilePath(source), "\\Daten\\INVENT.TXT");
  EXPECT_EQ(RemoteDataDirectory(source), "\\Daten\\");
  EXPECT_EQ(RemoteDataFileName(source), "INVENT.TXT");
  // The stamp is year, month, day, the month once more, then hour, minute and second: 2018 01 29
  // 01 14 05 09. That makes sixteen digits.
  EXPECT_EQ(TransferStamp(kExampleClock), "2018012901140509");
  EXPECT_EQ(LocalDataFileName(L"D:\\Sicherung\\", kExampleClock), "D:\\Sicherung\\2018012901140509.txt");
  EXPECT_EQ(OutputCopyFileName(L"D:\\Export\\", source), "D:\\Export\\INVENT.TXT");
  EXPECT_EQ(LookupSourceFileName(L"D:\\Lookup\\", L"artikel.csv"), "D:\\Lookup\\artikel.csv");
  EXPECT_EQ(LookupTargetFileName(L"\\Daten\\", L"ARTIKEL.TXT"), "\\Daten\\ARTIKEL.TXT");
}

struct RemoteCase {
  const wchar_t* source;
  const char* directory;
  const char* name;
};

TEST(Naming, RemoteNamesSplitAtTheLastBackslashOnly) {
  // A slash or a drive colon does not split, so "Daten/INVENT.TXT" is all name. A path that ends
  // in a backslash has an empty name.
  const RemoteCase cases[] = {
      {L"INVENT.TXT", "", "INVENT.TXT"},
      {L"\\Daten\\", "\\Daten\\", ""},
      {L"", "", ""},
      {L"Daten/INVENT.TXT", "", "Daten/INVENT.TXT"},
      {L"C:INVENT.TXT", "", "C:INVENT.TXT"},
      {L"\\A\\B\\c d.txt", "\\A\\B\\", "c d.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "source " << c.directory << "|" << c.name);
    EXPECT_EQ(RemoteDataDirectory(c.source), c.directory);
    EXPECT_EQ(RemoteDataFileName(c.source), c.name);
    // Directory and name together must give the path back unchanged, wherever the split falls.
    EXPECT_EQ(RemoteDataFilePath(c.source), std::string(c.directory) + c.name);
  }
  EXPECT_EQ(OutputCopyFileName(L"D:\\Export\\", L"\\Daten\\"), "D:\\Export\\");
}

TEST(Naming, FoldersAreJoinedWithoutASeparator) {
  // Without its closing backslash, "Export" becomes the beginning of the file name in the folder
  // above.
  EXPECT_EQ(OutputCopyFileName(L"D:\\Export", L"\\Daten\\INVENT.TXT"), "D:\\ExportINVENT.TXT");
  EXPECT_EQ(LocalDataFileName(L"D:\\Alt.Sich", kExampleClock), "D:\\Alt.Sich2018012901140509.txt");
  EXPECT_EQ(LookupSourceFileName(L" D:\\L ", L"a.csv"), " D:\\L a.csv");
}

TEST(Naming, StampKeepsLeadingZeros) {
  EXPECT_EQ(TransferStamp({2018, 2, 1, 9, 5, 3}), "2018020102090503");
  EXPECT_EQ(TransferStamp({2026, 12, 31, 23, 59, 59}), "2026123112235959");
}

TEST(Naming, NextSecondRollsOverEveryField) {
  struct Case {
    LocalTime from, to;
  };
  // The February rows tell a leap year from a common one: 2024 goes on to the 29th, 2023 to 1
  // March.
  const Case cases[] = {
      {{2018, 1, 29, 14, 5, 9}, {2018, 1, 29, 14, 5, 10}},
      {{2018, 1, 29, 14, 59, 59}, {2018, 1, 29, 15, 0, 0}},
      {{2018, 1, 31, 23, 59, 59}, {2018, 2, 1, 0, 0, 0}},
      {{2024, 2, 28, 23, 59, 59}, {2024, 2, 29, 0, 0, 0}},
      {{2023, 2, 28, 23, 59, 59}, {2023, 3, 1, 0, 0, 0}},
      {{2026, 12, 31, 23, 59, 59}, {2027, 1, 1, 0, 0, 0}},
  };
  // The stamp contains all six fields, so comparing stamps compares the whole times.
  for (const auto& c : cases) EXPECT_EQ(TransferStamp(NextSecond(c.from)), TransferStamp(c.to));
}

}  // namespace
}  // namespace tandor
