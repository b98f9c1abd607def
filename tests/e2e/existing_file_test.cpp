// "Vorhandene Datei" with the real exe: the fixed CSV name or the unchanged
// copy meets a file of its name that the import has not taken yet.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e_fixture.h"

namespace tandor::e2e {
namespace {

constexpr DWORD kWait = 1;
constexpr DWORD kAppend = 2;
const std::string kSecond = "INVENTUR\r\n0815    7    L2  \r\n";

std::string LogText() {
  std::string all;
  for (const auto& line : ActivityLines()) all += line + "\n";
  return all;
}

// Another program's handle on a file.
class Holder {
 public:
  Holder(const fs::path& file, DWORD access, DWORD share)
      : handle_(CreateFileW(file.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~Holder() { Release(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

class ExistingFileTest : public E2eFixture {
 protected:
  fs::path Terminal(int index) const {
    return Root() / "usb" / std::to_string(index) / "Daten" / "INVENT.TXT";
  }
  fs::path Copy() const { return Output() / "INVENT.TXT"; }
  fs::path Csv() const { return Output() / "bestand.csv"; }
  // The unchanged copy into the output folder.
  void CopyMode(DWORD rule) {
    settings_.Set(L"Format_aendern", DWORD{0})
        .Set(L"Pfad", FolderSetting(Output()))
        .Set(L"Vorhandene_Datei", rule);
  }
  // The fixed CSV name with its header, in the output folder.
  void FixedCsvMode(DWORD rule) {
    settings_.Set(L"DateiFormat", DWORD{1})
        .Set(L"Dateiname", L"bestand.csv")
        .Set(L"Felderbezeichner", DWORD{1})
        .Set(L"CSV_Ordner", DWORD{1})
        .Set(L"Pfad", FolderSetting(Output()))
        .Set(L"Vorhandene_Datei", rule);
  }
  // Until the poll has closed n terminals in all.
  bool Closed(size_t n) const {
    return WaitFor([&] { return Calls().Count("TD_Close(") >= n; });
  }
};

// Two terminals in one tick, copy mode: the second waits, without a box,
// until the first's copy is taken, and comes at the tick after that.
TEST_F(ExistingFileTest, TwoTerminalsInOneTickTheSecondWaitsUntilTheFirstIsTaken) {
  WriteBytes(Terminal(0), kInventory);
  WriteBytes(Terminal(1), kSecond);
  CopyMode(kWait);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(Closed(2)) << Calls().Text();
  EXPECT_EQ(ReadBytes(Copy()), kInventory) << "the first is written";
  EXPECT_FALSE(exe_->WaitForMessageBox(1000)) << "waiting is no failure";
  EXPECT_TRUE(FilesIn(Root() / "usb" / "0" / "Daten").empty());
  EXPECT_TRUE(FilesIn(Root() / "usb" / "1" / "Daten").empty()) << "both terminals are emptied";
  const size_t ticks = Calls().Count("TD_USBEnumerate(");
  ASSERT_TRUE(WaitFor([&] { return Calls().Count("TD_USBEnumerate(") > ticks; }));
  EXPECT_EQ(ReadBytes(Copy()), kInventory) << "not replaced at the next tick either";

  fs::remove(Copy());  // the import takes it
  ASSERT_TRUE(WaitFor([&] { return ReadBytes(Copy()) == kSecond; })) << LogText();
  Quit();
  const std::string log = LogText();
  EXPECT_NE(log.find("wartet, bis " + Utf8(Copy().make_preferred().wstring()) + " abgeholt ist"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Ausstehende Ausgabe nachgeholt: Kopie "), std::string::npos) << log;
}

TEST_F(ExistingFileTest, TwoTerminalsAppendToOneCsvUnderOneHeader) {
  WriteBytes(Terminal(0), kInventory);
  WriteBytes(Terminal(1), kSecond);
  FixedCsvMode(kAppend);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(Closed(2)) << Calls().Text();
  Quit();
  EXPECT_EQ(ReadBytes(Csv()), std::string("Artikel;Menge;Lager\r\n") + kInventoryCsv + "0815;7;L2\r\n")
      << LogText();
  EXPECT_EQ(FilesIn(Output()).size(), 1u) << "nothing left beside it";
}

// Held by another program: "warten" waits for it, "anhängen" stays pending
// (with the box of an output not written) and appends once it is let go.
TEST_F(ExistingFileTest, AFileHeldByAnotherProgramIsWaitedForOrAppendedToOnceLetGo) {
  for (const DWORD rule : {kWait, kAppend}) {
    SCOPED_TRACE(rule == kWait ? "warten" : "anhängen");
    fs::remove_all(Root());
    fs::remove_all(Output());
    fs::create_directories(Output());
    WriteBytes(Terminal(0), kInventory);
    WriteBytes(Copy(), "alt\r\n");
    CopyMode(rule);
    Holder spreadsheet(Copy(), GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(spreadsheet.Held());
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Closed(1)) << Calls().Text();
    if (rule == kAppend) {
      EXPECT_EQ(exe_->TakeMessageBox(), L"Fehler beim Kopieren der Daten-Datei!");
    }
    EXPECT_FALSE(exe_->WaitForMessageBox(1000));
    EXPECT_EQ(ReadBytes(Copy()), "alt\r\n");
    spreadsheet.Release();
    if (rule == kWait) {
      const size_t ticks = Calls().Count("TD_USBEnumerate(");
      ASSERT_TRUE(WaitFor([&] { return Calls().Count("TD_USBEnumerate(") > ticks; }));
      EXPECT_EQ(ReadBytes(Copy()), "alt\r\n") << "still there: still waiting";
      fs::remove(Copy());
    }
    const std::string expected = rule == kWait ? kInventory : "alt\r\n" + std::string(kInventory);
    ASSERT_TRUE(WaitFor([&] { return ReadBytes(Copy()) == expected; })) << LogText();
    EXPECT_FALSE(exe_->WaitForMessageBox(1000)) << "the retry shows no box";
    Quit();
    EXPECT_EQ(FilesIn(Output()).size(), 1u);
  }
}

// The process ended from outside while the appended file is being written:
// the output holds the old data or the whole new file, never part of it, and
// the next start appends what is owed, once.
TEST_F(ExistingFileTest, AHardEndDuringAnAppendLeavesTheOldOrTheWholeNewFileAndAppendsOnce) {
  constexpr int kRecords = 1000000;
  std::string old;
  std::string delivered = "INVENTUR\r\n";
  old.reserve(kRecords * 12);
  delivered.reserve(kRecords * 19);
  for (int i = 0; i < kRecords; ++i) {
    old += "0000;1;L0\r\n";
    delivered += "4711AB  3    L1  \r\n";
  }
  WriteBytes(Copy(), old);
  WriteBytes(Terminal(0), delivered);
  CopyMode(kAppend);
  ASSERT_NO_FATAL_FAILURE(Start());
  // This writer's own temporary name: the computer and the process in it.
  fs::path temporary;
  const bool seen = WaitFor(
      [&] {
        for (const auto& e : fs::directory_iterator(Output())) {
          const std::string name = e.path().filename().string();
          if (name.starts_with("INVENT.TXT.") && name.ends_with(".tmp")) temporary = e.path();
        }
        return !temporary.empty();
      },
      60000);
  exe_->Kill();
  ASSERT_TRUE(seen) << LogText();
  const std::string whole = old + delivered;
  const std::string after_end = ReadBytes(Copy());
  EXPECT_TRUE(after_end == old || after_end == whole) << after_end.size() << " bytes";
  EXPECT_FALSE(fs::exists(Terminal(0))) << "it left the terminal";

  const size_t first = Calls().Count("TD_Close(");
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(WaitFor([&] { return Calls().Count("TD_Close(") > first; }, 60000)) << Calls().Text();
  Quit();
  EXPECT_TRUE(ReadBytes(Copy()) == whole)
      << "once: " << fs::file_size(Copy()) << " bytes, not " << whole.size();
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(Calls().Count("TD_FileDownload("), 1u);
}

TEST_F(ExistingFileTest, CsvFolderOutputPathPutsTheStampNamedCsvThere) {
  WriteBytes(Terminal(0), kInventory);
  settings_.Set(L"CSV_Ordner", DWORD{1}).Set(L"Pfad", FolderSetting(Output()));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(Closed(1)) << Calls().Text();
  Quit();
  const auto csv = FilesIn(Output());
  ASSERT_EQ(csv.size(), 1u) << LogText();
  EXPECT_TRUE(csv[0].filename().string().starts_with("INV_")) << csv[0];
  EXPECT_EQ(ReadBytes(csv[0]), kInventoryCsv);
  EXPECT_EQ(FilesIn(Backup()).size(), 1u) << "only the backup stays in the backup folder";
}

}  // namespace
}  // namespace tandor::e2e
