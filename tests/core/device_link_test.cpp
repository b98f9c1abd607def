#include "device_link.h"
#include "terminal_name.h"
#include "fake_communication.h"
#include "recording_activity_log.h"
#include "fake_settings.h"
#include "recording_messages.h"
#include "scripted_terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

namespace tandor {
namespace {

using Calls = std::vector<std::string>;

// The "#" flag puts "0x" before non-zero values only, so handle 0 prints as plain "0". Expected
// texts such as "Register(0,0x1234)" depend on this.
std::string Hex(std::uint32_t v) {
  // The longest result, "0xffffffff", takes 11 bytes with its terminator.
  char b[16];
  std::snprintf(b, sizeof b, "%#x", v);
  return b;
}

// Records every call in one list, transfers included, so tests see the order.
// A transfer's own operations are not scripted: the link hands the handle on.
struct FakeTerminal : test::ScriptedTerminal {
  Calls log;
  std::int32_t enumerate_result = -1;
  std::int32_t name_length = 8;
  std::string reported_name;                      // what TD_USBName writes
  std::optional<std::int32_t> answered_length;    // what it says it wrote
  std::map<std::int32_t, Handle32> open_results;  // by port or index; others 0
  bool open_throws = false;
  std::int32_t register_result = 0;
  std::int32_t receive_result = 0;
  std::string receive_text;  // written as is, zero-terminated only when it says so
  // Kept as a pointer so a test can check which object was passed, not just its contents.
  NotifyTarget* last_target = nullptr;

  FakeTerminal() {
    prepare = [this](std::int32_t mode) {
      log.push_back("Prepare(" + std::to_string(mode) + ")");
      return 0;
    };
    usb_enumerate = [this] {
      log.push_back("Enumerate");
      return enumerate_result;
    };
    usb_name_length = [this] {
      log.push_back("NameLength");
      return name_length;
    };
    usb_name = [this](std::int32_t index, char* buffer, std::int32_t* length) {
      log.push_back("Name(" + std::to_string(index) + "," + std::to_string(*length) + ")");
      // A library may fill the whole L + 1 bytes it was promised.
      std::memset(buffer, 0, static_cast<std::size_t>(*length) + 1);
      std::memcpy(buffer, reported_name.data(),
                  std::min(reported_name.size(), static_cast<std::size_t>(*length) + 1));
      if (answered_length) *length = *answered_length;
      return 0;
    };
    open = [this](std::int32_t kind, std::int32_t port, std::int32_t z1, std::int32_t z2, std::int32_t z3,
                  std::int32_t z4, std::int32_t z5, std::int32_t flag, NotifyTarget* target) {
      log.push_back("Open(" + std::to_string(kind) + "," + std::to_string(port) + "," +
                    std::to_string(z1 | z2 | z3 | z4 | z5) + "," + std::to_string(flag) + "," +
                    (target ? "target" : "null") + ")");
      last_target = target;
      if (open_throws) throw std::runtime_error("open");
      const auto it = open_results.find(port);
      return it == open_results.end() ? Handle32{0} : it->second;
    };
    close = [this](Handle32 handle) {
      log.push_back("Close(" + Hex(handle) + ")");
      return 0;
    };
    msg_register = [this](Handle32 listener, std::uint32_t window) {
      log.push_back("Register(" + Hex(listener) + "," + Hex(window) + ")");
      return register_result;
    };
    msg_receive = [this](std::uint32_t wparam, std::uint32_t* a, std::uint32_t* b, std::uint32_t* c,
                         char* aux164, char* text100) {
      log.push_back("Receive(" + Hex(wparam) + ")");
      *a = *b = *c = 1;
      std::memset(aux164, 'a', kMsgReceiveAuxBytes);
      std::memcpy(text100, receive_text.data(),
                  std::min<std::size_t>(receive_text.size(), kMsgReceiveTextBytes));
      return receive_result;
    };
  }
  FakeTerminal(const FakeTerminal&) = delete;
  FakeTerminal& operator=(const FakeTerminal&) = delete;
};

// Stands in for a system event and counts its own destruction, which is how the tests see when the
// link gives an event up. The counter is held by reference and must outlive the event.
class FakeEvent : public DataEvent {
 public:
  FakeEvent(std::uintptr_t id, int& closed) : id_(id), closed_(closed) {}
  ~FakeEvent() override { ++closed_; }
  // The id is cast to a pointer just to be recognised in the log, as in
  // "Comm_SetEvent(0x77,0xe1)". It points to nothing and must not be dereferenced.
  void* Handle() const override { return reinterpret_cast<void*>(id_); }

