// The real exe with the simulator libraries beside it: terminals are folders,
// the library calls land in calls.log and comm.log, texts travel over loopback UDP.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// after windows.h
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <variant>

#include "e2e_fixture.h"

namespace tandor::e2e {
namespace {

// Adds nothing to the fixture; it only gives these tests their own suite name. GoogleTest builds a
// new fixture object for each test, so settings made through settings_ must be in place before
// Start() launches the program.
class TransferCycleTest : public E2eFixture {};

// The terminal file is placed before Start(), so it is there when the program first polls.
// TD_Close( is the last library call of the sequence checked below, so waiting for it lets the
// transfer finish, and Quit() comes before the folders and logs are compared.
TEST_F(TransferCycleTest, AUsbTerminalsFileArrivesAsCsvInTheBackupFolder) {
  const fs::path terminal_file = Root() / "usb" / "0" / "Daten" / "INVENT.TXT";
  WriteBytes(terminal_file, kInventory);
  ASSERT_NO_FATAL_FAILURE(Start());

  ASSERT_TRUE(WaitForCall("TD_Close(")) << Calls().Text();
  Quit();

  EXPECT_FALSE(fs::exists(terminal_file)) << "deleted on the terminal";
  fs::path backup;
  fs::path csv;
  // The conditional picks which variable is assigned: .txt goes to backup, anything else to csv. A
  // second file of one kind would silently overwrite the first here, which is why the count of two
  // is asserted right after.
  for (const auto& file : FilesIn(Backup())) (file.extension() == ".txt" ? backup : csv) = file;
  ASSERT_EQ(FilesIn(Backup()).size(), 2u);
  const std::string stamp = backup.stem().string();
  ASSERT_EQ(stamp.size(), 16u) << backup;
  EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
  // Characters 4-5 and 8-9 of the stamp must agree: one that begins 2024051705 passes because both
  // pairs are 05.
  EXPECT_EQ(stamp.substr(4, 2), stamp.substr(8, 2)) << "the month stands twice: " << stamp;
  EXPECT_EQ(ReadBytes(backup), kInventory) << "the backup holds the terminal's bytes";
  EXPECT_EQ(csv.filename().string(), "INV_" + stamp + ".csv");
  EXPECT_EQ(ReadBytes(csv), kInventoryCsv);

  const CallLog calls = Calls();
  EXPECT_FALSE(calls.Has("VIOLATION")) << calls.Text();
  // The poll follows the listener's registration on the same tick.
  size_t at = calls.Find("TD_MSGRegister(");
  // Checks order as well as presence. Each search starts one line past the previous hit, so a call
  // logged too early is not accepted. The strings are prefixes of log lines; those ending in an
  // open bracket leave the arguments free.
  for (const char* call : {"TD_Prepare(1) = 0", "TD_USBEnumerate() = 0", "TD_USBNameLength() = 10",
                           "TD_USBName(0, 10) = 0", "TD_Open(2, 0, 0, 0, 0, 0, 0, 1, null) = ", "TD_DirList(",
                           "TD_FileDownload(", "TD_FileDelete(", "TD_Close("}) {
    // Without a listener registration the search starts at the top of the log. After the first
    // pass the assertion below rules kNone out, so at + 1 is a real position; when the loop ends,
    // at is the TD_Close( line whose result is checked next.
    at = calls.Find(call, at == CallLog::kNone ? 0 : at + 1);
    ASSERT_NE(at, CallLog::kNone) << call << " in order in\n" << calls.Text();
  }
  EXPECT_EQ(calls.Result(at), "0") << calls.Line(at);

  const std::string folder = Utf8(folder_.Path().wstring());
  const std::string backup_name = Utf8(FolderSetting(Backup())) + stamp + ".txt";
  const std::string csv_name = Utf8(FolderSetting(Backup())) + "INV_" + stamp + ".csv";
  const std::vector<std::string> lines = ActivityLines();
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  ASSERT_FALSE(lines.empty());
  // TANDOR_VERSION has to be a string literal, since it is joined to its neighbours by the
  // compiler and not by operator+.
  EXPECT_EQ(lines.front(), "Tandor CSV " TANDOR_VERSION " gestartet, Arbeitsordner " + folder +
                               ", Bibliotheken " + folder + "\\TDProtocol.dll und " + folder +
                               "\\Communication.dll");
  EXPECT_EQ(lines.back(), "Tandor CSV beendet");
  // The plain literals are wrapped in std::string because all elements of a braced list in a
  // range-for must have one type. Handle values differ from run to run, so those texts stop at 0x
  // and are searched for as parts of the log.
  for (const std::string& line :
       {std::string("WLAN-Empfang auf Port 4711 geöffnet, Handle 0x"),
        // The simulator reports every USB terminal as "Tandor USB".
        std::string("Terminal USB 0 (Tandor USB), Handle 0x"),
        "Heruntergeladen nach " + backup_name + ", " + std::to_string(fs::file_size(backup)) + " Bytes",
        std::string("Auf dem Terminal gelöscht: \\Daten\\INVENT.TXT"),
        "CSV-Datei " + csv_name + " geschrieben: 2 Datensätze, " + std::to_string(fs::file_size(csv)) +
            " Bytes"})
    EXPECT_NE(all.find(line), std::string::npos) << line << " in\n" << all;
}

TEST_F(TransferCycleTest, ASecondStartSaysSoAndLeavesThePollToTheFirst) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(WaitForCall("TD_USBEnumerate(")) << Calls().Text();
  // Taken after the first poll was seen in the log, so slightly later than the poll itself. The
  // interval measured from here comes out a little short of ten seconds, hence the bound of 8000
  // ms below.
  const ULONGLONG first_poll = GetTickCount64();

