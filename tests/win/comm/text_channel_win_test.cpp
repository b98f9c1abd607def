/*
 * Runs the text channel end to end: a UDP datagram from Peer reaches the simulator library, the
 * worker thread takes it and hands the text to UiThread, and an acknowledgement comes back to
 * Peer. The library, channel, worker and link are built once on first use and shared by the tests,
 * so the texts, the log and the fault file carry over from one test to the next. Each test
 * therefore has to consume the texts it causes and clear its faults. The simulator is steered
 * through comm.ini and observed through comm.log, both in the sandbox's root folder.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "communication_library_win.h"
#include "fake_settings.h"
#include "device_link.h"
#include "scripted_terminal.h"
#include "text_channel_win.h"

namespace tandor {
namespace {

constexpr auto kPatience = std::chrono::seconds(20);  // Wine can be slow to start threads

// Turns each byte into one wide character by value, without a code page, so it suits ASCII paths
// only.
std::wstring Widen(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

// Keeps the trailing backslash, so names can be appended directly: "C:\t\a.exe" gives "C:\t\".
std::string ExeFolder() {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path, n);
  return p.substr(0, p.find_last_of('\\') + 1);
}

// A fresh folder holding the simulator and its root, so the library loaded is
// exactly the file named.
std::string MakeSandbox() {
  // Process id and tick count keep the folders of parallel or repeated runs apart. The returned
  // path ends in a backslash, which the users of sandbox rely on.
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string dir = std::string(temp) + "tandor_comm_" + std::to_string(GetCurrentProcessId()) + "_" +
                          std::to_string(GetTickCount64()) + "\\";
  CreateDirectoryA(dir.c_str(), nullptr);
  CreateDirectoryA((dir + "root").c_str(), nullptr);
  CopyFileA((ExeFolder() + "sim\\Communication.dll").c_str(), (dir + "Communication.dll").c_str(), FALSE);
  return dir;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Opening the text channel prepares the terminal library; nothing else of it may run.
struct NoTerminal : test::ScriptedTerminal {
  NoTerminal() { prepare = test::Answer(0); }
};

// Fails the test when the link reports something to the user.
class NoMessages : public MessageSink {
 public:
  void ShowMessage(const std::wstring&) override { ADD_FAILURE() << "no message expected"; }
};

// Stands in for the user-interface thread: the worker hands texts here and
// goes on once the "box" is closed, which this does at once.
class UiThread {
 public:
  void Show(const std::wstring& text) {
    std::lock_guard lock(mutex_);
    shown_.push_back(text);
    cv_.notify_all();
  }
  // Takes the oldest text, waiting up to kPatience for one. On a timeout it returns nullopt, so a
  // missing text fails the comparison instead of hanging the test.
  std::optional<std::wstring> Next() {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, kPatience, [&] { return !shown_.empty(); })) return std::nullopt;
    auto text = shown_.front();
    shown_.pop_front();
    return text;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::wstring> shown_;
};

// The main window's part, with the real event, worker and library.
class Host : public LinkSystem, public TerminalService {
 public:
  // Both pointers are set by Shared and must be valid before the channel is opened, because
  // Communication() and the worker's callback dereference them unchecked.
  CommunicationDll* comm = nullptr;
  UiThread* ui = nullptr;
  NoTerminal terminal;
  NoMessages messages;

  test::FakeSettings settings;
  CommunicationLibrary& Communication() override { return *comm; }
  // A made-up window handle; the first test looks for this value in the logged Comm_Open call.
  std::uint32_t WindowHandle32() override { return 0x10010; }
  void Serve(Handle32, const std::wstring&) override { ADD_FAILURE() << "no transfer expected"; }
  std::unique_ptr<DataEvent> CreateDataEvent() override { return CreateDataEventWin(); }
  // The callback keeps this and the thread uses *comm, so the host and the library must outlive
  // the worker.
  void StartTextWorker(Handle32 channel, std::unique_ptr<DataEvent> event) override {
    StartTextWorkerThread(*comm, channel, std::move(event), [this](const std::wstring& t) { ui->Show(t); });
  }
  StateLines states{NoActivityLog(), {}};
  LinkPorts Ports() { return {terminal, settings, messages, NoActivityLog(), states, *this, *this}; }
};

// The terminal's side: 127.0.0.1:2001, where acknowledgements arrive.
class Peer {
 public:
  // Only one Peer can hold port 2001 at a time, so each test creates its own and the destructor
  // frees the port for the next. A constructor cannot use ASSERT, so the bind result is kept for
  // the test to check through Bound().
  Peer() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in local = Loopback(2001);
    bound_ = bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    // 20 seconds become 20000 ms. The limit makes a missing acknowledgement end in an error from
    // Receive rather than in an endless wait.
    const DWORD timeout_ms = static_cast<DWORD>(std::chrono::milliseconds(kPatience).count());
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms),
               sizeof timeout_ms);
  }
  ~Peer() { closesocket(socket_); }
  bool Bound() const { return bound_; }

  void SendToChannel(const std::string& bytes) {
    sockaddr_in to = Loopback(2000);
    sendto(socket_, bytes.data(), static_cast<int>(bytes.size()), 0, reinterpret_cast<sockaddr*>(&to),
           sizeof to);
  }
  // The next datagram, and the port it came from.
  std::pair<std::string, int> Receive() {
    // Larger than a UDP datagram can be, so an overlong acknowledgement would be seen whole and
    // not cut to fit.
    std::string buffer(65536, '\0');
    sockaddr_in from{};
    int from_len = sizeof from;
    const int n = recvfrom(socket_, buffer.data(), static_cast<int>(buffer.size()), 0,
                           reinterpret_cast<sockaddr*>(&from), &from_len);
    // The error text takes the place of the data, so a failed comparison shows the reason.
    if (n < 0) return {"<nothing: error " + std::to_string(WSAGetLastError()) + ">", 0};
    return {buffer.substr(0, static_cast<std::size_t>(n)), ntohs(from.sin_port)};
  }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  SOCKET socket_ = INVALID_SOCKET;
  bool bound_ = false;
};

// One channel per process: the simulator keeps its port for good, as the
// system keeps the channel. Everything here lives until the process ends,
// since the worker does.
struct Shared {
  // The order of the members matters: link is built from host.Ports(), so host has to be declared
  // before it.
  std::string sandbox = MakeSandbox();
  std::unique_ptr<CommunicationDll> comm;
  std::wstring load_error;
  UiThread ui;
  Host host;
  DeviceLink link{host.Ports()};

  Shared() {
    // Set before the load, so the library finds its root folder whenever it looks the variable up.
    SetEnvironmentVariableA("TANDOR_SIM_ROOT", (sandbox + "root").c_str());
    comm = CommunicationDll::Load(Widen(sandbox + "Communication.dll"), &load_error);
    host.comm = comm.get();
    host.ui = &ui;
    // Without a library host.comm is null and opening would dereference it. SetUp reports the load
    // error instead.
    if (!comm) return;
    // Opening is requested several times, as by a repeating timer; the first test expects a single
    // Comm_Open in the log all the same.
    for (int tick = 0; tick < 3; ++tick) link.OpenTextChannel();
  }
};

Shared& Channel() {
  static Shared* shared = std::make_unique<Shared>().release();  // never destroyed: the worker uses it
  return *shared;
}

class TextChannelWin : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests may use ch.comm without
  // checking it.
  void SetUp() override {
    ASSERT_NE(ch.comm, nullptr) << std::string(ch.load_error.begin(), ch.load_error.end());
  }
  std::string Log() const { return ReadFile(ch.sandbox + "root\\comm.log"); }
  // Replaces the whole file, so an empty string removes all faults. The temporary stream is closed
  // at the end of the statement, which puts the content on disk before the next call.
  void SetFaults(const std::string& ini) const {
    std::ofstream(ch.sandbox + "root\\comm.ini", std::ios::binary) << ini;
  }
  // Rereads the log every 20 ms until it holds at least count matches, because the worker writes
  // to it on its own time.
  bool WaitForLogCount(const std::string& what, std::size_t count) const {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (Count(Log(), what) < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  Shared& ch = Channel();
};

const std::string kAck = "Barcode angekommen - richtig!!";

// The log is counted from its beginning, so this test has to stand before those that provoke
// violations or call Comm_Open themselves.
TEST_F(TextChannelWin, TextIsShownThenAcknowledgedToThePeer) {
  ASSERT_NE(ch.link.State().ChannelHandle, 0u);
  ASSERT_TRUE(ch.link.WorkerRunning());
  Peer peer;
  ASSERT_TRUE(peer.Bound());
  // The samples are plain digits, bytes above 0x7F that need the ANSI code page, and a long text
  // of 4096 bytes. The literal with \xDF is split because the following "e" would otherwise be
  // read as another hex digit.
  const std::pair<std::string, std::wstring> texts[] = {
      {"4006381333931", L"4006381333931"},
      {"Gr\xFC\xDF"
       "e",
       L"Gr\u00FC\u00DFe"},
      {std::string(4096, '7'), std::wstring(4096, L'7')},
  };
  for (const auto& [bytes, shown] : texts) {
    SCOPED_TRACE(bytes.size());
    peer.SendToChannel(bytes);
    EXPECT_EQ(ch.ui.Next(), shown);
    const auto [ack, from_port] = peer.Receive();
    EXPECT_EQ(ack, kAck);  // exactly 30 bytes, no terminating zero
    EXPECT_EQ(from_port, 2000);
  }
  const std::string log = Log();
  EXPECT_EQ(Count(log, "Comm_Open("), 1u) << log;
  EXPECT_EQ(Count(log, "Comm_SetEvent("), 1u) << log;
  EXPECT_EQ(Count(log, "VIOLATION"), 0u) << log;
  EXPECT_NE(log.find("Comm_Open(3, 2000, 0, {0x10010, 0x8002, 0x8003}) = 0x"), std::string::npos) << log;
}

TEST_F(TextChannelWin, ImpossibleCountIsNeitherShownNorAcknowledged) {
  Peer peer;
  ASSERT_TRUE(peer.Bound());
  // One reported count is far above the 7 bytes sent, the other is negative.
  for (const char* fault : {"receive_result=5000", "receive_result=-5"}) {
    SCOPED_TRACE(fault);
    SetFaults(fault);
    // The log keeps growing, so the second round needs its own starting count.
    const auto injected = Count(Log(), "(injected)");
    peer.SendToChannel("dropped");
    // The fault must have struck before it is cleared; otherwise the worker could receive
    // "dropped" normally.
    ASSERT_TRUE(WaitForLogCount("(injected)", injected + 1));
    SetFaults("");
    // Texts come in order: the next one shown and acknowledged is the good one.
    peer.SendToChannel("kept");
    EXPECT_EQ(ch.ui.Next(), L"kept");
    EXPECT_EQ(peer.Receive().first, kAck);
  }
}

TEST_F(TextChannelWin, SimulatorRefusesWrongConstantsAndForeignPeers) {
  const auto before = Count(Log(), "VIOLATION");
  NotifyTarget target{};
  EXPECT_EQ(ch.comm->Comm_Open(3, 2001, 0, &target), 0u);
  EXPECT_EQ(ch.comm->Comm_Open(3, 2000, 0, nullptr), 0u);
  EXPECT_NE(ch.comm->Comm_Send(ch.link.State().ChannelHandle, 3, "abc", "192.168.1.20", 2), 0);
  EXPECT_NE(ch.comm->Comm_Send(ch.link.State().ChannelHandle, 3, "abc", "127.0.0.1", 1), 0);
  char address[16] = {};
  char buffer[64] = {};
  EXPECT_EQ(ch.comm->Comm_Receive(ch.link.State().ChannelHandle, buffer, 64, address), 0);
  // Two opens, two sends and one receive make the five new entries.
  EXPECT_EQ(Count(Log(), "VIOLATION"), before + 5) << Log();
}

TEST_F(TextChannelWin, FaultsComeFromTheRootFile) {
  NotifyTarget target{};
  SetFaults("Comm_Open=0\nComm_SetEvent=7\n");
  // These arguments are otherwise accepted, so the 0 comes from the fault file and not from a
  // refusal.
  EXPECT_EQ(ch.comm->Comm_Open(3, 2000, 0, &target), 0u);
  // A second event is offered while the fault is active. The text sent afterwards shows that it
  // did not replace the worker's own.
  const auto spare = CreateDataEventWin();
  EXPECT_EQ(ch.comm->Comm_SetEvent(ch.link.State().ChannelHandle, spare->Handle()), 7);
  SetFaults("");
  // The worker's event stays the one the library signals.
  Peer peer;
  ASSERT_TRUE(peer.Bound());
  peer.SendToChannel("after");
  EXPECT_EQ(ch.ui.Next(), L"after");
  EXPECT_EQ(peer.Receive().first, kAck);
}

}  // namespace
}  // namespace tandor
