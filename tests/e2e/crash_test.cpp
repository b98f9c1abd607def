// A hard end of the exe at a step of a USB transfer, made by the simulator's
// crash_after or crash_in, then a second start: every file that left the
// terminal arrives once, whole, and nothing arrives twice; neither does a file
// whose delete on the terminal did not happen.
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

// The files of a folder with their sizes, for a failure message.
std::string Found(const fs::path& folder) {
  std::string all;
  for (const auto& file : FilesIn(folder))
    all += "  " + file.filename().string() + " (" + std::to_string(fs::file_size(file)) + " bytes)\n";
  return all.empty() ? "  (none)\n" : all;
}

class CrashTest : public E2eFixture {
 protected:
  fs::path Terminal() const { return Root() / "usb" / "0"; }
  fs::path TerminalFile() const { return Terminal() / "Daten" / "INVENT.TXT"; }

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

  // Ends the first start at `crash` (a root sim.ini line) with the terminal's
  // sim.ini holding `fault` for that start only, the file still on the
  // terminal, delivered or owed; a second start then runs until the file is
  // gone and its tick is over.
  void CrashWithTheFileLeftThenStartAgain(const std::string& crash, const std::string& fault) {
    WriteBytes(TerminalFile(), kInventory);
    if (!fault.empty()) WriteBytes(Terminal() / "sim.ini", fault + "\r\n");
    WriteBytes(Root() / "sim.ini", crash + "\r\n");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(exe_->WaitForExit(), kCrashExitCode) << Calls().Text();
    since_ = Calls().Find("CRASH ");
    ASSERT_NE(since_, CallLog::kNone) << Calls().Text();
    ASSERT_TRUE(fs::exists(TerminalFile())) << "the first start left it on the terminal";
    fs::remove(Terminal() / "sim.ini");

    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(WaitFor([&] {
      return !fs::exists(TerminalFile()) && Calls().Find("TD_Close(", since_) != CallLog::kNone;
    })) << "the second start deletes it\n"
        << Calls().Text();
    Quit();
    EXPECT_FALSE(Calls().Has("VIOLATION")) << Calls().Text();
  }

  // One CSV and one backup with the terminal's bytes, and one successful
  // delete of the terminal's file after call log line since_.
  void ExpectDeliveredOnceAndDeletedSince(const std::string& handle_prefix = "") {
    const std::string found = "found in the backup folder:\n" + Found(Backup());
    const auto csv = CsvFiles();
    EXPECT_EQ(csv.size(), 1u) << "one output, no second one with the same records; " << found << LogText();
    for (const auto& file : csv) EXPECT_EQ(ReadBytes(file), kInventoryCsv) << file;
    size_t backups = 0;
    for (const auto& file : FilesIn(Backup())) {
      if (file.extension() != ".txt") continue;
      ++backups;
      EXPECT_EQ(ReadBytes(file), kInventory) << file;
    }
    EXPECT_EQ(backups, 1u) << found;

    const CallLog calls = Calls();
    size_t deleted = 0;
    const std::string wanted = "TD_FileDelete(" + handle_prefix;
    for (size_t at = calls.Find(wanted, since_); at != CallLog::kNone; at = calls.Find(wanted, at + 1)) {
      EXPECT_NE(calls.Line(at).find("\"\\Daten\\INVENT.TXT\""), std::string::npos) << calls.Line(at);
      deleted += calls.Result(at) == "0";
    }
    EXPECT_EQ(deleted, 1u) << calls.Text();
  }

  size_t since_ = 0;  // the call log's line from which the file must be deleted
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

TEST_F(CrashTest, AHardEndInsideTheDeleteOnTheTerminalDeliversTheFileOnce) {
  ASSERT_NO_FATAL_FAILURE(CrashWithTheFileLeftThenStartAgain("crash_in=TD_FileDelete", ""));
  EXPECT_GT(Calls().Find("TD_FileDelete("), since_) << "the first start's delete never came back";
  ExpectDeliveredOnceAndDeletedSince();
}

TEST_F(CrashTest, AHardEndRightAfterAFailedDeleteDeliversTheFileOnce) {
  ASSERT_NO_FATAL_FAILURE(CrashWithTheFileLeftThenStartAgain("crash_after=TD_FileDelete", "TD_FileDelete=1"));
  ASSERT_GT(since_, 0u);
  EXPECT_EQ(Calls().Result(since_ - 1), "1")
      << "the first start's delete failed: " << Calls().Line(since_ - 1);
  ExpectDeliveredOnceAndDeletedSince();
}

// No hard end: the delete fails on USB index 0, then the same terminal comes
// back at index 1, where the delete works.
TEST_F(CrashTest, ATerminalBackAtAnotherUsbIndexAfterAFailedDeleteIsNotDeliveredAgain) {
  WriteBytes(TerminalFile(), kInventory);
  WriteBytes(Terminal() / "sim.ini", "TD_FileDelete=1\r\n");
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(exe_->TakeMessageBox(), L"Datei konnte auf dem Gerät nicht gelöscht werden!");
  ASSERT_TRUE(WaitForCall("TD_Close(")) << Calls().Text();
  ASSERT_EQ(CsvFiles().size(), 1u) << "delivered at index 0\n" << Found(Backup());

  // Between two ticks, ten seconds apart.
  const size_t polls = Calls().Count("TD_USBEnumerate(");
  fs::remove(Terminal() / "sim.ini");
  const fs::path moved = Root() / "usb" / "1";
  fs::rename(Terminal(), moved);
  ASSERT_EQ(Calls().Count("TD_USBEnumerate("), polls) << "moved between ticks\n" << Calls().Text();
  since_ = Calls().Find("TD_Close(") + 1;

  const fs::path file = moved / "Daten" / "INVENT.TXT";
  std::string opened;
  EXPECT_TRUE(WaitFor(
      [&] {
        const CallLog calls = Calls();
        const size_t open = calls.Find("TD_Open(2, 1, ", since_);
        if (open == CallLog::kNone) return false;
        opened = calls.Result(open);
        return !fs::exists(file) && calls.Find("TD_Close(" + opened + ")", open) != CallLog::kNone;
      },
      2 * kTimeoutMs))
      << "deleted at index 1\n"
      << Calls().Text();
  EXPECT_FALSE(exe_->WaitForMessageBox(1000)) << "no second box";
  Quit();

  ExpectDeliveredOnceAndDeletedSince(opened + ", ");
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
      [](const fs::path& file) {
        return file.extension() == ".tmp" && file.filename().string().find(".csv.") != std::string::npos;
      }));
  ExpectOneWholeCsv();
}

TEST_F(OutputCrashTest, AHardEndRightAfterTheRenameDeliversOnce) {
  ASSERT_NO_FATAL_FAILURE(
      EndWhenThenStartAgain([](const fs::path& file) { return file.extension() == ".csv"; }));
  ExpectOneWholeCsv();
}

}  // namespace
}  // namespace tandor::e2e