  // Runs the same exe in the same working folder while the first instance is still polling. It is
  // a local Process and not exe_, so exe_ goes on meaning the first instance.
  Process second(ExePath(), folder_.Path());
  ASSERT_TRUE(second.Started()) << "CreateProcess error " << second.StartError();
  EXPECT_EQ(second.TakeMessageBox(), L"Tandor CSV läuft bereits.");
  EXPECT_EQ(second.WaitForExit(), 0u);

  // The first polls on every ten seconds; a second stream would poll within a second of its start.
  ASSERT_TRUE(WaitFor([&] { return Calls().Count("TD_USBEnumerate(") >= 2; })) << Calls().Text();
  EXPECT_GE(GetTickCount64() - first_poll, 8000u) << Calls().Text();
  // Count and time belong together: two polls in all, at least eight seconds apart. Had the second
  // process polled at its start, the count would have reached two much sooner and the time check
  // would fail.
  EXPECT_EQ(Calls().Count("TD_USBEnumerate("), 2u) << Calls().Text();
  EXPECT_TRUE(exe_->Running());
  Quit();

  size_t starts = 0;
  // rfind with position 0 matches only at the start of the line, and the comparison adds 1 or 0 to
  // the count.
  for (const auto& line : ActivityLines())
    starts += line.rfind("Tandor CSV " TANDOR_VERSION " gestartet", 0) == 0;
  EXPECT_EQ(starts, 1u) << "the second start writes nothing";
}

TEST_F(TransferCycleTest, TwoUsbTerminalsInOnePollKeepBothFiles) {
  // Served within the same second: neither backup nor CSV may replace the other's.
  const std::string second = "INVENTUR\r\n0815    7    L2  \r\n";
  WriteBytes(Root() / "usb" / "0" / "Daten" / "INVENT.TXT", kInventory);
  WriteBytes(Root() / "usb" / "1" / "Daten" / "INVENT.TXT", second);
  ASSERT_NO_FATAL_FAILURE(Start());

  // A second TD_Close( after the first means both terminals have been gone through; stopping at
  // the first could end the program before the second is served.
  ASSERT_TRUE(WaitFor([&] {
    const CallLog calls = Calls();
    const size_t first = calls.Find("TD_Close(");
    return first != CallLog::kNone && calls.Find("TD_Close(", first + 1) != CallLog::kNone;
  })) << Calls().Text();
  Quit();

  // Compared by content because the names carry a time stamp and the listing order is not relied
  // on. A multiset keeps duplicates, so a file written twice or one replaced by the other changes
  // the result: {A, A} is not {A, B}.
  std::multiset<std::string> backups;
  std::multiset<std::string> csvs;
  for (const auto& file : FilesIn(Backup()))
    (file.extension() == ".txt" ? backups : csvs).insert(ReadBytes(file));
  EXPECT_EQ(backups, (std::multiset<std::string>{kInventory, second}));
  EXPECT_EQ(csvs, (std::multiset<std::string>{kInventoryCsv, "0815;7;L2\r\n"}));
  EXPECT_TRUE(FilesIn(Root() / "usb" / "0" / "Daten").empty());
  EXPECT_TRUE(FilesIn(Root() / "usb" / "1" / "Daten").empty());
  EXPECT_TRUE(Calls().Has("TD_Open(2, 1, 0, 0, 0, 0, 0, 1, null) = ")) << "the last index is polled too";

  // The history beside the log names each terminal's delivery, each event a line.
  const std::string history = ReadBytes(ActivityLogFile().parent_path() / "Lieferungen.csv");
  // The file has to begin with the three bytes of the UTF-8 byte order mark, directly followed by
  // the column names.
  ASSERT_TRUE(history.starts_with("\xEF\xBB\xBFNr;Zeit;Ereignis;Terminal;")) << history;
  std::vector<std::string> events;
  std::istringstream text(history);
  std::string line;
  std::getline(text, line);  // the header
  while (std::getline(text, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    // Splits at every semicolon and knows no quoting. getline yields no cell for an empty one at
    // the very end of a line, so the check for nine cells is what makes the indices 7 and 8 below
    // valid.
    for (std::string cell; std::getline(cells, cell, ';');) fields.push_back(cell);
    ASSERT_GE(fields.size(), 9u) << line;
    // Joins number, event and terminal, for example "1 empfangen USB 0 (Tandor USB)". The vector
    // compared below also fixes the order: each delivery is received and written before the next
    // one begins, and both its lines carry the same number.
    events.push_back(fields[0] + " " + fields[2] + " " + fields[3]);
    EXPECT_EQ(fields[7].rfind(Utf8(FolderSetting(Backup())), 0), 0u) << "its backup: " << line;
    EXPECT_FALSE(fields[8].empty()) << "its output: " << line;
  }
  EXPECT_EQ(events,
            (std::vector<std::string>{"1 empfangen USB 0 (Tandor USB)", "1 geschrieben USB 0 (Tandor USB)",
                                      "2 empfangen USB 1 (Tandor USB)", "2 geschrieben USB 1 (Tandor USB)"}));
}

// The length "8x" is not a number, so no CSV can be made. The data is already in the backup by
// then, which is why the terminal's file may still be deleted.
TEST_F(TransferCycleTest, AnUnusableLayoutIsReportedTwiceAndTheBackupStays) {
  const fs::path terminal_file = Root() / "usb" / "0" / "Daten" / "INVENT.TXT";
  WriteBytes(terminal_file, kInventory);
  settings_.Set(L"Feldlaengen", L"Artikel=8x\r\n");
  ASSERT_NO_FATAL_FAILURE(Start());

  // The two boxes are expected in this order: first the cause, then the failed output. TD_Close(
  // is awaited after both have been answered.
  EXPECT_EQ(exe_->TakeMessageBox(), L"Falsche Feldlänge- nur numerische Werte. Oder nicht definiert.");
  EXPECT_EQ(exe_->TakeMessageBox(), L"Fehler bei der Erstellung der Daten-Datei!");
  ASSERT_TRUE(WaitForCall("TD_Close(")) << Calls().Text();
  Quit();

  EXPECT_FALSE(fs::exists(terminal_file));
  const auto files = FilesIn(Backup());
  ASSERT_EQ(files.size(), 1u) << "the backup copy, no CSV file";
  EXPECT_EQ(ReadBytes(files.front()), kInventory);
}

// A small file system mounted by tests/e2e/disk_full.sh; nullopt elsewhere.
std::optional<fs::path> FullDisk() {
  wchar_t host[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(L"TANDOR_FULL_DISK", host, MAX_PATH);
  // GetEnvironmentVariableW returns 0 for a variable that is not set, and the size it needs when
  // the buffer is too small. Both mean there is no usable path; past this line the string has at
  // least one character, so path[0] below exists.
  if (n == 0 || n >= MAX_PATH) return std::nullopt;
  std::wstring path = host;
  // A Unix path comes from a run under Wine, whose drive Z: stands for the host's root: /mnt/small
  // becomes Z:/mnt/small.
  if (path[0] == L'/') path = L"Z:" + path;
  return fs::path(path);
}

// Lines of two one-character fields: quoted, the CSV is over twice the input.
std::string SmallRecords(int count) {
  // Six bytes of header line, then four per record: 40000 records give 160006 bytes and 6000 give
  // 24006. The disk-full tests choose their counts by these sizes against the room on the disk.
  std::string text = "KOPF\r\n";
  for (int i = 0; i < count; ++i) text += "AB\r\n";
  return text;
}

TEST_F(TransferCycleTest, DiskFullBackupFolderKeepsTheFileOnTheTerminal) {
  const auto disk = FullDisk();
  if (!disk) GTEST_SKIP() << "run by tests/e2e/disk_full.sh on a size-limited file system";
  const fs::path backup = *disk / "backup-a";
  // The folder lies on the mounted disk, outside the fixture's own folder, so what an earlier run
  // left there would take up room and spoil the file counts.
  fs::remove_all(backup);
  fs::create_directories(backup);
  const fs::path terminal_file = Root() / "usb" / "0" / "Daten" / "INVENT.TXT";
  const std::string big = SmallRecords(40000);  // 160 KB, more than the disk holds
  WriteBytes(terminal_file, big);
  settings_.Set(L"Sicherungspfad", FolderSetting(backup));
  ASSERT_NO_FATAL_FAILURE(Start());

  // Two ticks: the second finds the same full disk.
  ASSERT_TRUE(WaitFor([&] {
    const CallLog calls = Calls();
    const size_t first = calls.Find("TD_Close(");
    return first != CallLog::kNone && calls.Find("TD_Close(", first + 1) != CallLog::kNone;
  })) << Calls().Text();
  Quit();

  EXPECT_EQ(ReadBytes(terminal_file), big) << "kept on the terminal";
  EXPECT_TRUE(FilesIn(backup).empty()) << "no partial backup";
  const CallLog calls = Calls();
  // The download writes into the backup folder, so the full disk shows up as its result. A result
  // other than 0 must rule out the delete, since the terminal then holds the one complete copy.
  const size_t download = calls.Find("TD_FileDownload(");
  ASSERT_NE(download, CallLog::kNone) << calls.Text();
  EXPECT_NE(calls.Result(download), "0") << calls.Line(download);
  EXPECT_FALSE(calls.Has("TD_FileDelete(")) << calls.Text();
  fs::remove_all(backup);
}

TEST_F(TransferCycleTest, DiskFullCsvFileIsNotLeftHalfWritten) {
  const auto disk = FullDisk();
  if (!disk) GTEST_SKIP() << "run by tests/e2e/disk_full.sh on a size-limited file system";
  const fs::path backup = *disk / "backup-b";
  fs::remove_all(backup);
  fs::create_directories(backup);
  const fs::path terminal_file = Root() / "usb" / "0" / "Daten" / "INVENT.TXT";
  // The size is chosen so that the failure hits the second file: the backup has to succeed and the
  // CSV has to run out of room. A smaller count would let both fit, a much larger one would
  // already fail at the backup.
  const std::string data = SmallRecords(6000);  // 24 KB fits; its 60 KB CSV does not
  WriteBytes(terminal_file, data);
  // Two fields of one character match the AB records, and quoting makes each CSV line longer than
  // the line it came from.
  settings_.Set(L"Sicherungspfad", FolderSetting(backup))
      .Set(L"Feldlaengen", L"A=1\r\nB=1\r\n")
      .Set(L"Anfuehrzeichen", DWORD{1});
  ASSERT_NO_FATAL_FAILURE(Start());

  EXPECT_EQ(exe_->TakeMessageBox(), L"Fehler bei der Erstellung der Daten-Datei!");
  ASSERT_TRUE(WaitForCall("TD_Close(")) << Calls().Text();
  Quit();

  const auto files = FilesIn(backup);
  // One file proves two things: the backup survived the failed output, and what had been written
  // of the CSV was removed again.
  ASSERT_EQ(files.size(), 1u) << "the backup, no partial CSV";
  EXPECT_EQ(files.front().extension(), ".txt");
  EXPECT_EQ(ReadBytes(files.front()), data) << "the backup byte for byte";
  EXPECT_FALSE(fs::exists(terminal_file)) << "delivered, so deleted on the terminal";
  fs::remove_all(backup);
}

TEST_F(TransferCycleTest, AnAnnouncedWlanTerminalIsServedOnItsOwnHandle) {
  const fs::path terminal = Root() / "wlan" / "lager1";
  WriteBytes(terminal / "Daten" / "INVENT.TXT", kInventory);
  WriteBytes(terminal / "announce", "");
  // Chooses WLAN, copies the file unchanged instead of converting it, and keeps it on the
  // terminal. The copy goes to the output folder, the backup still to the backup folder.
  settings_.Set(L"Interface", DWORD{2})
      .Set(L"Format_aendern", DWORD{0})
      .Set(L"Datei_loeschen", DWORD{0})
      .Set(L"Pfad", FolderSetting(Output()));
  ASSERT_NO_FATAL_FAILURE(Start());

  const fs::path copy = Output() / "INVENT.TXT";
  // Waits for the copy's content and not for TD_Close(, because the handle of an announced
  // terminal is not closed, as checked further down.
  ASSERT_TRUE(WaitFor([&] { return ReadBytes(copy) == kInventory; })) << Calls().Text();
  Quit();

  EXPECT_TRUE(fs::exists(terminal / "Daten" / "INVENT.TXT")) << "kept on the terminal";
  const auto backups = FilesIn(Backup());
  ASSERT_EQ(backups.size(), 1u) << "the backup copy, no CSV file";
  EXPECT_EQ(ReadBytes(backups.front()), kInventory);

  const CallLog calls = Calls();
  EXPECT_FALSE(calls.Has("VIOLATION")) << calls.Text();
  const size_t open = calls.Find("TD_Open(3, 4711, 0, 0, 0, 0, 0, 0, {");
  ASSERT_NE(open, CallLog::kNone) << calls.Text();
  EXPECT_NE(calls.Line(open).find(", 0x8002, 0x8003}"), std::string::npos) << calls.Line(open);
  // The result of this open is the listener's handle as text. Building the next search from it
  // proves that the registration was made on that same handle and not on some other one.
  const std::string listener = calls.Result(open);
  const size_t registered = calls.Find("TD_MSGRegister(" + listener + ", 0x", open);
  ASSERT_NE(registered, CallLog::kNone) << calls.Text();
  EXPECT_EQ(calls.Result(registered), "0");

  const size_t post = calls.Find("POST 0x8002 wlan\\lager1 handle=", registered);
  ASSERT_NE(post, CallLog::kNone) << calls.Text();
  // Takes all that follows the first equals sign, so a line ending in handle=0x5 gives 0x5. The
  // same text is then expected as first argument of the listing and the download.
  const std::string handle = calls.Line(post).substr(calls.Line(post).find('=') + 1);
  for (const char* call : {"TD_DirList(", "TD_FileDownload("}) {
    // Both searches start at the announcement, so each call must come after it; their order
    // between themselves is not checked here.
    const size_t line = calls.Find(call + handle + ", ", post);
    ASSERT_NE(line, CallLog::kNone) << call << handle << " in\n" << calls.Text();
    EXPECT_EQ(calls.Result(line), "0") << calls.Line(line);
  }
  EXPECT_FALSE(calls.Has("TD_FileDelete(")) << calls.Text();
  EXPECT_FALSE(calls.Has("TD_Close(" + handle + ")")) << "the announced handle stays open";
  EXPECT_FALSE(calls.Has("TD_Open(2,")) << "no USB poll with WLAN chosen";
}

// The terminal's side of the text channel: sends to the library's port and
// listens where the acknowledgement goes.
class TerminalSocket {
 public:
  // Winsock must be started before a socket can be created. The constructor reports no error
  // itself: if a step fails, bound_ stays false, so a test has to assert Bound() before it uses
  // the socket.
  TerminalSocket() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in own = Loopback(2001);
    // The first condition keeps bind away from an invalid socket. Port 2001 is fixed, so just one
    // such object can be bound at a time.
    bound_ = socket_ != INVALID_SOCKET && bind(socket_, reinterpret_cast<sockaddr*>(&own), sizeof(own)) == 0;
  }
  ~TerminalSocket() {
    // The socket is closed before WSACleanup, which ends Winsock's use. Each step has its own
    // condition, so a constructor that got only halfway is undone just as far as it came.
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    if (started_) WSACleanup();
  }
  // A copy would close the same socket and call WSACleanup a second time.
  TerminalSocket(const TerminalSocket&) = delete;
  TerminalSocket& operator=(const TerminalSocket&) = delete;

  bool Bound() const { return bound_; }
  void Send(const std::string& text) {
    // Port 2000 is where the program's text channel listens, while this socket itself is bound to
    // 2001.
    sockaddr_in peer = Loopback(2000);
    sendto(socket_, text.data(), static_cast<int>(text.size()), 0, reinterpret_cast<sockaddr*>(&peer),
           sizeof(peer));
  }
  // The next datagram within the time, whole.
  std::optional<std::string> Receive(DWORD timeout_ms) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(socket_, &ready);
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 µs.
    timeval wait{static_cast<long>(timeout_ms / 1000), static_cast<long>(timeout_ms % 1000) * 1000};
    // Windows ignores the first argument of select. The result is 1 when a datagram is waiting, 0
    // on timeout and negative on error; the last two both come back as nullopt.
    if (select(0, &ready, nullptr, nullptr, &wait) != 1) return std::nullopt;
    // Larger than any UDP payload, so recv cannot cut a datagram short. The string is then shrunk
    // to the bytes received; an empty datagram gives an empty string, which differs from nullopt.
    std::string bytes(65536, '\0');
    const int n = recv(socket_, bytes.data(), static_cast<int>(bytes.size()), 0);
    if (n < 0) return std::nullopt;
    bytes.resize(static_cast<size_t>(n));
    return bytes;
  }

 private:
  static sockaddr_in Loopback(u_short port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address go into the structure in network byte order, hence htons and htonl.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }
  bool started_ = false;
  bool bound_ = false;
  // Starts as invalid so that the destructor can tell whether there is a socket to close.
  SOCKET socket_ = INVALID_SOCKET;
};

TEST_F(TransferCycleTest, ATextOverTheChannelIsShownThenAcknowledged) {
  // Bound before the program starts, so that an acknowledgement finds a receiver whenever it is
  // sent.
  TerminalSocket terminal;
  ASSERT_TRUE(terminal.Bound());
  settings_.Set(L"Meldungen", DWORD{1});
  ASSERT_NO_FATAL_FAILURE(Start());
  // UDP does not keep a datagram for a receiver that is not there yet, so the text is sent only
  // after the log shows the channel being set up.
  ASSERT_TRUE(WaitFor([&] { return CommCalls().Has("Comm_SetEvent("); })) << CommCalls().Text();

  terminal.Send("4006381333931");
  const HWND box = exe_->WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Process::MessageBoxText(box), L"4006381333931");
  // This wait has to come before PressOk: it shows that the acknowledgement depends on the click
  // and not on the text's arrival.
  EXPECT_EQ(terminal.Receive(1000), std::nullopt) << "no acknowledgement while the box is open";
  ASSERT_TRUE(Process::PressOk(box));
  EXPECT_EQ(terminal.Receive(kTimeoutMs), "Barcode angekommen - richtig!!");
  Quit();

