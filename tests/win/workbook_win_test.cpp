/*
 * Runs WriteCsvOutput on real files in a folder whose name needs the ANSI code page and checks
 * what is on disk afterwards. Each test takes its own AnsiFolder, puts a text file into it with
 * WriteBytes, converts it with options that start from WorkbookOptions, then compares the outcome
 * and the folder's names. The tests share no state, and each is skipped where the code page cannot
 * spell the folder's name.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "ansi.h"
#include "csv_step.h"
#include "handle_traits_win.h"
#include "recording_activity_log.h"
#include "xlsx_reader.h"

namespace tandor {
namespace {

namespace stdfs = std::filesystem;

// A fresh folder under the temp folder whose name needs the ANSI code page,
// as a user's "Sicherungspfad" may.
class AnsiFolder {
 public:
  AnsiFolder() {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    // Process id and tick count keep the names of separate runs and tests apart, so Files() sees
    // nothing left by another.
    wide_ = std::wstring(temp, n) + L"tandor-Größe ä-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64());
    CreateDirectoryW(wide_.c_str(), nullptr);
    // path_ ends in a backslash, so tests append a bare file name. If the conversion fails it
    // stays empty, while wide_ still lets the destructor remove the folder.
    if (auto ansi = ToAnsiExact(wide_)) path_ = *ansi + "\\";
  }
  ~AnsiFolder() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    stdfs::remove_all(stdfs::path(wide_), ec);
  }
  // Empty where the code page has no bytes for the name.
  const std::string& path() const { return path_; }
  // A set, because directory order is unspecified; comparing it whole makes an extra file fail a
  // test as surely as a missing one.
  std::set<std::wstring> Files() const {
    std::set<std::wstring> names;
    for (const auto& e : stdfs::directory_iterator(stdfs::path(wide_)))
      names.insert(e.path().filename().wstring());
    return names;
  }

 private:
  std::wstring wide_;
  std::string path_;
};

// Returns an empty string when the file cannot be opened, the same as for an empty file.
std::string ReadBytes(const std::string& path) {
  const UniqueKernelHandle h(
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return {};
  std::string bytes(GetFileSize(h.get(), nullptr), '\0');
  DWORD got = 0;
  ReadFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  bytes.resize(got);
  return bytes;
}

// The ASSERTs leave only this helper, not the calling test. The handle closes on return, which
// matters because share mode 0 would keep later opens out.
void WriteBytes(const std::string& path, std::string_view bytes) {
  const UniqueKernelHandle h(
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(h);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

CsvOptions WorkbookOptions() {
  CsvOptions options;
  // Fixed widths: the 14 characters "04012345678901" fill the first column and "Größe" is the
  // start of the second.
  options.layout = {{L"Artikel", L"14"}, {L"Text", L"10"}};
  options.format.header = true;
  options.naming.suffix = L"Bestand_ü_";
  options.naming.workbook = true;
  options.output = OutputFormat::kWorkbook;
  return options;
}

TEST(WorkbookWin, IsWrittenWholeIntoAFolderWithAnAnsiNameAndLeavesNoTemporary) {
  AnsiFolder folder;
  if (folder.path().empty()) GTEST_SKIP() << "the ANSI code page has no bytes for the folder's name";
  const std::string local = folder.path() + "2018012901140509.txt";
  const std::optional<std::string> text = ToAnsiExact(L"Kopf\r\n04012345678901Größe\r\n");
  ASSERT_TRUE(text);
  WriteBytes(local, *text);
  test::RecordingActivityLog log;
  const CsvOutcome outcome = WriteCsvOutput(local, WorkbookOptions(), log);
  ASSERT_TRUE(outcome.written) << FromAnsi(outcome.csv) << L": " << outcome.reason;
  EXPECT_EQ(FromAnsi(outcome.csv), FromAnsi(folder.path()) + L"Bestand_ü_2018012901140509.xlsx");
  const auto book = test::ReadWorkbookParts(ReadBytes(outcome.csv));
  // Must be fatal, as the lines below dereference book.
  ASSERT_TRUE(book) << "not a whole workbook";
  EXPECT_EQ(book->sheet_names, std::vector<std::string>{"Daten"});
  EXPECT_EQ(book->by_ref.at("A1").text, "Artikel");
  // The leading zero survives only if the value is stored as text, not as a number.
  EXPECT_EQ(book->by_ref.at("A2").text, "04012345678901");
  EXPECT_EQ(book->by_ref.at("B2").text, ToUtf8(L"Größe"));
  EXPECT_EQ(folder.Files(),
            (std::set<std::wstring>{L"2018012901140509.txt", L"Bestand_ü_2018012901140509.xlsx"}));
  ASSERT_EQ(log.lines.size(), 1u);
  // rfind with position 0 tests for a prefix, leaving the wording after the comma open. The count
  // is 1, so the "Kopf" line is no record.
  EXPECT_EQ(log.lines[0].rfind(L"Arbeitsmappe " + FromAnsi(outcome.csv) + L" geschrieben: 1 Datensätze, ", 0),
            0u)
      << log.lines[0];
}

TEST(WorkbookWin, AFinalNameHeldByAnotherProgramLeavesItAndNoTemporary) {
  AnsiFolder folder;
  if (folder.path().empty()) GTEST_SKIP() << "the ANSI code page has no bytes for the folder's name";
  const std::string local = folder.path() + "2018012901140509.txt";
  WriteBytes(local, "Kopf\r\n4711\r\n");
  const std::string final_name = folder.path() + *ToAnsiExact(L"Bestand_ü_2018012901140509.xlsx");
  // Known content, so that a replaced or truncated file shows up below.
  WriteBytes(final_name, "held");
  {
    // Excel holds a workbook it has open.
    const UniqueKernelHandle held(CreateFileA(final_name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    test::RecordingActivityLog log;
    const CsvOutcome outcome = WriteCsvOutput(local, WorkbookOptions(), log);
    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.reason.rfind(L"nicht anzulegen", 0), 0u) << outcome.reason;
  }
  // Read only after the block has closed the held handle: with share mode 0 still in force this
  // open would fail and give an empty string.
  EXPECT_EQ(ReadBytes(final_name), "held");
  EXPECT_EQ(folder.Files(),
            (std::set<std::wstring>{L"2018012901140509.txt", L"Bestand_ü_2018012901140509.xlsx"}));
}

// A workbook given up half way (a value longer than a cell holds) leaves
// neither its temporary name nor the library's own temporary files.
TEST(WorkbookWin, AWorkbookGivenUpLeavesNothingInTheFolder) {
  AnsiFolder folder;
  if (folder.path().empty()) GTEST_SKIP() << "the ANSI code page has no bytes for the folder's name";
  const std::string local = folder.path() + "2018012901140509.txt";
  // The short record comes first, so the failure strikes after a good row. 40000 characters exceed
  // the 32767 an Excel cell holds.
  WriteBytes(local, "Kopf\r\n4711\r\n" + std::string(40000, 'x') + "\r\n");
  CsvOptions options = WorkbookOptions();
  // The column is as wide as the long value, so all of it is meant for a single cell.
  options.layout = {{L"Artikel", L"40000"}};
  test::RecordingActivityLog log;
  const CsvOutcome outcome = WriteCsvOutput(local, options, log);
  EXPECT_FALSE(outcome.written);
  EXPECT_EQ(outcome.reason.rfind(L"Schreiben fehlgeschlagen", 0), 0u) << outcome.reason;
  EXPECT_EQ(folder.Files(), std::set<std::wstring>{L"2018012901140509.txt"});
}

}  // namespace
}  // namespace tandor
