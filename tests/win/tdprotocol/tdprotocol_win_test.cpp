/*
 * Drives the terminal library through its binding against a simulator DLL and checks both the
 * answers and the traces left on disk. The fixture gives each test its own folder with a copy of
 * the DLL, a tree of terminal folders beside it and a folder standing for the PC. Tests steer the
 * simulator by writing files into that tree, call the library, and then read back results, files
 * and the call log, where misuse shows as lines of its own. Later groups run the real transfer
 * code on top of the binding, start a child process that the simulator ends at a named call, and
 * receive posted messages through a hidden window. Since settings, log and files persist within a
 * test, looping tests restore what they need at the start of each pass.
 */
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ansi.h"
#include "fake_settings.h"
#include "tdprotocol_library_win.h"
#include "transfer.h"

namespace tandor {
namespace {

using ::testing::ContainerEq;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// At one look per 200 ms this allows about 50 looks before a wait is given up.
constexpr auto kPatience = std::chrono::seconds(10);  // the simulator looks every 200 ms

// The result keeps its trailing backslash, so callers append "sim\\..." directly.
std::string ExeFolder() {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string p(path, n);
  return p.substr(0, p.find_last_of('\\') + 1);
}

// A file that is missing or cannot be opened reads as an empty string, which the crash test relies
// on for a download that left nothing. Binary mode keeps "\r\n" as two bytes.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces any earlier content. The stream is a temporary, so the file is flushed and closed when
// the statement ends and the library sees all bytes. The folder must exist; a failure goes
// unreported.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Creates the missing levels from the top down. The search starts at index 3 to step over a drive
// prefix: for "C:\a\b" it finds the backslash at 4 and creates "C:\a", then the call after the
// loop creates "C:\a\b". Levels that exist already make the call fail, which is ignored, so
// repeating it is harmless.
void MakeFolders(const std::string& path) {
  for (std::size_t p = path.find('\\', 3); p != std::string::npos; p = path.find('\\', p + 1)) {
    CreateDirectoryA(path.substr(0, p).c_str(), nullptr);
  }
  CreateDirectoryA(path.c_str(), nullptr);
}

// Empties the folder depth first, because Windows removes only empty directories. A folder that
// does not exist is no error, so this can run before the first use as well as after the last.
void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA data;
  const HANDLE h = FindFirstFileA((path + "\\*").c_str(), &data);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = data.cFileName;
      // Following these two entries would recurse into the same folder without end or climb into
      // its parent.
      if (name == "." || name == "..") continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path + "\\" + name);
      } else {
        DeleteFileA((path + "\\" + name).c_str());
      }
    } while (FindNextFileA(h, &data));
    // Closed before the folder is removed, since an open search can hold on to the directory.
    FindClose(h);
  }
  RemoveDirectoryA(path.c_str());
}

// The names of the files in folder.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  const HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(data.cFileName);
  } while (FindNextFileA(h, &data));
  FindClose(h);
  return names;
}