  EXPECT_FALSE(CommCalls().Has("VIOLATION")) << CommCalls().Text();
  EXPECT_FALSE(Calls().Has("TD_USBEnumerate")) << "no poll while texts are on";
}

// The listener is tried on every tick, but its box comes once per state: an
// unattended machine does not collect a box every ten seconds.
TEST_F(TransferCycleTest, AnEmptyWlanPortShowsItsBoxOnceAndThePollGoesOnEveryTick) {
  settings_.Set(L"Wlan_port", L"");
  ASSERT_NO_FATAL_FAILURE(Start());

  EXPECT_EQ(exe_->TakeMessageBox(), L"Port numerischer Wert!");
  // No terminal folder was created, so the call reports -1; in the test with one terminal it
  // reports 0. It is the highest index, not a count.
  EXPECT_TRUE(WaitForCall("TD_USBEnumerate() = -1")) << "the tick polls after the message\n"
                                                     << Calls().Text();
  ASSERT_TRUE(WaitFor([&] { return Calls().Count("TD_USBEnumerate(") >= 2; }))
      << "the next tick polls again\n"
      << Calls().Text();
  EXPECT_FALSE(exe_->WaitForMessageBox(1000)) << "no second box for the same empty port";
  Quit();
  EXPECT_FALSE(Calls().Has("TD_Open(3,")) << "no listener without a port";
  const auto lines = ActivityLines();
  // std::count compares whole lines. Exactly one is allowed although the listener has been tried
  // on at least two ticks by now.
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "WLAN-Empfang nicht geöffnet: WLAN-Port \"\" ist keine Zahl"), 1)
      << "the log says the state once";
}