 private:
  std::uintptr_t id_;
  int& closed_;
};

// The settings, the system side and the transfer, as the link sees them.
class FakeHost : public LinkSystem, public TerminalService {
 public:
  FakeTerminal terminal;
  // Writes to the terminal's list, so calls to both libraries stay in one order. The terminal must
  // be declared before this member because its log is bound here.
  test::FakeCommunication comm{terminal.log};
  test::RecordingMessages messages;
  // Interface 0 selects the USB poll. The COM port and WLAN port are valid too, so a test that
  // switches to 1 or 2 need not set them.
  test::FakeSettings settings{[] {
    SettingsSnapshot s;
    s.Interface_Auswahl = 0;
    s.ComPort = L"COM5";
    s.Wlan_port = L"4711";
    return s;
  }()};
  std::uint32_t window = 0x1234;
  bool transfer_throws = false;
  bool event_fails = false;
  // Counts up with each created event, so 0xe2 in the log proves that a second event was made and
  // the first not reused.
  std::uintptr_t next_event = 0xE1;
  int events_closed = 0;
  std::vector<std::unique_ptr<DataEvent>> workers;  // the events the started workers hold

  FakeHost() {
    // By default the channel opens and accepts its event. Tests of failures override one of these
    // two values.
    comm.open_result = 0x77;
    comm.set_event_result = 0;
  }

  CommunicationLibrary& Communication() override { return comm; }
  std::uint32_t WindowHandle32() override { return window; }
  // Records the name and the call before it may throw, so a failed transfer still appears in both
  // lists.
  void Serve(Handle32 handle, const std::wstring& terminal_name) override {
    served.push_back(terminal_name);
    terminal.log.push_back("Transfer(" + Hex(handle) + ")");
    if (transfer_throws) throw std::runtime_error("transfer failed");
  }
  std::vector<std::wstring> served;
  test::RecordingActivityLog activity;
  StateLines states{activity, {}};
  // Returns null on failure without using up an id, so the next event that succeeds still gets the
  // next number in line.
  std::unique_ptr<DataEvent> CreateDataEvent() override {
    terminal.log.push_back("CreateEvent");
    if (event_fails) return nullptr;
    return std::make_unique<FakeEvent>(next_event++, events_closed);
  }
  // Takes ownership and starts no thread. The event stays alive in workers until the host is
  // destroyed, as it would with a worker that keeps running.
  void StartTextWorker(Handle32 channel, std::unique_ptr<DataEvent> event) override {
    terminal.log.push_back("StartWorker(" + Hex(channel) + ")");
    workers.push_back(std::move(event));
  }