// Splits at "\n" only, so a "\r" would stay at the end of its line and spoil an exact comparison.
// A final newline adds no empty line, which makes back() the last line really written.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A folder with its own copy of the simulator and a terminal tree beside it:
// <dir>\TDProtocol.dll, <dir>\terminals\...
class SimulatorTest : public ::testing::Test {
 protected:
  // The process id and the test name keep parallel runs and neighbouring tests apart. A failed
  // ASSERT here makes gtest skip the test body, so tests may use library_ without checking it.
  void SetUp() override {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    dir_ = std::string(temp) + "tandor_td_" + std::to_string(GetCurrentProcessId()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an earlier run with the same id and test name may have left.
    RemoveTree(dir_);
    MakeFolders(root_ = dir_ + "\\terminals");
    MakeFolders(local_ = dir_ + "\\pc");
    ASSERT_TRUE(
        CopyFileA((ExeFolder() + "sim\\TDProtocol.dll").c_str(), (dir_ + "\\TDProtocol.dll").c_str(), FALSE));
    // The variable overrides the tree beside the DLL. It belongs to the whole process and is
    // inherited by the crash child, so it is cleared before anything is called.
    SetEnvironmentVariableA("TANDOR_SIM_ROOT", nullptr);
    std::wstring error;
    library_ = TDProtocolLibrary::Load(FromAnsi(dir_ + "\\TDProtocol.dll"), &error);
    ASSERT_TRUE(library_) << ToAnsi(error);
  }
  void TearDown() override {
    // The library goes first: Windows does not delete the file of a DLL that is still loaded.
    library_.reset();
    RemoveTree(dir_);
  }

  // Creates the folder if needed and returns its full path without a trailing backslash. Existing
  // content stays, so a test may call it again just to get the path.
  std::string Terminal(const std::string& relative) {
    const std::string path = root_ + "\\" + relative;
    MakeFolders(path);
    return path;
  }
  // Reads the file anew on each call, so the result is a snapshot. Without a log it is empty.
  std::vector<std::string> Log() const { return Lines(ReadFile(root_ + "\\calls.log")); }
  // rfind with position 0 can match only at the start of the line, so the word inside an argument
  // does not count.
  std::vector<std::string> Violations() const {
    std::vector<std::string> v;
    for (const auto& line : Log()) {
      if (line.rfind("VIOLATION", 0) == 0) v.push_back(line);
    }
    return v;
  }
  // The fixed arguments are the ones the simulator accepts for USB; other values are logged as
  // violations. A result of 0 means that no terminal was opened.
  Handle32 OpenUsb(std::int32_t index) {
    return library_->TD_Open(kOpenUsb, index, 0, 0, 0, 0, 0, 1, nullptr);
  }

  struct Listing {
    std::int32_t result;
    // What the call left in its count argument. It can differ from names.size(): with the setting
    // dirlist_count=40 it is 40 while two names are found.
    std::int32_t count;
    std::vector<std::string> names;  // NAME.EXT of the entries in the buffer, up to an empty one
  };
  // Passes the only form of the call that is accepted: count 1, the full buffer size and a zeroed
  // buffer. Names are collected only when the result is 0.
  Listing List(Handle32 h, const char* directory) {
    std::int32_t count = 1, size = kDirListBytes;
    char buffer[kDirListBytes] = {};
    // Braced initialisers are evaluated from left to right, so count is read after the call has
    // changed it. With parentheses or separate arguments that order would not be guaranteed.
    Listing l{library_->TD_DirList(h, directory, &count, buffer, &size), count, {}};
    // The reported count may exceed what the buffer holds, so the loop is capped at the entries
    // that fit.
    for (int i = 0; l.result == 0 && i < std::min(count, kDirListMaxEntries); ++i) {
      const char* e = buffer + i * sizeof(DirEntry);
      // The buffer was zeroed, so an entry with neither name nor extension is one the library did
      // not fill.
      if (e[0] == 0 && e[8] == 0) break;
      // Name and extension are fixed fields of 8 and 3 characters that need not end in a zero,
      // hence strnlen. A file INVENTORY.DATA comes out as "INVENTOR.DAT", and README, having no
      // extension, as "README.".
      l.names.push_back(std::string(e, strnlen(e, 8)) + "." + std::string(e + 8, strnlen(e + 8, 3)));
    }
    return l;
  }

  std::string dir_, root_, local_;
  std::unique_ptr<TDProtocolLibrary> library_;
};

// Three stages at which loading can fail: the path, the file itself and its table of operations.
// Each must return no library and leave its own text in error.
TEST(TDProtocolLoad, RefusesRelativePathsNonLibrariesAndMissingOperations) {
  std::wstring error;
  EXPECT_FALSE(TDProtocolLibrary::Load(L"TDProtocol.dll", &error));
  EXPECT_THAT(error, HasSubstr(L"kein vollständiger Pfad"));

  const std::string exe = ExeFolder();
  const std::string fake = exe + "sim\\not_a_library.dll";
  // The file has to exist, so that the refusal comes from its content and not from a missing path.
  WriteFile(fake, "MZ but nothing more");
  EXPECT_FALSE(TDProtocolLibrary::Load(FromAnsi(fake), &error));
  EXPECT_THAT(error, HasSubstr(L"kann nicht geladen werden"));
  DeleteFileA(fake.c_str());

  EXPECT_FALSE(TDProtocolLibrary::Load(FromAnsi(exe + "sim\\tdprotocol_partial.dll"), &error));
  EXPECT_THAT(error, HasSubstr(L"Ordinalzahl 105 fehlt"));
}

TEST(TDProtocolLoad, FullPathInCurrentDirectoryNamesTheFileThere) {
  wchar_t before[MAX_PATH];
  // The current directory is shared by the whole process; it is put back at the end for the tests
  // that follow.
  GetCurrentDirectoryW(MAX_PATH, before);
  const std::wstring folder = FromAnsi(ExeFolder() + "sim");
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  EXPECT_EQ(FullPathInCurrentDirectory(L"TDProtocol.dll"), folder + L"\\TDProtocol.dll");
  SetCurrentDirectoryW(before);
}

TEST_F(SimulatorTest, UsbRoundTripThroughTheOrdinals) {
  const std::string t0 = Terminal("usb\\0\\Daten");
  Terminal("usb\\2");
  WriteFile(t0 + "\\INVENT.TXT", "Kopf\r\n0001\r\n");
  WriteFile(t0 + "\\INVENTORY.DATA", "long name");
  WriteFile(t0 + "\\README", "no extension");

  EXPECT_EQ(library_->TD_Prepare(1), 0);
  // The answer is the highest index, not the number of terminals: folders 0 and 2 give 2, while
  // the next test gets 0 for a lone folder 0 and -1 for none.
  EXPECT_EQ(library_->TD_USBEnumerate(), 2);
  std::int32_t length = library_->TD_USBNameLength();
  // One byte longer than announced and filled with a non-zero value, so the zero checked in the
  // last place can only have been written by the call.
  std::vector<char> name(length + 1, '\x7f');
  EXPECT_EQ(library_->TD_USBName(0, name.data(), &length), 0);
  EXPECT_EQ(name.back(), '\0');

  // Index 1 is the gap between the two folders: an index below the highest one may still have no
  // terminal.
  EXPECT_EQ(OpenUsb(1), 0u);
  const Handle32 h = OpenUsb(0);
  ASSERT_NE(h, 0u);

  const Listing listing = List(h, "\\daten\\");
  EXPECT_EQ(listing.result, 0);
  EXPECT_THAT(listing.names, ElementsAre("INVENT.TXT", "INVENTOR.DAT", "README."));

  const std::string local = local_ + "\\2018012901140509.txt";
  // The lower-case name must find INVENT.TXT, as names on the terminal ignore case.
  EXPECT_EQ(library_->TD_FileDownload(h, "\\Daten\\invent.txt", local.c_str(), 0), 0);
  EXPECT_EQ(ReadFile(local), "Kopf\r\n0001\r\n");
  EXPECT_NE(library_->TD_FileDownload(h, "\\Daten\\MISSING.TXT", local.c_str(), 0), 0);

  EXPECT_EQ(library_->TD_FileDelete(h, "\\Daten\\INVENT.TXT"), 0);
  EXPECT_FALSE(Exists(t0 + "\\INVENT.TXT"));

  WriteFile(local_ + "\\artikel.csv", "4711;Schraube\r\n");
  EXPECT_EQ(library_->TD_FileUpload(h, (local_ + "\\artikel.csv").c_str(), "\\Daten\\ARTIKEL.TXT", 1, 0), 0);
  EXPECT_EQ(ReadFile(t0 + "\\ARTIKEL.TXT"), "4711;Schraube\r\n");
  // The upload does not create a missing folder on the terminal.
  EXPECT_NE(library_->TD_FileUpload(h, (local_ + "\\artikel.csv").c_str(), "\\Fehlt\\ARTIKEL.TXT", 1, 0), 0);
  EXPECT_NE(library_->TD_FileDownload(h, "\\..\\..\\TDProtocol.dll", local.c_str(), 0), 0);

  EXPECT_EQ(library_->TD_Close(h), 0);
  // A closed handle is refused by later calls.
  EXPECT_NE(List(h, "\\Daten\\").result, 0);

  // Several calls above failed on purpose, yet none counts as a violation. That word is kept for
  // arguments a caller must not pass, not for missing files or terminals.
  EXPECT_THAT(Violations(), IsEmpty());
  const auto log = Log();
  EXPECT_THAT(log, ::testing::Contains("TD_Open(2, 0, 0, 0, 0, 0, 0, 1, null) = " + std::to_string(h)));
  // The log shows the count and size as passed in, and after the result the count that came back.
  EXPECT_THAT(
      log, ::testing::Contains("TD_DirList(" + std::to_string(h) + ", \"\\daten\\\", 1, 1024) = 0 count=3"));
  EXPECT_THAT(log, ::testing::Contains("TD_FileDownload(" + std::to_string(h) +
                                       ", \"\\Daten\\invent.txt\", \"" + local + "\", 0) = 0"));
}

TEST_F(SimulatorTest, TerminalsOfEveryKindAndTheRootFromTheEnvironment) {
  const std::string other = dir_ + "\\elsewhere";
  MakeFolders(other + "\\com\\5");
  MakeFolders(other + "\\usb\\0");
  Terminal("com\\7");
  EXPECT_NE(library_->TD_Open(kOpenBluetooth, 7, 0, 0, 0, 0, 0, 1, nullptr), 0u);
  // Terminal 5 exists only in the other tree, which is not in use yet.
  EXPECT_EQ(library_->TD_Open(kOpenBluetooth, 5, 0, 0, 0, 0, 0, 1, nullptr), 0u);
  EXPECT_EQ(library_->TD_USBEnumerate(), -1);

  // Set after the library was loaded, and the next call already follows it: the root is looked up
  // while calls are made, not fixed at load time.
  SetEnvironmentVariableA("TANDOR_SIM_ROOT", other.c_str());
  EXPECT_NE(library_->TD_Open(kOpenBluetooth, 5, 0, 0, 0, 0, 0, 1, nullptr), 0u);
  EXPECT_EQ(library_->TD_USBEnumerate(), 0);
  // The same holds for sim.ini, which takes effect without a reload. Its value wins over the tree,
  // where the highest index is still 0.
  WriteFile(other + "\\sim.ini", "; forced\r\nusb_enumerate = 3\r\n");
  EXPECT_EQ(library_->TD_USBEnumerate(), 3);
  // The log moves with the root, so Log(), which reads below root_, would not show these calls.
  EXPECT_THAT(Lines(ReadFile(other + "\\calls.log")), ::testing::Contains("TD_USBEnumerate() = 3"));
  SetEnvironmentVariableA("TANDOR_SIM_ROOT", nullptr);
}

struct ViolationCase {
  const char* what;
  // The handle is passed to every case, though those that open, prepare or register do not use it.
  std::function<std::int64_t(TerminalLibrary&, Handle32)> call;
  // 64 bits hold both an unsigned handle and a signed result code, so one comparison serves all
  // cases. A refused open answers 0, the other calls answer 2.
  std::int64_t result;  // what the library answers
};

// Each case changes one argument of an otherwise valid call, so the single new violation line can
// be traced to that argument.
TEST_F(SimulatorTest, EveryWrongConstantIsRefusedAndLogged) {
  Terminal("usb\\0\\Daten");
  WriteFile(root_ + "\\usb\\0\\Daten\\INVENT.TXT", "x");
  WriteFile(local_ + "\\up.txt", "x");
  const Handle32 h = OpenUsb(0);
  ASSERT_NE(h, 0u);
  const std::string local = local_ + "\\down.txt";
  const std::string up = local_ + "\\up.txt";
  // Serves only as a non-null pointer: USB must be opened without a target and the listener with
  // one.
  NotifyTarget target{0x1234};

  const ViolationCase cases[] = {
      {"prepare 0", [](TerminalLibrary& l, Handle32) { return l.TD_Prepare(0); }, 2},
      {"open usb flag 0",
       [](TerminalLibrary& l, Handle32) { return l.TD_Open(kOpenUsb, 0, 0, 0, 0, 0, 0, 0, nullptr); }, 0},
      {"open usb with target",
       [&](TerminalLibrary& l, Handle32) { return l.TD_Open(kOpenUsb, 0, 0, 0, 0, 0, 0, 1, &target); }, 0},
      {"open usb non-zero fifth",
       [](TerminalLibrary& l, Handle32) { return l.TD_Open(kOpenUsb, 0, 0, 0, 0, 0, 9, 1, nullptr); }, 0},
      {"open listener flag 1",
       [&](TerminalLibrary& l, Handle32) {
         // The listener needs 0 where USB needs 1 in this place.
         return l.TD_Open(kOpenWlanListener, 4711, 0, 0, 0, 0, 0, 1, &target);
       },
       0},
      {"open listener null target",
       [](TerminalLibrary& l, Handle32) {
         return l.TD_Open(kOpenWlanListener, 4711, 0, 0, 0, 0, 0, 0, nullptr);
       },
       0},
      {"open kind 4", [](TerminalLibrary& l, Handle32) { return l.TD_Open(4, 0, 0, 0, 0, 0, 0, 1, nullptr); },
       0},
      {"dirlist count 2",
       [](TerminalLibrary& l, Handle32 h) {
         std::int32_t count = 2, size = kDirListBytes;
         char buffer[kDirListBytes] = {};
         return l.TD_DirList(h, "\\Daten\\", &count, buffer, &size);
       },
       2},
      {"dirlist size 512",
       [](TerminalLibrary& l, Handle32 h) {
         std::int32_t count = 1, size = 512;
         char buffer[kDirListBytes] = {};
         return l.TD_DirList(h, "\\Daten\\", &count, buffer, &size);
       },
       2},
      {"dirlist buffer not zeroed",
       [](TerminalLibrary& l, Handle32 h) {
         std::int32_t count = 1, size = kDirListBytes;
         char buffer[kDirListBytes] = {};
         // One stray byte far into the buffer is enough; the whole of it must be zero on entry.
         buffer[1000] = 'x';
         return l.TD_DirList(h, "\\Daten\\", &count, buffer, &size);
       },
       2},
      {"download flag 1",
       [&](TerminalLibrary& l, Handle32 h) {
         return l.TD_FileDownload(h, "\\Daten\\INVENT.TXT", local.c_str(), 1);
       },
       2},
      {"upload flags 0 0",
       [&](TerminalLibrary& l, Handle32 h) { return l.TD_FileUpload(h, up.c_str(), "\\Daten\\A.TXT", 0, 0); },
       2},
      {"upload flags 1 1",
       [&](TerminalLibrary& l, Handle32 h) { return l.TD_FileUpload(h, up.c_str(), "\\Daten\\A.TXT", 1, 1); },
       2},
      {"usb name length other than announced",
       [](TerminalLibrary& l, Handle32) {
         char buffer[64] = {};
         // The length passed in must be the one TD_USBNameLength answers, even when the buffer
         // itself is larger.
         std::int32_t length = 3;
         return l.TD_USBName(0, buffer, &length);
       },
       2},
      {"register window 0", [](TerminalLibrary& l, Handle32) { return l.TD_MSGRegister(0, 0); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The log grows through the whole loop, so each case is measured as a difference of exactly
    // one line.
    const std::size_t before = Violations().size();
    EXPECT_EQ(c.call(*library_, h), c.result);
    EXPECT_EQ(Violations().size(), before + 1);
  }
  // A refused call must also leave no file behind, neither on the PC nor on the terminal.
  EXPECT_FALSE(Exists(local));
  EXPECT_FALSE(Exists(root_ + "\\usb\\0\\Daten\\A.TXT"));
}

struct FaultCase {
  const char* what;
  // The complete content of the sim.ini in the terminal's own folder; an empty string means no
  // fault.
  const char* ini;
  std::int32_t dirlist_result;
  // The count after the call. When the listing itself fails it is still the 1 that was passed in.
  std::int32_t count;
  std::vector<std::string> listed;
  std::int32_t download_result;
  // Whether a local file exists after the download, independent of the result. The partial case
  // fails with 1 but leaves a file; the no-write case reports 0 and leaves none.
  bool written;
  std::int32_t upload_result;
};

// One handle is used for listing, download and upload in turn, so each case also shows that a
// fault in one call leaves the other two working.
TEST_F(SimulatorTest, FaultSettingsOfATerminal) {
  const std::string t = Terminal("usb\\0");
  const FaultCase cases[] = {
      {"none", "", 0, 2, {"ARTIKEL.TXT", "INVENT.TXT"}, 0, true, 0},
      {"dirlist result", "TD_DirList=5", 5, 1, {}, 0, true, 0},
      {"dirlist count", "dirlist_count=40", 0, 40, {"ARTIKEL.TXT", "INVENT.TXT"}, 0, true, 0},
      {"dirlist omit", "dirlist_omit=invent.txt", 0, 1, {"ARTIKEL.TXT"}, 0, true, 0},
      {"download result", "TD_FileDownload=3", 0, 2, {"ARTIKEL.TXT", "INVENT.TXT"}, 3, false, 0},
      {"download no write", "download_no_write=1", 0, 2, {"ARTIKEL.TXT", "INVENT.TXT"}, 0, false, 0},
      {"download partial", "download_partial=2", 0, 2, {"ARTIKEL.TXT", "INVENT.TXT"}, 1, true, 0},
      {"slow download", "download_delay_ms=100", 0, 2, {"ARTIKEL.TXT", "INVENT.TXT"}, 0, true, 0},
      {"upload result", "TD_FileUpload=1", 0, 2, {"ARTIKEL.TXT", "INVENT.TXT"}, 0, true, 1},
  };
  const std::string local = local_ + "\\down.txt";
  const std::string up = local_ + "\\up.csv";
  WriteFile(up, "lookup");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Lies in the folder that is listed, yet no expected listing contains it: the simulator keeps
    // its own file out.
    WriteFile(t + "\\sim.ini", c.ini);
    WriteFile(t + "\\INVENT.TXT", "data");
    // The upload of the previous pass replaced this text, and the check below needs the old one to
    // tell a refused upload from a successful one.
    WriteFile(t + "\\ARTIKEL.TXT", "old lookup");
    // Without this, a file from the previous pass would pass for one written now.
    DeleteFileA(local.c_str());
    const Handle32 h = OpenUsb(0);

    const Listing l = List(h, "\\");
    EXPECT_EQ(l.result, c.dirlist_result);
    EXPECT_EQ(l.count, c.count);
    EXPECT_THAT(l.names, ContainerEq(c.listed));
    EXPECT_EQ(library_->TD_FileDownload(h, "\\INVENT.TXT", local.c_str(), 0), c.download_result);
    EXPECT_EQ(Exists(local), c.written);
    if (std::string(c.ini) == "download_partial=2") {
      // Two bytes of "data": the setting gives the number of bytes written before the failure.
      EXPECT_EQ(ReadFile(local), "da");
    }
    EXPECT_EQ(library_->TD_FileUpload(h, up.c_str(), "\\ARTIKEL.TXT", 1, 0), c.upload_result);
    EXPECT_EQ(ReadFile(t + "\\ARTIKEL.TXT"), c.upload_result == 0 ? "lookup" : "old lookup");
    library_->TD_Close(h);
  }
  // Failures forced by settings are not violations, as the caller passed nothing wrong.
  EXPECT_THAT(Violations(), IsEmpty());
}

// A transfer driven by the real binding against a simulated terminal.
class SimHost : public MessageSink {
 public:
  SimHost(TerminalLibrary& library, const std::string& pc) : pc_(FromAnsi(pc)), library_(library) {
    // Delete on, unchanged copy, lookup upload on.
    SettingsSnapshot& s = settings.value;
    s.Source_Datei = L"\\Daten\\INVENT.TXT";
    // Folder and file name are separate settings for the lookup, and the folders carry their
    // trailing backslash. Together they give artikel.csv in the pc folder as the source and
    // \Daten\ARTIKEL.TXT as the target.
    s.Lockup_Datei = pc_ + L"\\";
    s.CSV_Datei = L"artikel.csv";
    s.Lockup_Geraet = L"\\Daten\\";
    s.Export_Datei = L"ARTIKEL.TXT";
    s.Datei_loeschen = true;
    s.Format_aendern = false;
    s.Lockup = true;
    // Backup and output both start out as the pc folder itself.
    SetFolders(L"", L"");
  }
  // Below the pc folder, each with its leading backslash.
  void SetFolders(const std::wstring& backup, const std::wstring& output) {
    // With pc "C:\x" and backup "\backup" this gives "C:\x\backup\"; an empty argument gives
    // "C:\x\".
    settings.value.Sicherungspfad = pc_ + backup + L"\\";
    settings.value.Ausgabepfad = pc_ + output + L"\\";
  }
  // Messages are collected in order, so a test can check the text as well as how often it came.
  void ShowMessage(const std::wstring& text) override { shown.push_back(text); }
  std::vector<std::wstring> shown;

 private:
  // Members are initialised in the order of declaration, whatever the constructor's list says.
  // library_ has to stay above transfer, whose initialiser uses it.
  std::wstring pc_;
  TerminalLibrary& library_;

 public:
  // These three also go into the ports of transfer and must therefore be declared before it.
  test::FakeSettings settings;
  DeliveryJournal journal{{}, NoActivityLog(), {}};
  StateLines states{NoActivityLog(), {}};
  Transfer transfer{TransferPorts{library_, settings, *this, NoActivityLog(), journal, states,
                                  [] { return LocalTime{2018, 1, 29, 14, 5, 9}; }}};
};

void TransferFromDevice(Handle32 handle, SimHost& host) {
  host.transfer.TransferFromDevice(handle);
}

// Follows one complete transfer: the data file is fetched, kept under a time-based name, copied
// under its own name and deleted on the terminal, and the lookup file goes the other way.
TEST_F(SimulatorTest, TransferAgainstTheSimulatedTerminal) {
  const std::string t = Terminal("usb\\0\\DATEN");
  WriteFile(t + "\\INVENT.TXT", "Kopf\r\n0001\r\n");
  WriteFile(local_ + "\\artikel.csv", "4711;Schraube\r\n");
  SimHost host(*library_, local_);
  const Handle32 h = OpenUsb(0);

  TransferFromDevice(h, host);

  // The name follows from the fixed clock of SimHost. Both copies lie in the same folder because
  // SetFolders has not been called with subfolders.
  EXPECT_EQ(ReadFile(local_ + "\\2018012901140509.txt"), "Kopf\r\n0001\r\n");
  EXPECT_EQ(ReadFile(local_ + "\\INVENT.TXT"), "Kopf\r\n0001\r\n");
  EXPECT_FALSE(Exists(t + "\\INVENT.TXT"));
  EXPECT_EQ(ReadFile(t + "\\ARTIKEL.TXT"), "4711;Schraube\r\n");
  // The lookup file is removed from the PC once it has been uploaded.
  EXPECT_FALSE(Exists(local_ + "\\artikel.csv"));
  EXPECT_THAT(host.shown, IsEmpty());
  EXPECT_THAT(Violations(), IsEmpty());
}

// Runs the crash child against this case's simulator; its exit code.
DWORD RunCrashChild(const std::string& dll, const std::string& local) {
  // The quotes keep paths with spaces together as one argument each. With no separate application
  // name given, Windows takes the program from the first of them. The child needs exactly these
  // two arguments.
  std::string command = "\"" + ExeFolder() + "tdprotocol_crash_child.exe\" \"" + dll + "\" \"" + local + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return static_cast<DWORD>(-1);
  // The wait is limited so that a hanging child cannot hang the tests. If it is still running, the
  // exit code reads 259 (STILL_ACTIVE), which matches neither the 86 nor the 0 that tests expect.
  WaitForSingleObject(info.hProcess, 30000);
  // Stays in place if no exit code can be read. The child's own codes, 2 for wrong arguments and 3
  // for a library that did not load, are distinct from a finished run as well.
  DWORD code = static_cast<DWORD>(-1);
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return code;
}

// The child downloads, then deletes: each crash point leaves its own trace of
// what the call did before the end.
TEST_F(SimulatorTest, CrashPointsEndTheCallerOnceAtTheNamedCall) {
  struct Case {
    const char* setting;
    const char* crash;     // the log's last line
    const char* previous;  // the line before it: its call and result
    const char* result;
    bool downloaded;
    bool terminal_keeps_file;
  };
  // The child opens, downloads, deletes and closes. A crash after a call leaves that call's line
  // next to last; a crash in a call leaves the line of the one before, so for the download it is
  // TD_Open with the handle it returned.
  const Case cases[] = {
      {"crash_after = TD_FileDownload", "CRASH after TD_FileDownload", "TD_FileDownload(", " = 0", true,
       true},
      // The value without case, as every name.
      {"crash_after = td_filedelete", "CRASH after TD_FileDelete", "TD_FileDelete(", " = 0", true, false},
      // Inside the call: the delete's own line never comes, the file stays.
      {"crash_in = TD_FileDelete", "CRASH in TD_FileDelete", "TD_FileDownload(", " = 0", true, true},
      {"CRASH_IN = td_filedownload", "CRASH in TD_FileDownload", "TD_Open(", " = 257", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    const std::string t = Terminal("usb\\0\\Daten");
    const std::string local = local_ + "\\backup.txt";
    WriteFile(t + "\\INVENT.TXT", "Kopf\r\n0001\r\n");
    DeleteFileA(local.c_str());
    // The log is appended to across processes, so it is removed to let the count of CRASH lines
    // below concern this case alone.
    DeleteFileA((root_ + "\\calls.log").c_str());
    // The crash line stands between two others and is indented, to show that it is recognised with
    // leading blanks and taken out without touching its neighbours.
    WriteFile(root_ + "\\sim.ini", std::string("; kept\r\n ") + c.setting + "\r\nusb_enumerate=0\r\n");

    EXPECT_EQ(RunCrashChild(dir_ + "\\TDProtocol.dll", local), 86u);
    auto log = Log();
    // Must be fatal: with fewer than two lines the index size() - 2 below would wrap around.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back(), c.crash);
    EXPECT_THAT(log[log.size() - 2], ::testing::StartsWith(c.previous));
    EXPECT_THAT(log[log.size() - 2], ::testing::EndsWith(c.result)) << "the call before did its work";
    EXPECT_EQ(ReadFile(local), c.downloaded ? "Kopf\r\n0001\r\n" : "");
    EXPECT_EQ(Exists(t + "\\INVENT.TXT"), c.terminal_keeps_file);
    // The line has to be gone before the process ends, or the restarted child would crash at the
    // same call again.
    EXPECT_EQ(ReadFile(root_ + "\\sim.ini"), "; kept\r\nusb_enumerate=0\r\n") << "only its line is gone";

    // Started again, the caller runs to its end.
    EXPECT_EQ(RunCrashChild(dir_ + "\\TDProtocol.dll", local), 0u);
    log = Log();
    // The log now covers both runs, so one CRASH line in total means the second run had none.
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("CRASH"); }),
        1);
    EXPECT_THAT(log.back(), ::testing::StartsWith("TD_Close("));
    // After the crash that followed the delete, the second run finds no file at all. It still ends
    // with 0, as the child does not look at the results of its calls.
    EXPECT_FALSE(Exists(t + "\\INVENT.TXT"));
  }
}