TEST_F(TransferCycleTest, ATextAnnouncedByTheTerminalLibraryIsShown) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // The text is put in place only after the window is registered, as the library has nobody to
  // announce it to before that.
  ASSERT_TRUE(WaitForCall("TD_MSGRegister(")) << Calls().Text();
  // Written under a name the library skips, then renamed: it never reads half a file.
  WriteBytes(Root() / "messages" / "scan.tmp", "Lager 1 fertig");
  fs::rename(Root() / "messages" / "scan.tmp", Root() / "messages" / "scan");

  EXPECT_EQ(exe_->TakeMessageBox(), L"Lager 1 fertig");
  Quit();
  const CallLog calls = Calls();
  const size_t received = calls.Find("TD_MSGReceive(1) = 0");
  EXPECT_NE(received, CallLog::kNone) << calls.Text();
}

// Presses OK on every box of the process until none comes for quiet_ms, and
// checks at each look that no more than one is open.
struct BoxRun {
  // In the order they were clicked, one entry for each press.
  std::vector<std::wstring> texts;
  // The highest number of visible boxes found in a single look; 1 means that no box was seen
  // beside another.
  size_t most_open = 0;
};
// Ends quiet_ms after the last click or at limit_ms, whichever comes first. If no box ever appears
// it returns after quiet_ms with no texts. When the limit ends it, a box may still be open.
BoxRun TakeBoxesUntilQuiet(const Process& exe, DWORD quiet_ms, DWORD limit_ms) {
  BoxRun run;
  const ULONGLONG end = GetTickCount64() + limit_ms;
  ULONGLONG last = GetTickCount64();
  while (GetTickCount64() < end && GetTickCount64() - last < quiet_ms) {
    std::vector<HWND> open;
    // #32770 is the window class Windows uses for dialogs, message boxes included. Hidden ones are
    // not counted.
    for (HWND box : exe.Windows(L"#32770"))
      if (IsWindowVisible(box)) open.push_back(box);
    run.most_open = std::max(run.most_open, open.size());
    if (open.empty()) {
      Sleep(20);
      continue;
    }
    // The text is read before the click, because the window is gone afterwards.
    run.texts.push_back(Process::MessageBoxText(open.front()));
    Process::PressOk(open.front());
    last = GetTickCount64();
  }
  return run;
}

