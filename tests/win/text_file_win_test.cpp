/*
 * Runs the conversion of fixed-width text to CSV against real files and checks what depends on
 * Windows: share modes that shut out other handles, the ANSI code page, and several names for one
 * file. Tests write an input into a temporary folder, pass it to the conversion or to the file
 * classes beneath it, and compare the bytes then found on disk. A file that cannot be opened reads
 * as a marker text, so absence is checked by the same comparison as contents. Locks last as long
 * as the owning handle objects, which is why some tests open inner blocks.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "ansi.h"
#include "ansi_utf8_stream.h"
#include "csv_conversion.h"
#include "csv_step.h"
#include "exclusive_file.h"
#include "file_system.h"
#include "text_file.h"
#include "handle_traits_win.h"
#include "recording_messages.h"

namespace tandor {
namespace {

// Callers test the result as a bool. A failed CreateFileA returns INVALID_HANDLE_VALUE and not
// null, so the handle type has to count that value as empty.
UniqueKernelHandle OwnFile(HANDLE h) {
  return UniqueKernelHandle(h);
}

// A fresh folder under the temp folder, named with backslashes as the tool
// names its backup folder.
class TempFolder {
 public:
  TempFolder() {
    char temp[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its result with a backslash, so the folder name follows directly. The
    // closing backslash lets tests append a bare file name in the same way.
    path_ = std::string(temp, n) + "tandor-a-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(GetTickCount64()) + "\\";
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    // With an error code remove_all reports a failure without throwing, as a destructor must not
    // throw. The code is dropped: a folder left behind fails no test.
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(path_), ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Returns void because the ASSERT macros need it. A failed one leaves just this helper: the
// calling test is marked as failed but runs on. CREATE_ALWAYS empties an existing file, so loops
// can reuse one name, and the handle is closed on return, before the conversion asks for the file.
void WriteBytes(const std::string& path, std::string_view bytes) {
  const UniqueKernelHandle h = OwnFile(
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(h);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
}

// Gives the marker text for any failure to open, so a file still held by a writer reads as missing
// too. The string is cut to the count really read.
std::string ReadBytes(const std::string& path) {
  const UniqueKernelHandle h =
      OwnFile(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return "<missing>";
  std::string bytes(GetFileSize(h.get(), nullptr), '\0');
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  bytes.resize(got);
  return bytes;
}

// Grants others reading, writing and deleting. It serves in two roles: as the other program that
// keeps a file open, and as a probe that fails while someone holds the file exclusively.
UniqueKernelHandle OpenShared(const std::string& path) {
  return OwnFile(CreateFileA(path.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             0, nullptr));
}

// The widths 8, 5 and 4 make a record of 17 characters. The second record has 14, so its last
// field ends early and still yields X. The first line is a heading that does not reach the CSV.
constexpr std::string_view kExampleInput = "INVENTUR\r\n4711AB  3    L1  \r\n1234567810   X\r\n";
const std::vector<LayoutRow> kExampleRows = {{L"Artikel", L"8"}, {L"Menge", L"5"}, {L"Lager", L"4"}};

TEST(ConvertToCsvWin, WritesTheExampleBesideTheInputInItsBackslashFolder) {
  TempFolder dir;
  const std::string input = dir.path() + "2018012901140509.txt";
  WriteBytes(input, kExampleInput);
  test::RecordingMessages sink;
  // With 0 the output name is built from prefix, input name without extension, and suffix. The
  // tests that pass 1 get the fourth text as the name.
  ASSERT_TRUE(ConvertToCsv(input, {kExampleRows, {L";", true, true}, {0, L"INV_", L".csv", L""}}, sink));
  EXPECT_EQ(ReadBytes(dir.path() + "INV_2018012901140509.csv"),
            "\"Artikel\";\"Menge\";\"Lager\"\r\n\"4711AB\";\"3\";\"L1\"\r\n\"12345678\";\"10\";\"X\"\r\n");
  EXPECT_EQ(ReadBytes(input), kExampleInput);
  EXPECT_TRUE(sink.shown.empty());
}

// Under Wine, as on a Western Windows, the ANSI code page is 1252: its bytes
// 0x80 to 0x9F are letters and signs, not Latin-1's control codes, and the
// five it leaves undefined decode as MultiByteToWideChar decodes them.
TEST(ConvertToCsvWin, Utf8WithAByteOrderMarkDecodesCodePage1252) {
  // Fatal, because the expected bytes below hold for this code page alone.
  ASSERT_EQ(GetACP(), 1252u);
  EXPECT_TRUE(AnsiIsSingleByte());
  EXPECT_EQ(AnsiUtf8Stream().way(), AnsiUtf8Stream::Way::kTable);
  struct Case {
    const char* what;
    std::string record;  // Name 8, Ort 6
    std::string line;    // the record's line of the UTF-8 CSV
  };
  // Each record is 8 + 6 = 14 bytes, filled up with blanks. Some literals are split before an e
  // because a hex escape takes in each hex digit that follows it: unsplit, the e would become part
  // of the number.
  const Case cases[] = {
      {"umlauts and sharp s", "M\xfcller  K\xf6ln  ", "M\xc3\xbcller;K\xc3\xb6ln"},
      {"capitals and sharp s",
       "\xc4\xd6\xdc\xdf    Gr\xfc\xdf"
       "e ",
       "\xc3\x84\xc3\x96\xc3\x9c\xc3\x9f;Gr\xc3\xbc\xc3\x9f"
       "e"},
      {"euro sign, S with caron, Y with diaeresis", "\x80 5     \x8a\x9f    ",
       "\xe2\x82\xac;\xc5\xa0\xc5\xb8"},
      {"quotes and dashes of 1252", "\x84x\x93\x96    \x97\x85    ",
       "\xe2\x80\x9ex\xe2\x80\x9c\xe2\x80\x93;\xe2\x80\x94\xe2\x80\xa6"},
  };
  const std::vector<LayoutRow> rows = {{L"Name", L"8"}, {L"Gr\u00f6\u00dfe", L"6"}};
  CsvFormat format{L";", false, true};
  format.charset = Charset::kUtf8Bom;
  TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string input = dir.path() + "in.txt";
    WriteBytes(input, "Kopf\r\n" + c.record + "\r\n");
    ASSERT_EQ(WriteCsvFile(input, dir.path() + "out.csv", rows, format), CsvResult::kWritten);
    EXPECT_EQ(ReadBytes(dir.path() + "out.csv"),
              "\xEF\xBB\xBFName;Gr\xc3\xb6\xc3\x9f"
              "e\r\n" +
                  c.line + "\r\n");
    // The same as Windows' own decoding of the unchanged CSV line.
    EXPECT_EQ(ToUtf8(FromAnsi(c.record.substr(0, c.record.find(' ')))), c.line.substr(0, c.line.find(';')));
  }
  // The bytes 1252 leaves undefined, each on its own: as MultiByteToWideChar
  // gives them, through the table and line by line alike.
  for (const char undefined : {'\x81', '\x8d', '\x8f', '\x90', '\x9d'}) {
    const std::string one(1, undefined);
    const std::string expected = ToUtf8(FromAnsi(one));
    EXPECT_FALSE(expected.empty());
    for (const auto way : {AnsiUtf8Stream::Way::kTable, AnsiUtf8Stream::Way::kLines}) {
      AnsiUtf8Stream stream(way);
      // The output is what Put returns followed by what Finish returns. The single byte has no
      // line end, so a stream working by lines may hold it back until Finish.
      std::string got(stream.Put(one));
      got += stream.Finish();
      // Going through unsigned char prints 0x81 as 129; a signed char would give -127.
      EXPECT_EQ(got, expected) << static_cast<int>(static_cast<unsigned char>(undefined));
    }
  }
}

TEST(ConvertToCsvWin, AnInputHeldOpenElsewhereCannotBeLoaded) {
  TempFolder dir;
  const std::string input = dir.path() + "2018012901140509.txt";
  WriteBytes(input, kExampleInput);
  {
    // This handle shares everything, so loading is refused because the loader itself does not
    // share reading. The inner block closes the handle before the last check.
    const UniqueKernelHandle other = OpenShared(input);
    ASSERT_TRUE(other);
    EXPECT_FALSE(LoadTextFile(input).has_value());
    test::RecordingMessages sink;
    EXPECT_FALSE(ConvertToCsv(input, {kExampleRows, {}, {1, L"", L"", L"out.csv"}}, sink));
    EXPECT_EQ(ReadBytes(dir.path() + "out.csv"), "<missing>");
  }
  EXPECT_TRUE(LoadTextFile(input).has_value()) << "free again once the other handle is closed";
}

TEST(ConvertToCsvWin, ACsvFileHeldOpenElsewhereIsNotReplaced) {
  TempFolder dir;
  const std::string input = dir.path() + "2018012901140509.txt";
  const std::string csv = dir.path() + "bestand.csv";
  WriteBytes(input, kExampleInput);
  WriteBytes(csv, "old");
  // Stays open to the end of the test. ReadBytes below still succeeds, since both handles just
  // read and both share reading.
  const UniqueKernelHandle other = OpenShared(csv);
  ASSERT_TRUE(other);
  test::RecordingMessages sink;
  EXPECT_FALSE(ConvertToCsv(input, {kExampleRows, {}, {1, L"", L"", L"bestand.csv"}}, sink));
  EXPECT_EQ(ReadBytes(csv), "old");
}

TEST(ConvertToCsvWin, TheCsvFileIsExclusiveWhileWritten) {
  TempFolder dir;
  const std::string csv = dir.path() + "out.csv";
  auto out = fs::ExclusiveOutputFile::Create(csv);
  ASSERT_TRUE(out.has_value());
  EXPECT_FALSE(OpenShared(csv));
  EXPECT_TRUE(out->Write("abc"));
  // Has to come before ReadBytes, which could not open the file while it is held.
  EXPECT_TRUE(out->Close());
  EXPECT_EQ(ReadBytes(csv), "abc");
}

// The conversion reads its input piece by piece: nobody may open it between
// two reads.
TEST(ConvertToCsvWin, TheInputIsExclusiveUntilReadToTheEnd) {
  TempFolder dir;
  const std::string input = dir.path() + "2018012901140509.txt";
  WriteBytes(input, kExampleInput);
  {
    auto file = fs::ExclusiveInputFile::Open(input);
    ASSERT_TRUE(file.has_value());
    std::string read;
    // The input has 45 bytes, so pieces of four take many reads. The probe runs before each of
    // them, including the last one, which returns 0: reaching the end does not free the file,
    // closing it does.
    char piece[4];
    for (;;) {
      EXPECT_FALSE(OpenShared(input)) << "after " << read.size() << " bytes";
      const auto got = file->Read(piece, sizeof piece);
      ASSERT_TRUE(got.has_value());
      if (*got == 0) break;
      read.append(piece, *got);
    }
    EXPECT_EQ(read, kExampleInput);
  }
  EXPECT_TRUE(OpenShared(input));
  // A default format writes neither header nor quotes. The record 1234567810 is cut after eight
  // characters into 12345678 and 10.
  EXPECT_EQ(WriteCsvFile(input, dir.path() + "out.csv", kExampleRows, {}, 3), CsvResult::kWritten);
  EXPECT_EQ(ReadBytes(dir.path() + "out.csv"), "4711AB;3;L1\r\n12345678;10;X\r\n");
}

TEST(ConvertToCsvWin, NeverReplacesItsInputWhateverTheCase) {
  TempFolder dir;
  const std::string input = dir.path() + "2018012901140509.txt";
  WriteBytes(input, kExampleInput);
  test::RecordingMessages sink;
  // An empty prefix and the suffix .TXT give the input's own name in other letters, which Windows
  // resolves to the same file.
  EXPECT_FALSE(ConvertToCsv(input, {kExampleRows, {}, {0, L"", L".TXT", L""}}, sink));
  EXPECT_EQ(ReadBytes(input), kExampleInput);
}

// Where no small disk can be mounted: the same fault through the seam of the
// file functions. Nothing of the CSV file stays; the input is untouched.
TEST(ConvertToCsvWin, ACsvFileThatDoesNotFitIsRemoved) {
  TempFolder dir;
  const std::string input = dir.path() + "2018012901140509.txt";
  std::string data = "KOPF\r\n";
  // Each record becomes the 13 bytes of 4711AB;3;L1 and a line end, 65000 bytes in all. Even the
  // largest limit below, 60000, is too small, but it is reached after most of the file is written.
  for (int i = 0; i < 5000; ++i) data += "4711AB  3    L1  \r\n";
  WriteBytes(input, data);
  for (const std::uint64_t space : {0ull, 1ull, 4096ull, 60000ull}) {
    SCOPED_TRACE(space);
    fs::SetDiskSpaceForTesting(space);
    test::RecordingMessages sink;
    const bool converted = ConvertToCsv(input, {kExampleRows, {}, {1, L"", L"", L"out.csv"}}, sink);
    // The limit is not bound to a scope. It is lifted before the checks so that nothing later runs
    // under it.
    fs::SetDiskSpaceForTesting(std::nullopt);
    EXPECT_FALSE(converted);
    EXPECT_TRUE(sink.shown.empty()) << "the transfer tells the user";
    EXPECT_EQ(ReadBytes(dir.path() + "out.csv"), "<missing>");
    EXPECT_EQ(ReadBytes(input), data);
  }
  test::RecordingMessages sink;
  EXPECT_TRUE(ConvertToCsv(input, {kExampleRows, {}, {1, L"", L"", L"out.csv"}}, sink))
      << "the limit is lifted";
}

// Asked of the file while the conversion holds it for exclusive use: other
// spellings, the short 8.3 name and a case-different name are the input itself.
TEST(ConvertToCsvWin, TheInputIsKnownByIdentityUnderEveryName) {
  TempFolder dir;
  const std::string input = dir.path() + "a long input name.txt";
  WriteBytes(input, kExampleInput);
  char short_name[MAX_PATH] = {};
  // The file must exist already for its short name to be found. The result is 0 on failure and the
  // needed size if the buffer is too small, hence both bounds.
  const DWORD n = GetShortPathNameA(input.c_str(), short_name, MAX_PATH);
  ASSERT_TRUE(n > 0 && n < MAX_PATH);
  std::string upper = input;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string names[] = {input, upper, short_name, dir.path() + ".\\a long input name.txt",
                               dir.path() + "x\\..\\a long input name.txt"};
  CreateDirectoryA((dir.path() + "x").c_str(), nullptr);
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    {
      // Held in a block of its own: SameFile must answer while the file is locked, but
      // WriteCsvFile below opens the input itself and needs it free.
      const auto held = fs::ExclusiveInputFile::Open(input);
      ASSERT_TRUE(held);
      EXPECT_TRUE(fs::SameFile(input, name));
    }
    EXPECT_EQ(WriteCsvFile(input, name, kExampleRows, {}), CsvResult::kSameFile);
    EXPECT_EQ(ReadBytes(input), kExampleInput);
  }
  // Same bytes, different file: the comparison goes by identity and not by contents. A name
  // without a file behind it is simply not the same.
  WriteBytes(dir.path() + "other.txt", kExampleInput);
  EXPECT_FALSE(fs::SameFile(input, dir.path() + "other.txt"));
  EXPECT_FALSE(fs::SameFile(input, dir.path() + "missing.txt"));
  EXPECT_EQ(WriteCsvFile(input, dir.path() + "other.txt", kExampleRows, {}), CsvResult::kWritten);
}

}  // namespace
}  // namespace tandor