// Where sim.ini cannot be rewritten (here: a folder takes the name of its new
// copy), a crash point would fire again on every start: it is refused, the
// call does its work and the caller runs to its end.
TEST_F(SimulatorTest, ACrashPointThatCannotBeTakenOutOfSimIniIsRefused) {
  struct Case {
    const char* setting;
    const char* refusal;
  };
  const Case cases[] = {
      {"crash_in=TD_FileDelete", "CRASH in TD_FileDelete refused: sim.ini not rewritten"},
      {"crash_after=TD_FileDelete", "CRASH after TD_FileDelete refused: sim.ini not rewritten"},
  };
  // Stands for all cases, since each pass rewrites only sim.ini itself.
  MakeFolders(root_ + "\\sim.ini.neu");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    const std::string t = Terminal("usb\\0\\Daten");
    WriteFile(t + "\\INVENT.TXT", "Kopf\r\n0001\r\n");
    DeleteFileA((root_ + "\\calls.log").c_str());
    WriteFile(root_ + "\\sim.ini", std::string(c.setting) + "\r\n");

    EXPECT_EQ(RunCrashChild(dir_ + "\\TDProtocol.dll", local_ + "\\backup.txt"), 0u);
    const auto log = Log();
    EXPECT_THAT(log, ::testing::Contains(c.refusal));
    EXPECT_THAT(log, ::testing::Contains(::testing::AllOf(::testing::StartsWith("TD_FileDelete("),
                                                          ::testing::EndsWith(" = 0"))));
    EXPECT_FALSE(Exists(t + "\\INVENT.TXT")) << "the call did its work";
    // The setting is still there afterwards, so the refusal is not a removal.
    EXPECT_EQ(ReadFile(root_ + "\\sim.ini"), std::string(c.setting) + "\r\n");
  }
}