// The number after `prefix` in each log line that starts with it, summed.
size_t SumOfLogged(const std::string& prefix) {
  size_t sum = 0;
  // stoul reads the digits after the prefix and ignores what follows them; it throws if there are
  // none. Lines with 12 and 30 after the prefix add up to 42.
  for (const auto& line : ActivityLines())
    if (line.rfind(prefix, 0) == 0) sum += std::stoul(line.substr(prefix.size()));
  return sum;
}

size_t CountLogged(const std::string& prefix) {
  size_t n = 0;
  for (const auto& line : ActivityLines()) n += line.rfind(prefix, 0) == 0;
  return n;
}

// A terminal that floods the window with texts: no box opens inside another,
// the queue stays bounded, and every text is shown or counted as dropped.
TEST_F(TransferCycleTest, AFloodOfTextsFromTheTerminalLibraryShowsOneBoxAtATime) {
  constexpr int kTexts = 1500;
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(WaitForCall("TD_MSGRegister(")) << Calls().Text();
  // The baseline is taken once the program is up and registered, so that its own start-up does not
  // count as growth.
  const SIZE_T before = exe_->PrivateBytes();
  for (int i = 1; i <= kTexts; ++i) {
    char name[16];
    // Four digits with leading zeros make the names sort in the order of their numbers: scan0002
    // comes before scan0010.
    std::snprintf(name, sizeof name, "scan%04d", i);
    WriteBytes(Root() / "messages" / (std::string(name) + ".tmp"), "Scan " + std::to_string(i));
    fs::rename(Root() / "messages" / (std::string(name) + ".tmp"), Root() / "messages" / name);
  }
  // Nothing is clicked until every text has been received, so the first box stays open while the
  // queue fills and overflows. With one shown and 64 waiting, 1500 texts leave 1435 to be dropped.
  ASSERT_TRUE(WaitFor([&] { return Calls().Count("TD_MSGReceive(") >= kTexts; }, 60000))
      << Calls().Count("TD_MSGReceive(") << " received";
  const BoxRun run = TakeBoxesUntilQuiet(*exe_, 3000, 120000);
  EXPECT_TRUE(exe_->Running());
  EXPECT_EQ(run.most_open, 1u);
  // Read before Quit(), since the figure can only come from a running process.
  const SIZE_T after = exe_->PrivateBytes();
  Quit();

  EXPECT_EQ(CountLogged("Text vom Terminal empfangen: Scan "), static_cast<size_t>(kTexts));
  const size_t dropped = SumOfLogged("Meldungen verworfen: ");
  // The balance that must hold: a text is either shown or counted in a log line, so none
  // disappears unnoticed, however many the queue let go.
  EXPECT_EQ(run.texts.size() + dropped, static_cast<size_t>(kTexts));
  EXPECT_LE(run.texts.size(), 1u + 64u) << "one open and at most 64 waiting";
  // The last box has to carry the last text sent. That is so only if the queue drops old entries
  // to make room and not the new arrivals.
  EXPECT_EQ(run.texts.back(), L"Scan " + std::to_wstring(kTexts)) << "the newest are kept";
  // Wine answers no memory figures for another process; Windows does.
  if (before > 0) {
    EXPECT_LT(after, before + 16 * 1024 * 1024) << "memory stays bounded";
  }
}

