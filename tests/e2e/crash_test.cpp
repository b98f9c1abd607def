// A hard end of the exe at a step of a USB transfer, made by the simulator's
// crash_after, then a second start: every file that left the terminal arrives
// once, whole, and nothing arrives twice.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace tandor::e2e {
namespace {

constexpr DWORD kCrashExitCode = 86;  // the simulator's

std::string LogText() {
  std::string all;
  for (const auto& line : ActivityLines()) all += line + "\n";
  return all;
}

class CrashTest : public E2eFixture {
 protected:
  fs::path TerminalFile() const { return Root() / "usb" / "0" / "Daten" / "INVENT.TXT"; }

  // Ends the first start right after `call`, then lets a second start run one
  // tick's transfer to its end.
  void CrashAfterThenStartAgain(const std::string& call) {
    WriteBytes(TerminalFile(), kInventory);
    WriteBytes(Root() / "sim.ini", "crash_after=" + call + "\r\n");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(exe_->WaitForExit(), kCrashExitCode) << Calls().Text();
    ASSERT_TRUE(Calls().Has("CRASH after " + call)) << Calls().Text();
    const size_t crashed = Calls().Count("TD_Close(");

    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitFor([&] { return Calls().Count("TD_Close(") > crashed; })) << Calls().Text();
    Quit();
    EXPECT_FALSE(Calls().Has("VIOLATION")) << Calls().Text();
  }

  // The CSV files of the backup folder, each checked to lie beside its backup.
  std::vector<fs::path> CsvFiles() const {
    std::vector<fs::path> csv;
    for (const auto& file : FilesIn(Backup())) {
      if (file.extension() != ".csv") continue;
      csv.push_back(file);
      const std::string stem = file.stem().string();
      EXPECT_TRUE(stem.starts_with("INV_")) << file;
      EXPECT_TRUE(fs::exists(Backup() / (stem.substr(4) + ".txt"))) << "its backup beside it: " << file;
    }
    return csv;
  }
};

TEST_F(CrashTest, AHardEndAfterTheDownloadDeliversTheFileOnce) {
  ASSERT_NO_FATAL_FAILURE(CrashAfterThenStartAgain("TD_FileDownload"));

  const auto csv = CsvFiles();
  ASSERT_EQ(csv.size(), 1u) << "one delivery, not two";
  EXPECT_EQ(ReadBytes(csv[0]), kInventoryCsv) << "whole";
  EXPECT_FALSE(fs::exists(TerminalFile())) << "deleted once it was delivered";
  EXPECT_EQ(Calls().Count("TD_FileDelete("), 1u) << Calls().Text();
}

TEST_F(CrashTest, AHardEndAfterTheDeleteOnTheTerminalStillDeliversTheFileOnce) {
  ASSERT_NO_FATAL_FAILURE(CrashAfterThenStartAgain("TD_FileDelete"));

  EXPECT_FALSE(fs::exists(TerminalFile())) << "it left the terminal at the first start";
  const auto csv = CsvFiles();
  ASSERT_EQ(csv.size(), 1u) << "the file that left the terminal arrives, once\n" << LogText();
  EXPECT_EQ(ReadBytes(csv[0]), kInventoryCsv) << "whole";
}

// The output's own steps: the process is ended from outside while the CSV is
// being written (seen by its temporary name), or right after it got its final
// name. Either way the second start leaves one whole CSV and no half file.
class OutputCrashTest : public CrashTest {
 protected:
  static constexpr int kRecords = 1000000;
  static std::string Records(const char* record) {
    std::string bytes;
    bytes.reserve(kRecords * std::char_traits<char>::length(record));
    for (int i = 0; i < kRecords; ++i) bytes += record;
    return bytes;
  }
  // Ends the first start once `reached` holds for a file of the backup folder.
  void EndWhenThenStartAgain(const std::function<bool(const fs::path&)>& reached) {
    WriteBytes(TerminalFile(), "INVENTUR\r\n" + Records("4711AB  3    L1  \r\n"));
    ASSERT_NO_FATAL_FAILURE(Start());
    const bool seen = WaitFor(
        [&] {
          for (const auto& file : FilesIn(Backup()))
            if (reached(file)) return true;
          return false;
        },
        60000);
    exe_->Kill();
    ASSERT_TRUE(seen) << LogText();
    const size_t first = Calls().Count("TD_Close(");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitFor([&] { return Calls().Count("TD_Close(") > first || CsvFiles().size() == 1; }, 60000));
    // The owed output is written at the first tick, before the poll.
    ASSERT_TRUE(
        WaitFor([&] { return !FilesIn(Backup()).empty() && CsvFiles().size() == 1 && NoTemporary(); }, 60000))
        << LogText();
    Quit();
  }
  bool NoTemporary() const {
    for (const auto& file : FilesIn(Backup()))
      if (file.extension() == ".tmp") return false;
    return true;
  }
  void ExpectOneWholeCsv() {
    const auto csv = CsvFiles();
    ASSERT_EQ(csv.size(), 1u) << LogText();
    EXPECT_TRUE(ReadBytes(csv[0]) == Records("4711AB;3;L1\r\n"))
        << "whole, " << fs::file_size(csv[0]) << " bytes";
    EXPECT_TRUE(NoTemporary()) << "the half file of the hard end is gone";
    EXPECT_FALSE(fs::exists(TerminalFile()));
  }
};

TEST_F(OutputCrashTest, AHardEndWhileTheCsvIsWrittenLeavesNoHalfFileAndDeliversOnce) {
  ASSERT_NO_FATAL_FAILURE(EndWhenThenStartAgain(
      [](const fs::path& file) { return file.extension() == ".tmp" && file.stem().extension() == ".csv"; }));
  ExpectOneWholeCsv();
}

TEST_F(OutputCrashTest, AHardEndRightAfterTheRenameDeliversOnce) {
  ASSERT_NO_FATAL_FAILURE(
      EndWhenThenStartAgain([](const fs::path& file) { return file.extension() == ".csv"; }));
  ExpectOneWholeCsv();
}

}  // namespace
}  // namespace tandor::e2e