// Each fault of the terminal or the PC, two ticks in a row: what the user is
// told, and where the data is afterwards.
TEST_F(SimulatorTest, TransferFaultMatrix) {
  struct Case {
    const char* what;
    const char* ini;
    const wchar_t* output;            // below the pc folder
    std::vector<std::wstring> shown;  // over both ticks
    bool kept_on_terminal;
    // Counts files in the backup folder only. A download that fails or writes nothing must leave
    // 0, even though part of the data had arrived.
    int backups;  // after both ticks
    bool copied;
  };
  // The file leaves the terminal only once a backup exists: both failed downloads keep it there
  // and show no message. When only the copy to the output folder fails, the backup is enough, so
  // the file is deleted and the user told once. Where the delete fails, two ticks still give one
  // message and one backup.
  const Case cases[] = {
      {"no fault", "", L"\\out", {}, false, 1, true},
      {"delete fails",
       "TD_FileDelete=1",
       L"\\out",
       {L"Datei konnte auf dem Gerät nicht gelöscht werden!"},
       true,
       1,
       true},
      {"download writes part, then fails", "download_partial=5", L"\\out", {}, true, 0, false},
      {"download succeeds without writing", "download_no_write=1", L"\\out", {}, true, 0, false},
      {"slow download", "download_delay_ms=300", L"\\out", {}, false, 1, true},
      {"copy fails", "", L"\\missing", {L"Fehler beim Kopieren der Daten-Datei!"}, false, 1, false},
  };
  const std::string data = "Kopf\r\n0001\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pc = local_ + "\\matrix";
    // Starts each case with empty folders, as the backups are counted. The folder "missing" is
    // deliberately not created, and there is no artikel.csv although the lookup is on, which must
    // not produce a message.
    RemoveTree(pc);
    MakeFolders(pc + "\\backup");
    MakeFolders(pc + "\\out");
    const std::string t = Terminal("usb\\0\\DATEN");
    WriteFile(t + "\\INVENT.TXT", data);
    // Lies beside DATEN, in the terminal's top folder, where the simulator looks for it.
    WriteFile(Terminal("usb\\0") + "\\sim.ini", c.ini);
    // A new host per case, so that its journal and states carry nothing over from the previous
    // one.
    SimHost host(*library_, pc);
    host.SetFolders(L"\\backup", c.output);
    const Handle32 h = OpenUsb(0);

    TransferFromDevice(h, host);
    // Same host and handle: this second tick shows whether a message is repeated or a file is
    // fetched twice.
    TransferFromDevice(h, host);
    library_->TD_Close(h);

    EXPECT_EQ(host.shown, c.shown);
    EXPECT_EQ(Exists(t + "\\INVENT.TXT"), c.kept_on_terminal);
    const auto backups = FilesIn(pc + "\\backup");
    EXPECT_EQ(static_cast<int>(backups.size()), c.backups);
    // A backup that exists must also be complete, byte for byte.
    for (const auto& b : backups) EXPECT_EQ(ReadFile(pc + "\\backup\\" + b), data) << b;
    EXPECT_EQ(Exists(pc + "\\out\\INVENT.TXT"), c.copied);
  }
  EXPECT_THAT(Violations(), IsEmpty());
}

