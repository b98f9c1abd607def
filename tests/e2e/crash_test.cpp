// A hard end of the exe at a step of a USB transfer, made by the simulator's
// crash_after, then a second start: every file that left the terminal arrives
// once, whole, and nothing arrives twice.
#include <windows.h>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tandor::e2e