// Texts on the channel wait for their box one at a time: a burst of datagrams
// opens no second box, and each text shown is acknowledged once it closed.
TEST_F(TransferCycleTest, AFloodOfDatagramsOnTheTextChannelShowsOneBoxAtATime) {
  TerminalSocket terminal;
  ASSERT_TRUE(terminal.Bound());
  settings_.Set(L"Meldungen", DWORD{1});
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(WaitFor([&] { return CommCalls().Has("Comm_SetEvent("); })) << CommCalls().Text();
  // Sent without a pause, far faster than boxes can be clicked, so the texts pile up behind the
  // first box.
  for (int i = 1; i <= 1000; ++i) terminal.Send("EAN " + std::to_string(i));
  // Not all: each box waits for its click; enough to see the order kept.
  const BoxRun run = TakeBoxesUntilQuiet(*exe_, 3000, 20000);
  EXPECT_TRUE(exe_->Running());
  EXPECT_EQ(run.most_open, 1u);
  // Makes sure there is something to compare, and keeps size() - 1 below from wrapping round at
  // zero.
  ASSERT_GE(run.texts.size(), 5u);
  for (size_t i = 1; i < run.texts.size(); ++i)
    EXPECT_LT(std::stoi(run.texts[i - 1].substr(4)), std::stoi(run.texts[i].substr(4))) << "in order";
  Quit();
  EXPECT_GE(CountLogged("Text quittiert"), run.texts.size() - 1) << "each closed box acknowledged";
  // Beyond those shown: the one whose box was open at the end, and the one the
  // worker may take up while the program ends.
  EXPECT_LE(CountLogged("Text empfangen: EAN "), run.texts.size() + 2) << "the worker waits for each box";
}