// A message-only window that records what the library posts to it.
class Receiver {
 public:
  struct Posted {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
  };

  Receiver() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Receiver::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TandorSimReceiver";
    // A second Receiver in the same process finds the class already registered. That call fails,
    // its result is ignored, and the window is created from the existing class.
    RegisterClassW(&wc);
    hwnd_ =
        CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
    // Until this line the window has no link to its object. Messages sent during creation reach
    // Proc with a null pointer, which it checks for.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Receiver() { DestroyWindow(hwnd_); }
  // The window holds the address of this object, so a copy would not receive anything and would
  // destroy the same window a second time.
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Window handles carry only 32 significant bits, even in a 64-bit process, so nothing is lost.
  std::uint32_t Handle() const { return HandleToULong(hwnd_); }

  // Pumps until message arrives or patience runs out.
  std::optional<Posted> Await(UINT message) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      // Looks at the recorded messages before pumping, so one that came in during an earlier wait
      // for another message is still found.
      for (auto it = posted_.begin(); it != posted_.end(); ++it) {
        if (it->message == message) {
          // Copied before the erase, which invalidates the iterator.
          const Posted p = *it;
          posted_.erase(it);
          return p;
        }
      }
      // Returns on new input or after 50 ms at the latest, so that the deadline is checked even
      // when nothing arrives. Posted messages are delivered only through this pumping, on the
      // thread that created the window.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    return std::nullopt;
  }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // Takes every message from WM_APP upwards, whatever its number; the system's own window
    // messages go to the default procedure.
    if (message >= WM_APP) {
      auto* self = reinterpret_cast<Receiver*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      if (self) self->posted_.push_back({message, wparam, lparam});
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  HWND hwnd_ = nullptr;
  std::vector<Posted> posted_;
};