  // The host fills two places, once as LinkSystem and once as TerminalService. Tests change the
  // fakes after the link is built and the link sees it, so the host must outlive the link.
  LinkPorts Ports() { return {terminal, settings, messages, activity, states, *this, *this}; }
};

// The link is built from the host, so the host is declared first and destroyed last. GoogleTest
// makes a new fixture for each test, so handles, remembered failures and the call list start
// fresh.
class DeviceLinkTest : public ::testing::Test {
 protected:
  FakeHost host;
  DeviceLink link{host.Ports()};
  LinkState& state = link.StateForTesting();
  Calls& calls = host.terminal.log;
};

// --- the poll ----------------------------------------------------------------

struct UsbCase {
  const char* name;
  std::int32_t enumerate;
  // Maps a USB index to the handle its open returns. An index not listed returns 0 and must be
  // neither served nor closed.
  std::map<std::int32_t, Handle32> open;
  Calls expected;
};

// The enumerate result is the highest index, not a count: 2 tries indices 0, 1 and 2, and 0 still
// tries one. The name is read before each open, and the poll goes on after a terminal was served,
// with DeviceHandle back at 0.
TEST_F(DeviceLinkTest, UsbPollOpensIndicesZeroToNInclusive) {
  const UsbCase cases[] = {
      {"negative: nothing", -1, {}, {"Prepare(1)", "Enumerate"}},
      {"zero: index 0 only",
       0,
       {},
       {"Prepare(1)", "Enumerate", "NameLength", "Name(0,8)", "Open(2,0,0,1,null)"}},
      {"two: indices 0, 1, 2; only an opened one is served and closed",
       2,
       {{1, 0x51}},
       {"Prepare(1)", "Enumerate", "NameLength", "Name(0,8)", "Open(2,0,0,1,null)", "NameLength", "Name(1,8)",
        "Open(2,1,0,1,null)", "Transfer(0x51)", "Close(0x51)", "NameLength", "Name(2,8)",
        "Open(2,2,0,1,null)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    host.terminal.enumerate_result = c.enumerate;
    host.terminal.open_results = c.open;
    link.PollTerminals();
    EXPECT_EQ(calls, c.expected);
    EXPECT_EQ(state.DeviceHandle, 0u);
  }
}

// The reported length is clamped to 0..4096 before length + 1 bytes are taken. Without the upper
// bound INT_MAX + 1 would overflow, and without the lower one -5 would give a negative size.
TEST_F(DeviceLinkTest, UsbNameLengthIsBoundedBeforeTheBufferIsTaken) {
  // The fake fills L + 1 bytes: the sanitizer sees any buffer smaller than that.
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {-5, 0}, {0, 0}, {31, 31}, {4096, 4096}, {4097, 4096}, {INT_MAX, 4096}, {INT_MIN, 0}};
  host.terminal.enumerate_result = 0;
  for (const auto& [reported, passed] : cases) {
    SCOPED_TRACE(reported);
    calls.clear();
    host.terminal.name_length = reported;
    link.PollTerminals();
    // Entry 3 follows Prepare, Enumerate and NameLength. With at(), a poll that stopped early
    // fails the test instead of reading past the list.
    EXPECT_EQ(calls.at(3), "Name(0," + std::to_string(passed) + ")");
  }
}

TEST_F(DeviceLinkTest, UsbTransferFailureClosesResetsAndPassesOn) {
  host.terminal.enumerate_result = 2;
  // Index 1 could be opened as well, so its absence from the end of the list shows that the
  // failure stopped the loop.
  host.terminal.open_results = {{0, 0x50}, {1, 0x51}};
  host.transfer_throws = true;
  EXPECT_THROW(link.PollTerminals(), std::runtime_error);
  EXPECT_EQ(state.DeviceHandle, 0u);
  const Calls tail(calls.end() - 2, calls.end());
  EXPECT_EQ(tail, (Calls{"Transfer(0x50)", "Close(0x50)"}));  // the poll ended at index 0
}

// A non-zero DeviceHandle marks a connection in use. The poll must not open a second one or clear
// the handle, whichever interface is selected.
TEST_F(DeviceLinkTest, PollWithAnOpenConnectionOnlyPrepares) {
  for (int kind : {0, 1, 2}) {
    calls.clear();
    host.settings.value.Interface_Auswahl = kind;
    host.terminal.enumerate_result = 3;
    state.DeviceHandle = 0x99;
    link.PollTerminals();
    EXPECT_EQ(calls, Calls{"Prepare(1)"});
    EXPECT_EQ(state.DeviceHandle, 0x99u);
  }
}

// WLAN terminals announce themselves by window message, so interface 2 has nothing to poll.
// Unknown values such as -1 and 7 are treated the same way and raise no error.
TEST_F(DeviceLinkTest, WlanOrNoInterfacePollsNothing) {
  for (int kind : {2, -1, 7}) {
    calls.clear();
    host.settings.value.Interface_Auswahl = kind;
    link.PollTerminals();
    EXPECT_EQ(calls, Calls{"Prepare(1)"});
  }
}

// Up to three characters after the first three are read as the port: "COM1234" gives "123", so
// port 123. The rest must be a number with no trailing characters, so "7a" and " 7 " open nothing.
// A bad port shows no message, since the poll would repeat it.
TEST_F(DeviceLinkTest, BluetoothPortIsCharactersFourToSixOfComPort) {
  const std::pair<const wchar_t*, const char*> cases[] = {
      {L"COM7", "Open(1,7,0,1,null)"},
      {L"COM12", "Open(1,12,0,1,null)"},
      {L"COM123", "Open(1,123,0,1,null)"},
      {L"COM1234", "Open(1,123,0,1,null)"},
      {L"", nullptr},
      {L"COM", nullptr},
      {L"CO", nullptr},
      {L"COMx", nullptr},
      {L"COM7a", nullptr},
      {L"COM 7 ", nullptr},
  };
  host.settings.value.Interface_Auswahl = 1;
  for (const auto& [port, open] : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(std::wcslen(port)) << " chars");
    calls.clear();
    host.settings.value.ComPort = port;
    link.PollTerminals();
    Calls expected{"Prepare(1)"};
    if (open) expected.push_back(open);
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(host.messages.shown.empty());
  }
}

// Unlike the USB poll, which passes a transfer failure on, the Bluetooth poll keeps it to itself.
// The handle is closed and reset in both runs, so the second can open port 7 again.
TEST_F(DeviceLinkTest, BluetoothServesClosesAndSwallowsATransferFailure) {
  host.settings.value.Interface_Auswahl = 1;
  host.settings.value.ComPort = L"COM7";
  host.terminal.open_results = {{7, 0x70}};
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    calls.clear();
    host.transfer_throws = fails;
    EXPECT_NO_THROW(link.PollTerminals());
    EXPECT_EQ(calls, (Calls{"Prepare(1)", "Open(1,7,0,1,null)", "Transfer(0x70)", "Close(0x70)"}));
    EXPECT_EQ(state.DeviceHandle, 0u);
    EXPECT_TRUE(host.messages.shown.empty());
  }
}

// An exception from the library's open ends the poll quietly, with no handle stored and no
// message.
TEST_F(DeviceLinkTest, BluetoothOpenFailureIsSilent) {
  host.settings.value.Interface_Auswahl = 1;
  host.terminal.open_throws = true;
  EXPECT_NO_THROW(link.PollTerminals());
  EXPECT_EQ(state.DeviceHandle, 0u);
  EXPECT_TRUE(host.messages.shown.empty());
}

// --- port texts ----------------------------------------------------------------

TEST(ParsePortText, ReadsTheSameIntegersAsTheFieldLengths) {
  // Decimal values must fit a signed 32-bit integer, while hexadecimal ones may use all 32 bits
  // and wrap: "$FFFFFFFF" gives -1, but "2147483648" gives no value. "$", "x" and "0x" introduce
  // hexadecimal, and a sign may stand before them, so "-$10" is -16. Leading blanks are skipped;
  // trailing blanks and a leading tab are refused.
  const std::pair<const wchar_t*, std::optional<std::int32_t>> cases[] = {
      {L"4711", 4711},
      {L"  42", 42},
      {L"+7", 7},
      {L"-3", -3},
      {L"007", 7},
      {L"2147483647", INT_MAX},
      {L"-2147483648", INT_MIN},
      {L"$1F", 31},
      {L"x1f", 31},
      {L"0X10", 16},
      {L"-$10", -16},
      {L"$FFFFFFFF", -1},
      {L"2147483648", std::nullopt},
      {L"-2147483649", std::nullopt},
      {L"$100000000", std::nullopt},
      {L"", std::nullopt},
      {L"   ", std::nullopt},
      {L"12 ", std::nullopt},
      {L"1 2", std::nullopt},
      {L"\t12", std::nullopt},
      {L"+", std::nullopt},
      {L"$", std::nullopt},
      {L"0x", std::nullopt},
      {L"1.0", std::nullopt},
      {L"--1", std::nullopt},
      {L"\uFF11", std::nullopt},  // a full-width digit is no digit
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(::testing::Message() << "length " << std::wcslen(text));
    EXPECT_EQ(ParsePortText(text), expected);
  }
}

// --- the WLAN listener -----------------------------------------------------------

TEST_F(DeviceLinkTest, ListenerRegistersWithTheFilledNotifyTarget) {
  host.terminal.open_results = {{4711, 0x90}};
  // Cleared first, so the values checked below must come from the registration itself.
  state.NotifyTarget = {0, 0, 0};
  link.RegisterWlanListener();
  EXPECT_EQ(calls, (Calls{"Prepare(1)", "Open(3,4711,0,0,target)", "Register(0x90,0x1234)"}));
  EXPECT_EQ(host.terminal.last_target, &state.NotifyTarget);
  EXPECT_EQ(state.NotifyTarget.window, 0x1234u);
  EXPECT_EQ(state.NotifyTarget.connect_message, 0x8002u);
  EXPECT_EQ(state.NotifyTarget.other_message, 0x8003u);
  EXPECT_EQ(state.ListenerHandle, 0x90u);
  EXPECT_TRUE(host.messages.shown.empty());
}

// An unusable port, a refused registration and an exception each leave ListenerHandle at 0. An
// exception from the library shows the same text as a port that is not a number. All rows share
// one link, which shows a repeated failure once, so a row with the same failure as the row before
// it would show nothing.
TEST_F(DeviceLinkTest, ListenerFailuresShowTheirMessageAndLeaveZero) {
  struct Case {
    const char* name;
    const wchar_t* port;
    std::int32_t register_result;
    bool open_throws;
    std::vector<std::wstring> shown;
  };
  const Case cases[] = {
      {"empty port", L"", 0, false, {L"Port numerischer Wert!"}},
      {"non-numeric port", L"80a", 0, false, {L"Port numerischer Wert!"}},
      {"registration refused", L"4711", 5, false, {L"TD_MSGRegister fail"}},
      {"library throws", L"4711", 0, true, {L"Port numerischer Wert!"}},
  };
  host.terminal.open_results = {{4711, 0x90}};
  // A tick nested in the box's modal loop must already see the failure.
  std::vector<Handle32> at_box;
  // Runs at the moment the message is shown, which is when the handle has to be 0 already;
  // checking after the call would miss a late reset.
  host.messages.on_show = [&](const std::wstring&) { at_box.push_back(state.ListenerHandle); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.messages.shown.clear();
    at_box.clear();
    // A non-zero start value, so the 0 expected below proves that the link reset the handle.
    state.ListenerHandle = 0x55;
    host.settings.value.Wlan_port = c.port;
    host.terminal.register_result = c.register_result;
    host.terminal.open_throws = c.open_throws;
    link.RegisterWlanListener();
    EXPECT_EQ(state.ListenerHandle, 0u);
    EXPECT_EQ(host.messages.shown, c.shown);
    EXPECT_EQ(at_box, std::vector<Handle32>(c.shown.size(), 0u));
  }
}

// The link remembers its last failure, made up of the kind, the port text and the result, and
// stays silent while it repeats. Result 5 followed by 6 shows two messages. A success clears the
// memory, and so does a different failure: empty port, refusal, empty port shows three.
TEST(DeviceLinkListener, ShowsAFailureOncePerState) {
  struct Try {
    const wchar_t* port;
    std::int32_t register_result;
    bool open_throws = false;
  };
  struct Case {
    const char* name;
    std::vector<Try> ticks;
    std::vector<std::wstring> shown;
  };
  const std::wstring port = L"Port numerischer Wert!";
  const std::wstring refused = L"TD_MSGRegister fail";
  const Case cases[] = {
      {"an empty port on every tick", {{L"", 0}, {L"", 0}, {L"", 0}}, {port}},
      {"the same refusal on every tick", {{L"4711", 5}, {L"4711", 5}, {L"4711", 5}}, {refused}},
      {"a changed failure", {{L"", 0}, {L"4711", 5}, {L"4711", 5}, {L"", 0}}, {port, refused, port}},
      {"another port text", {{L"", 0}, {L"abc", 0}, {L"abc", 0}}, {port, port}},
      {"another result", {{L"4711", 5}, {L"4711", 6}}, {refused, refused}},
      {"failure after success", {{L"4711", 5}, {L"4711", 0}, {L"4711", 5}, {L"4711", 5}}, {refused, refused}},
      {"the library throws", {{L"4711", 0, true}, {L"4711", 0, true}}, {port}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host and link for each row, because a remembered failure would otherwise silence the
    // first message of the next row.
    FakeHost host;
    DeviceLink link{host.Ports()};
    host.terminal.open_results = {{4711, 0x90}};
    for (const auto& t : c.ticks) {
      link.StateForTesting().ListenerHandle = 0;  // the tick registers only while none is open
      host.settings.value.Wlan_port = t.port;
      host.terminal.register_result = t.register_result;
      host.terminal.open_throws = t.open_throws;
      link.RegisterWlanListener();
    }
    EXPECT_EQ(host.messages.shown, c.shown);
  }
}

// A handle that was opened but could not be registered must be closed again, or each retry would
// leak one. This holds for a refusal and for an exception, which does not leave
// RegisterWlanListener. Handle 0 is not closed.
TEST_F(DeviceLinkTest, AFailedRegistrationClosesWhatItOpened) {
  struct Case {
    const char* name;
    Handle32 opened;
    bool register_throws;
    Calls expected;
  };
  const Case cases[] = {
      {"refused",
       0x90,
       false,
       {"Prepare(1)", "Open(3,4711,0,0,target)", "Register(0x90,0x1234)", "Close(0x90)"}},
      {"nothing opened", 0, false, {"Prepare(1)", "Open(3,4711,0,0,target)", "Register(0,0x1234)"}},
      {"throws",
       0x90,
       true,
       {"Prepare(1)", "Open(3,4711,0,0,target)", "Register(0x90,0x1234)", "Close(0x90)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    state.ListenerHandle = 0;
    host.terminal.open_results = {{4711, c.opened}};
    host.terminal.register_result = 3;
    // Replaces the fake's function because one row has to throw. It logs in the same format as the
    // original, before throwing.
    host.terminal.msg_register = [&](Handle32 listener, std::uint32_t window) -> std::int32_t {
      calls.push_back("Register(" + Hex(listener) + "," + Hex(window) + ")");
      if (c.register_throws) throw std::runtime_error("register");
      return 3;
    };
    link.RegisterWlanListener();
    EXPECT_EQ(calls, c.expected);
    EXPECT_EQ(state.ListenerHandle, 0u);
  }
}

TEST_F(DeviceLinkTest, ListenerRegistersEvenWhenNothingWasOpened) {
  // Port 9 has no entry, so open returns 0. Registration is still attempted, and as it reports
  // success no message appears: the result of the registration decides, not the handle.
  host.settings.value.Wlan_port = L"9";
  link.RegisterWlanListener();
  EXPECT_EQ(calls.back(), "Register(0,0x1234)");
  EXPECT_EQ(state.ListenerHandle, 0u);
  EXPECT_TRUE(host.messages.shown.empty());
}

// --- the library's window messages -----------------------------------------------

TEST_F(DeviceLinkTest, TextMessageIsFetchedAndShown) {
  struct Case {
    const char* name;
    std::int32_t result;
    std::string text;
    std::wstring shown;
    bool for_a_person;  // a box whatever the notices, not a failure
  };
  const Case cases[] = {
      {"plain", 0, std::string("4006381333931\0junk", 18), L"4006381333931", true},
      {"ANSI", 0,
       std::string("Gr\xFC\xDF"
                   "e\0",
                   6),
       L"Gr\u00FC\u00DFe", true},
      {"unterminated: all 100 bytes", 0, std::string(100, 'B'), std::wstring(100, L'B'), true},
      {"refused", 3, std::string("ignored\0", 8), L"Receive message fail", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    host.messages.shown.clear();
    host.messages.texts.clear();
    host.terminal.receive_result = c.result;
    host.terminal.receive_text = c.text;
    EXPECT_TRUE(link.HandleDeviceMessage(WM_TERMINAL_TEXT, 0xAB, 0));
    EXPECT_EQ(calls, Calls{"Receive(0xab)"});
    EXPECT_EQ(host.messages.shown, std::vector<std::wstring>{c.shown});
    EXPECT_EQ(host.messages.texts,
              c.for_a_person ? std::vector<std::wstring>{c.shown} : std::vector<std::wstring>{});
  }
}

// The lParam carries the handle of the connected terminal. It is served only for interface 2 and
// when it is not 0, but the message is consumed in every row.
TEST_F(DeviceLinkTest, ConnectServesOnlyAWlanHandle) {
  struct Case {
    int kind;
    std::intptr_t lparam;
    bool served;
  };
  const Case cases[] = {
      {2, 0x61, true}, {2, 0, false}, {0, 0x61, false}, {1, 0x61, false}, {-1, 0x61, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " lParam " << c.lparam);
    calls.clear();
    host.settings.value.Interface_Auswahl = c.kind;
    EXPECT_TRUE(link.HandleDeviceMessage(WM_TERMINAL_CONNECT, 0, c.lparam));
    EXPECT_EQ(calls, c.served ? Calls{"Transfer(0x61)"} : Calls{});
    EXPECT_EQ(state.DeviceHandle, 0u);  // neither stored nor closed
  }
}

// While a path cannot be written in the code page, announced terminals are turned away, and the
// message appears once for both of them and the later PathsUsable call. The setting is read anew
// for each terminal, so a corrected path takes effect at once: 0x63 is served.
TEST_F(DeviceLinkTest, PathsTheCodePageCannotHoldServeNoAnnouncedTerminal) {
  host.settings.value.Interface_Auswahl = 2;
  host.settings.value.Sicherungspfad = L"C:\\\u0141ager\\";
  link.HandleDeviceMessage(WM_TERMINAL_CONNECT, 0, 0x61);
  link.HandleDeviceMessage(WM_TERMINAL_CONNECT, 0, 0x62);
  EXPECT_FALSE(link.PathsUsable());  // the tick's question shares the state
  EXPECT_TRUE(host.served.empty());
  ASSERT_EQ(host.messages.shown.size(), 1u);
  EXPECT_NE(host.messages.shown[0].find(L"„Sicherungspfad:“"), std::wstring::npos);

  host.settings.value.Sicherungspfad = L"C:\\Lager\\";
  link.HandleDeviceMessage(WM_TERMINAL_CONNECT, 0, 0x63);
  EXPECT_EQ(calls, Calls{"Transfer(0x63)"});
  EXPECT_EQ(host.messages.shown.size(), 1u);
}

// The link must return false for messages it does not own, so that the window procedure can go on
// handling them. The values include 0x8004, directly after the 0x8003 registered as other_message.
TEST_F(DeviceLinkTest, OtherMessageIsConsumedAndTheRestPassOn) {
  EXPECT_TRUE(link.HandleDeviceMessage(WM_TERMINAL_OTHER, 1, 2));
  for (unsigned msg : {0x0010u, 0x0113u, 0x8000u, 0x8004u, 0x0400u}) {
    EXPECT_FALSE(link.HandleDeviceMessage(msg, 0, 0x61)) << msg;
  }
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(host.messages.shown.empty());
}

// As with USB, the link lets the exception through, so the window procedure has to deal with it.
TEST_F(DeviceLinkTest, WlanTransferFailurePassesToTheWindowProcedure) {
  host.settings.value.Interface_Auswahl = 2;
  host.transfer_throws = true;
  EXPECT_THROW(link.HandleDeviceMessage(WM_TERMINAL_CONNECT, 0, 0x61), std::runtime_error);
}

// --- the text channel -------------------------------------------------------------

TEST_F(DeviceLinkTest, ManyOpensMakeOneChannelOneEventOneWorker) {
  // The first call does all the work; the other four add one Prepare each, because the channel
  // handle and the running worker are remembered. A second worker would read the same channel
  // twice.
  for (int i = 0; i < 5; ++i) link.OpenTextChannel();
  EXPECT_EQ(calls, (Calls{"Prepare(1)", "Comm_Open(3,2000,0)", "CreateEvent", "Comm_SetEvent(0x77,0xe1)",
                          "StartWorker(0x77)", "Prepare(1)", "Prepare(1)", "Prepare(1)", "Prepare(1)"}));
  EXPECT_EQ(state.ChannelHandle, 0x77u);
  EXPECT_EQ(host.comm.last_target, &state.NotifyTarget);
  EXPECT_EQ(state.NotifyTarget.window, 0x1234u);
  EXPECT_EQ(host.events_closed, 0);  // the worker holds it
  EXPECT_TRUE(link.WorkerRunning());
}

// A result of 0 stops the call before an event is created. Nothing is remembered as open, so the
// next call starts again with Comm_Open.
TEST_F(DeviceLinkTest, ChannelThatDidNotOpenIsTriedAgain) {
  host.comm.open_result = 0;
  link.OpenTextChannel();
  EXPECT_EQ(calls, (Calls{"Prepare(1)", "Comm_Open(3,2000,0)"}));
  calls.clear();
  host.comm.open_result = 0x78;
  link.OpenTextChannel();
  EXPECT_EQ(calls, (Calls{"Prepare(1)", "Comm_Open(3,2000,0)", "CreateEvent", "Comm_SetEvent(0x78,0xe1)",
                          "StartWorker(0x78)"}));
}

// The refused event is destroyed, but handle 0x77 stays valid. The second call therefore skips
// Comm_Open and offers a new event, 0xe2, which the worker then holds, so the count of closed
// events stays at 1.
TEST_F(DeviceLinkTest, RefusedEventIsClosedAndTheChannelKept) {
  host.comm.set_event_result = 7;
  link.OpenTextChannel();
  EXPECT_EQ(host.events_closed, 1);
  EXPECT_FALSE(link.WorkerRunning());
  calls.clear();
  host.comm.set_event_result = 0;
  link.OpenTextChannel();
  EXPECT_EQ(calls, (Calls{"Prepare(1)", "CreateEvent", "Comm_SetEvent(0x77,0xe2)", "StartWorker(0x77)"}));
  EXPECT_EQ(host.events_closed, 1);
}

// Without an event there is nothing to pass to Comm_SetEvent and no worker starts. The open
// channel is kept, and the next call tries the event again.
TEST_F(DeviceLinkTest, EventThatCannotBeCreatedIsTriedAgain) {
  host.event_fails = true;
  link.OpenTextChannel();
  EXPECT_EQ(calls, (Calls{"Prepare(1)", "Comm_Open(3,2000,0)", "CreateEvent"}));
  EXPECT_FALSE(link.WorkerRunning());
  host.event_fails = false;
  link.OpenTextChannel();
  EXPECT_TRUE(link.WorkerRunning());
}

// --- the activity log ------------------------------------------------------

TEST_F(DeviceLinkTest, EachServedTerminalIsNamedForTheLog) {
  host.terminal.enumerate_result = 1;
  // One map serves both polls: key 1 is a USB index, key 5 the port from the default "COM5". The
  // USB poll stops at index 1 and so does not reach key 5.
  host.terminal.open_results = {{1, 0x51}, {5, 0x52}};
  link.PollTerminals();
  host.settings.value.Interface_Auswahl = 1;
  link.PollTerminals();
  host.settings.value.Interface_Auswahl = 2;
  link.HandleDeviceMessage(WM_TERMINAL_CONNECT, 0, 0x53);
  EXPECT_EQ(host.served, (std::vector<std::wstring>{L"USB 1", L"COM5", L"WLAN"}));
  EXPECT_EQ(host.terminal.log.back(), "Transfer(0x53)");
}

// The name the library reports goes beside the index, never past its buffer.
TEST_F(DeviceLinkTest, AUsbTerminalIsNamedAsTheLibraryReportsIt) {
  struct Case {
    const char* reported;
    std::int32_t length;
    std::optional<std::int32_t> answered;
    const wchar_t* served;
  };
  const Case cases[] = {
      {"Lager 3", 8, std::nullopt, L"USB 0 (Lager 3)"},
      {"", 8, std::nullopt, L"USB 0"},
      {"   ", 8, std::nullopt, L"USB 0"},
      {"Lager 3", 8, 3, L"USB 0 (Lag)"},
      {"Lager 3 und mehr", 5, 99, L"USB 0 (Lager)"},
      {"Lager 3", 8, -1, L"USB 0"},
      {"A\tB\r\n(C)", 10, std::nullopt, L"USB 0 (A B   C)"},
  };
  host.terminal.enumerate_result = 0;
  host.terminal.open_results = {{0, 0x51}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported);
    host.served.clear();
    host.terminal.reported_name = c.reported;
    host.terminal.name_length = c.length;
    host.terminal.answered_length = c.answered;
    link.PollTerminals();
    EXPECT_EQ(host.served, std::vector<std::wstring>{c.served});
  }
}

TEST(TerminalName, ThePortPartTellsDeliveriesApart) {
  EXPECT_EQ(TerminalPort(L"USB 0 (Lager 3)"), L"USB 0");
  EXPECT_EQ(TerminalPort(L"USB 0"), L"USB 0");
  EXPECT_EQ(TerminalPort(L"COM5"), L"COM5");
  EXPECT_EQ(UsbTerminalName(2, std::string(100, 'x')),
            L"USB 2 (" + std::wstring(kMaxTerminalNameLength, L'x') + L")");
}

TEST_F(DeviceLinkTest, ListenerChannelAndTextsLeaveTheirLines) {
  host.terminal.open_results = {{4711, 0x61}};
  link.RegisterWlanListener();
  host.terminal.register_result = 1;
  // Registers again although the first call left a handle in the state. The method does not check
  // for an open listener; its caller does.
  link.RegisterWlanListener();
  host.settings.value.Wlan_port = L"abc";
  link.RegisterWlanListener();

  // Seven bytes: four digits, the line break and the terminator. The line break is kept in the
  // logged text.
  host.terminal.receive_text = std::string("4711\r\n\0", 7);
  link.HandleDeviceMessage(WM_TERMINAL_TEXT, 1, 0);
  host.terminal.receive_result = 2;
  link.HandleDeviceMessage(WM_TERMINAL_TEXT, 2, 0);

  // A channel that stays shut says so once, not on every tick.
  host.comm.open_result = 0;
  // Three failed opens must give one line. The two successful calls after them give one line for
  // the channel and one for the worker, not two of each.
  for (int tick = 0; tick < 3; ++tick) link.OpenTextChannel();
  host.comm.open_result = 0x77;
  link.OpenTextChannel();
  link.OpenTextChannel();

  // Compares the whole list, so a repeated or additional line fails the test as well as a missing
  // one.
  EXPECT_EQ(host.activity.lines,
            (std::vector<std::wstring>{
                L"WLAN-Empfang auf Port 4711 geöffnet, Handle 0x61",
                L"WLAN-Empfang auf Port 4711 nicht geöffnet: Handle 0x61, TD_MSGRegister Ergebnis 1",
                L"WLAN-Empfang nicht geöffnet: WLAN-Port \"abc\" ist keine Zahl",
                L"Text vom Terminal empfangen: 4711\r\n",
                L"Text vom Terminal nicht empfangen: TD_MSGReceive Ergebnis 2",
                L"Textkanal nicht geöffnet: Comm_Open ergab 0",
                L"Textkanal geöffnet, Handle 0x77",
                L"Textkanal empfängt",
            }));
}

}  // namespace
}  // namespace tandor