TEST_F(TransferCycleTest, TheLookupFileMovesFromThePcToTheTerminal) {
  const fs::path lookup_folder = folder_.Path() / "Lookup";
  WriteBytes(lookup_folder / "artikel.csv", "4711AB;Schraube\r\n");
  WriteBytes(Root() / "usb" / "0" / "Daten" / "INVENT.TXT", kInventory);
  // The source is LockupDatei plus CSV_Datei on the PC; the target is Lockup_Geraet plus
  // Export_Datei on the terminal, here \Daten\ARTIKEL.TXT. The backslash at the end of the folder
  // is part of the setting.
  settings_.Set(L"Lockup", DWORD{1})
      .Set(L"LockupDatei", FolderSetting(lookup_folder))
      .Set(L"CSV_Datei", L"artikel.csv")
      .Set(L"Lockup_Geraet", L"\\Daten\\")
      .Set(L"Export_Datei", L"ARTIKEL.TXT");
  ASSERT_NO_FATAL_FAILURE(Start());

  ASSERT_TRUE(WaitForCall("TD_Close(")) << Calls().Text();
  Quit();
  EXPECT_EQ(ReadBytes(Root() / "usb" / "0" / "Daten" / "ARTIKEL.TXT"), "4711AB;Schraube\r\n");
  EXPECT_FALSE(fs::exists(lookup_folder / "artikel.csv")) << "gone from the PC once uploaded";
  const CallLog calls = Calls();
  const size_t upload = calls.Find("TD_FileUpload(");
  ASSERT_NE(upload, CallLog::kNone) << calls.Text();
  // Checks the target path and the result 0 in one search; the source path before it is left out.
  EXPECT_NE(calls.Line(upload).find("\"\\Daten\\ARTIKEL.TXT\", 1, 0) = 0"), std::string::npos)
      << calls.Line(upload);
  EXPECT_LT(calls.Find("TD_FileDownload("), upload) << "after the data file";
}