TEST_F(SimulatorTest, RegisteredListenerAnnouncesWlanTerminalsAndTexts) {
  Receiver window;
  const std::string t = Terminal("wlan\\lager1");
  WriteFile(t + "\\INVENT.TXT", "wlan data");
  MakeFolders(root_ + "\\messages");

  EXPECT_NE(library_->TD_MSGRegister(0, window.Handle()), 0);  // no listener yet
  NotifyTarget target{window.Handle()};
  const Handle32 listener = library_->TD_Open(kOpenWlanListener, 4711, 0, 0, 0, 0, 0, 0, &target);
  ASSERT_NE(listener, 0u);
  ASSERT_EQ(library_->TD_MSGRegister(listener, window.Handle()), 0);

  // The file's presence is the signal; it needs no content. The simulator removes it when it
  // announces the terminal.
  WriteFile(t + "\\announce", "");
  const auto connect = window.Await(WM_TERMINAL_CONNECT);
  ASSERT_TRUE(connect);
  // The message carries an open handle, which is used like one from TD_Open.
  const auto h = static_cast<Handle32>(connect->lparam);
  EXPECT_NE(h, 0u);
  EXPECT_FALSE(Exists(t + "\\announce"));
  EXPECT_THAT(List(h, "\\").names, ElementsAre("INVENT.TXT"));

  WriteFile(root_ + "\\messages\\scan.tmp", "4006381333931");
  // Written under another name and then renamed, so that the watcher cannot pick up a file that is
  // only half written.
  MoveFileA((root_ + "\\messages\\scan.tmp").c_str(), (root_ + "\\messages\\scan").c_str());
  const auto text = window.Await(WM_TERMINAL_TEXT);
  ASSERT_TRUE(text);
  std::uint32_t a = 0, b = 0, c = 0;
  char aux[kMsgReceiveAuxBytes];
  char buffer[kMsgReceiveTextBytes];
  // wparam holds the id under which the text waits to be fetched.
  const auto id = static_cast<std::uint32_t>(text->wparam);
  EXPECT_EQ(library_->TD_MSGReceive(id, &a, &b, &c, aux, buffer), 0);
  EXPECT_STREQ(buffer, "4006381333931");
  EXPECT_NE(library_->TD_MSGReceive(id, &a, &b, &c, aux, buffer), 0);  // taken once
  EXPECT_NE(library_->TD_MSGReceive(9999, &a, &b, &c, aux, buffer), 0);
  EXPECT_FALSE(Exists(root_ + "\\messages\\scan"));

  EXPECT_EQ(library_->TD_Close(listener), 0);  // ends the simulator's watcher
  EXPECT_THAT(Violations(), IsEmpty());
}

TEST_F(SimulatorTest, TextsAreCutOrLeftUnterminatedWithinOneHundredBytes) {
  Receiver window;
  MakeFolders(root_ + "\\messages");
  // Lifts the rule seen in the previous test, so that registering with handle 0 succeeds before
  // there is a listener.
  WriteFile(root_ + "\\sim.ini", "msgregister_without_listener=1\n");
  ASSERT_EQ(library_->TD_MSGRegister(0, window.Handle()), 0);
  NotifyTarget target{window.Handle()};
  const Handle32 listener = library_->TD_Open(kOpenWlanListener, 4711, 0, 0, 0, 0, 0, 0, &target);
  ASSERT_EQ(library_->TD_MSGRegister(listener, window.Handle()), 0);
  const std::string long_text(150, 'L');

  // Both members are char arrays without padding between them, so a byte written past the end of
  // text lands in guard.
  struct Guarded {
    char text[kMsgReceiveTextBytes];
    char guard[16];
  };
  for (const bool unterminated : {false, true}) {
    SCOPED_TRACE(unterminated ? "unterminated" : "cut");
    // The file is rewritten as a whole, so the first setting has to be repeated to stay in force.
    WriteFile(root_ + "\\sim.ini", std::string("msgregister_without_listener=1\nmsg_unterminated=") +
                                       (unterminated ? "1" : "0") + "\n");
    WriteFile(root_ + "\\messages\\m.tmp", long_text);
    // MoveFileA does not replace an existing file, so the second pass depends on the simulator
    // having taken away the first one.
    MoveFileA((root_ + "\\messages\\m.tmp").c_str(), (root_ + "\\messages\\m").c_str());
    const auto posted = window.Await(WM_TERMINAL_TEXT);
    ASSERT_TRUE(posted);
    std::uint32_t a = 0, b = 0, c = 0;
    char aux[kMsgReceiveAuxBytes];
    Guarded g;
    // The pattern is not zero, so a terminator found in text must come from the call, and a
    // changed guard byte is noticed.
    std::memset(&g, 0x55, sizeof g);
    ASSERT_EQ(library_->TD_MSGReceive(static_cast<std::uint32_t>(posted->wparam), &a, &b, &c, aux, g.text),
              0);
    EXPECT_EQ(std::string(g.guard, sizeof g.guard), std::string(sizeof g.guard, 0x55));
    if (unterminated) {
      // The text fills the buffer to its last byte. Reading it as a C string would run on into the
      // guard, hence memchr with a fixed length.
      EXPECT_EQ(std::memchr(g.text, 0, sizeof g.text), nullptr);
    } else {
      // Of the 150 characters sent, 99 fit into 100 bytes together with the closing zero.
      EXPECT_EQ(std::string(g.text), long_text.substr(0, kMsgReceiveTextBytes - 1));
    }
  }
  EXPECT_EQ(library_->TD_Close(listener), 0);
}

}  // namespace
}  // namespace tandor