// Another program's handle on a file, as a spreadsheet or a writer has it.
class HeldFile {
 public:
  // OPEN_EXISTING creates nothing, so the file has to be there first. share says what others may
  // do meanwhile: with FILE_SHARE_READ they can read the file but not write, replace or delete it.
  // A failed open shows in Held(), which tests assert before they rely on the lock.
  HeldFile(const fs::path& file, DWORD access, DWORD share)
      : handle_(CreateFileW(file.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldFile() { Release(); }
  // The object owns its handle; a copy would close it twice.
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    // Marks the handle as given up, so the destructor does nothing after an early Release().
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// One string with a line break after each entry, for searching the whole log and for printing it
// when a check fails.
std::string AllLines() {
  std::string all;
  for (const auto& line : ActivityLines()) all += line + "\n";
  return all;
}

// A terminal whose delete fails, the program killed while the delete box is
// open, then started again: the same bytes make no second backup and no second CSV.
TEST_F(TransferCycleTest, AfterAHardEndTheSameBytesAreNotDeliveredAgain) {
  const fs::path terminal = Root() / "usb" / "0";
  WriteBytes(terminal / "Daten" / "INVENT.TXT", kInventory);
  // Makes the simulator's delete fail on this terminal, so the file stays there and is offered
  // again after the restart.
  WriteBytes(terminal / "sim.ini", "TD_FileDelete=1\r\n");
  ASSERT_NO_FATAL_FAILURE(Start());

  const HWND box = exe_->WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Process::MessageBoxText(box), L"Datei konnte auf dem Gerät nicht gelöscht werden!");
  EXPECT_EQ(FilesIn(Backup()).size(), 2u) << "backup and CSV are written before the box";
  exe_.reset();  // TerminateProcess: no orderly end
  // The call log outlives the killed process and goes on growing in the next run. One delete is
  // therefore the starting point, and reaching two below means that the second run has tried as
  // well.
  ASSERT_EQ(Calls().Count("TD_FileDelete("), 1u) << Calls().Text();

  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(WaitFor([&] { return Calls().Count("TD_FileDelete(") >= 2; })) << Calls().Text();
  // The delete fails again in this run, yet no box may appear. What the first process knew must
  // have been on disk before the box opened, because it was ended with no chance to save anything.
  EXPECT_FALSE(exe_->WaitForMessageBox(2000)) << "no second box";
  Quit();

  const auto files = FilesIn(Backup());
  EXPECT_EQ(files.size(), 2u) << "still one backup and one CSV";
  EXPECT_NE(AllLines().find("Schon geliefert, Sicherungskopie wieder entfernt"), std::string::npos)
      << AllLines();
  EXPECT_TRUE(fs::exists(terminal / "Daten" / "INVENT.TXT")) << "the terminal still has it";
}

// The fixed-name CSV open in another program that lets nobody write: one box,
// then the CSV comes at a later tick once that program lets go.
TEST_F(TransferCycleTest, ALockedCsvFileIsWrittenAtALaterTickOnceReleased) {
  WriteBytes(Root() / "usb" / "0" / "Daten" / "INVENT.TXT", kInventory);
  const fs::path csv = Backup() / "bestand.csv";
  WriteBytes(csv, "alt\r\n");
  settings_.Set(L"DateiFormat", DWORD{1}).Set(L"Dateiname", L"bestand.csv");
  // Shared for reading only: the program can still read the old CSV but cannot write to it. The
  // lock must be in place before Start(), or the first tick would simply succeed.
  HeldFile spreadsheet(csv, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(spreadsheet.Held());
  ASSERT_NO_FATAL_FAILURE(Start());

  EXPECT_EQ(exe_->TakeMessageBox(), L"Fehler bei der Erstellung der Daten-Datei!");
  EXPECT_EQ(ReadBytes(csv), "alt\r\n");
  spreadsheet.Release();
  // Twice the usual time, because the retry does not follow the release at once but waits for a
  // later tick.
  ASSERT_TRUE(WaitFor([&] { return ReadBytes(csv) == kInventoryCsv; }, 2 * kTimeoutMs)) << AllLines();
  EXPECT_FALSE(exe_->WaitForMessageBox(1000)) << "the retry shows no box";
  Quit();

  const std::string all = AllLines();
  EXPECT_NE(all.find("Ausgabe ausstehend ("), std::string::npos) << all;
  EXPECT_NE(all.find("Ausstehende Ausgabe nachgeholt: CSV-Datei "), std::string::npos) << all;
  // One download although the CSV took more than one attempt: the retry works from the stored
  // backup and does not need the terminal any more.
  EXPECT_EQ(Calls().Count("TD_FileDownload("), 1u) << "delivered once, from the backup";
}

// With "Hinweise statt Meldungsfenster" on, the fixed-name CSV held by another
// program and two terminals: no box waits for a click, both terminals are
// served in the first tick, and one notice counts both failures.
TEST_F(TransferCycleTest, WithTheNoticesOnALockedCsvStopsNoTerminal) {
  for (const char* index : {"0", "1"})
    WriteBytes(Root() / "usb" / index / "Daten" / "INVENT.TXT", kInventory);
  const fs::path csv = Backup() / "bestand.csv";
  WriteBytes(csv, "alt\r\n");
  settings_.Set(L"DateiFormat", DWORD{1})
      .Set(L"Dateiname", L"bestand.csv")
      .Add(L"Hinweise_Infobereich", DWORD{1});
  HeldFile spreadsheet(csv, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(spreadsheet.Held());
  ASSERT_NO_FATAL_FAILURE(Start());

  ASSERT_TRUE(WaitFor([&] { return Calls().Count("TD_Close(") >= 2; })) << Calls().Text();
  EXPECT_FALSE(exe_->WaitForMessageBox(2000)) << "no box";
  const CallLog calls = Calls();
  const size_t first_poll = calls.Find("TD_USBEnumerate(");
  // The inner search finds the first download, the outer one starts a line later. Two closes have
  // been seen by now, so both terminals have had their turn.
  const size_t second_download = calls.Find("TD_FileDownload(", calls.Find("TD_FileDownload(") + 1);
  ASSERT_NE(second_download, CallLog::kNone) << calls.Text();
  const size_t next_poll = calls.Find("TD_USBEnumerate(", first_poll + 1);
  // A tick begins with an enumeration, so a second download before the next enumeration belongs to
  // the first tick. If there is no further enumeration in the log yet, the condition holds too.
  EXPECT_TRUE(next_poll == CallLog::kNone || second_download < next_poll) << "in the same tick:\n"
                                                                          << calls.Text();
  // Both failures have the same text, so the notice gives their number and the last of them
  // instead of appearing twice.
  const std::string notice = "2 Fehler, zuletzt: Fehler bei der Erstellung der Daten-Datei!";
  ASSERT_TRUE(WaitFor([&] { return AllLines().find(notice) != std::string::npos; })) << AllLines();
  EXPECT_EQ(ReadBytes(csv), "alt\r\n");
  Quit();

  size_t failures = 0;
  size_t notices = 0;
  for (const auto& line : ActivityLines()) {
    // Whole lines are compared, so the single failures and the notice that sums them up cannot be
    // mistaken for each other. Expected are two of the first and one of the second.
    failures += line == "Hinweis: Fehler bei der Erstellung der Daten-Datei!";
    // Under Wine's null driver there is no notification area: the request is logged as not shown.
    notices += line == "Hinweis im Infobereich: " + notice ||
               line == "Hinweis nicht im Infobereich angezeigt: " + notice;
  }
  EXPECT_EQ(failures, 2u) << AllLines();
  EXPECT_EQ(notices, 1u) << AllLines();
  EXPECT_EQ(FilesIn(Root() / "usb" / "0" / "Daten").size() + FilesIn(Root() / "usb" / "1" / "Daten").size(),
            0u)
      << "both collected";
}

// A lookup file still being written is not sent; once the writer is done, the
// next transfer sends it whole and removes it.
TEST_F(TransferCycleTest, ALookupFileStillBeingWrittenWaitsForTheNextTransfer) {
  const fs::path lookup_folder = folder_.Path() / "Lookup";
  const fs::path lookup = lookup_folder / "artikel.csv";
  WriteBytes(lookup, "4711AB;Schraube\r\n");
  WriteBytes(Root() / "usb" / "0" / "Daten" / "INVENT.TXT", kInventory);
  // Datei_loeschen at 0 keeps INVENT.TXT on the terminal, while the lookup file on the PC is still
  // removed after its upload.
  settings_.Set(L"Lockup", DWORD{1})
      .Set(L"Datei_loeschen", DWORD{0})
      .Set(L"LockupDatei", FolderSetting(lookup_folder))
      .Set(L"CSV_Datei", L"artikel.csv")
      .Set(L"Lockup_Geraet", L"\\Daten\\")
      .Set(L"Export_Datei", L"ARTIKEL.TXT");
  // Open for writing, with others allowed to read. A reader that does not itself permit writers is
  // refused, and this is how an unfinished file can be told from a finished one.
  HeldFile writer(lookup, GENERIC_WRITE, FILE_SHARE_READ);
  ASSERT_TRUE(writer.Held());
  ASSERT_NO_FATAL_FAILURE(Start());

  ASSERT_TRUE(WaitForCall("TD_Close(")) << Calls().Text();
  // Looked at after the first transfer has closed and while the writer still holds the file; after
  // Release() an upload would be correct.
  EXPECT_FALSE(Calls().Has("TD_FileUpload(")) << Calls().Text();
  EXPECT_TRUE(fs::exists(lookup));
  writer.Release();
  ASSERT_TRUE(WaitForCall("TD_FileUpload(")) << Calls().Text();
  // The removal comes after the upload call, so it gets its own wait; quitting right after the
  // call appears could be too early.
  ASSERT_TRUE(WaitFor([&] { return !fs::exists(lookup); }));
  Quit();

  EXPECT_EQ(ReadBytes(Root() / "usb" / "0" / "Daten" / "ARTIKEL.TXT"), "4711AB;Schraube\r\n");
  EXPECT_NE(AllLines().find(" wird noch geschrieben, später übertragen"), std::string::npos) << AllLines();
}

}  // namespace
}  // namespace tandor::e2e
