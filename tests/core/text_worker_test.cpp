#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "device_link.h"
#include "recording_activity_log.h"

namespace tandor {
namespace {

// One scripted answer of Comm_Receive: the bytes it places (at most the
// capacity) and the count it reports, which need not match.
struct Answer {
  std::string bytes;
  std::int32_t count;
};

class ScriptedComm : public CommunicationLibrary {
 public:
  std::deque<Answer> answers;
  std::vector<std::string>& log;
  std::vector<std::string> addresses_seen;
  explicit ScriptedComm(std::vector<std::string>& l) : log(l) {}

  Handle32 Comm_Open(std::int32_t, std::int32_t, std::int32_t, NotifyTarget*) override { return 0; }
  std::int32_t Comm_SetEvent(Handle32, void*) override { return 0; }
  std::int32_t Comm_Receive(Handle32 channel, char* buffer, std::int32_t capacity, char* address16) override {
    EXPECT_EQ(channel, 0x77u);
    EXPECT_EQ(capacity, 4096);
    addresses_seen.emplace_back(address16, ::strnlen(address16, 16));
    std::memcpy(address16, "10.1.2.3\0", 9);  // the library may write the sender here
    const Answer a = answers.front();
    answers.pop_front();
    std::memcpy(buffer, a.bytes.data(),
                std::min<std::size_t>(a.bytes.size(), static_cast<std::size_t>(capacity)));
    log.push_back("receive " + std::to_string(a.count));
    return a.count;
  }
  std::int32_t Comm_Send(Handle32 channel, std::int32_t count, const char* bytes, const char* peer,
                         std::int32_t mode) override {
    log.push_back("send " + std::to_string(channel) + " " +
                  std::string(bytes, static_cast<std::size_t>(count)) + " to " + peer + " mode " +
                  std::to_string(mode));
    return 0;
  }
};

class CountingWaiter : public Waiter {
 public:
  std::vector<std::string>& log;
  explicit CountingWaiter(std::vector<std::string>& l) : log(l) {}
  void Wait() override { log.push_back("wait"); }
};

struct WorkerRun {
  std::vector<std::string> log;
  std::vector<std::wstring> shown;
  ScriptedComm comm{log};
  std::wstring failing_text;  // its display throws
  test::RecordingActivityLog activity;

  void Worker(std::deque<Answer> answers) {
    comm.answers = std::move(answers);
    CountingWaiter waiter(log);
    RunTextWorker(
        comm, 0x77, waiter,
        [this](const std::wstring& text) {
          if (text == failing_text) throw std::runtime_error("display failed");
          shown.push_back(text);
          log.push_back("shown");
        },
        activity, [this] { return !comm.answers.empty(); });
  }
};

const std::string kAck = "send 119 Barcode angekommen - richtig!! to 127.0.0.1 mode 2";

TEST(TextWorker, ShowsEachTextAndThenAcknowledgesIt) {
  WorkerRun run;
  run.Worker({{"4006381333931", 13},
              {"Gr\xFC\xDF"
               "e",
               5}});
  EXPECT_EQ(run.shown, (std::vector<std::wstring>{L"4006381333931", L"Gr\u00FC\u00DFe"}));
  EXPECT_EQ(run.log, (std::vector<std::string>{"wait", "receive 13", "shown", kAck, "wait", "receive 5",
                                               "shown", kAck}));
}

// The acknowledgement is the terminal's receipt that someone saw the text.
TEST(TextWorker, ATextWhoseDisplayFailedIsNotAcknowledged) {
  WorkerRun run;
  run.failing_text = L"1";
  EXPECT_THROW(run.Worker({{"1", 1}, {"2", 1}}), std::runtime_error);
  EXPECT_EQ(run.log, (std::vector<std::string>{"wait", "receive 1"}));
  EXPECT_TRUE(run.shown.empty());
  EXPECT_EQ(run.activity.lines, std::vector<std::wstring>{L"Text empfangen: 1"});
}

TEST(TextWorker, EachTextAndItsAcknowledgementAreLogged) {
  WorkerRun run;
  run.Worker({{"4006381333931", 13}, {"", 0}});
  EXPECT_EQ(run.activity.lines, (std::vector<std::wstring>{L"Text empfangen: 4006381333931",
                                                           L"Text quittiert, Comm_Send Ergebnis 0"}));
}

TEST(TextWorker, NothingOrAnImpossibleCountIsNotShown) {
  for (std::int32_t count : {0, -1, -5, 4097, 5000, INT32_MIN}) {
    SCOPED_TRACE(count);
    WorkerRun run;
    run.Worker({{std::string(4096, 'x'), count}});
    EXPECT_TRUE(run.shown.empty());
    EXPECT_EQ(run.log, (std::vector<std::string>{"wait", "receive " + std::to_string(count)}));
  }
}

TEST(TextWorker, FullBufferIsShownWholeAndTextEndsAtItsFirstZero) {
  WorkerRun run;
  // The 4096 bytes fill the buffer; a stale tail after a shorter text must not show.
  run.Worker({{std::string(4096, 'A'), 4096}, {std::string("abc\0def", 7), 7}, {"xy", 2}});
  ASSERT_EQ(run.shown.size(), 3u);
  EXPECT_EQ(run.shown[0], std::wstring(4096, L'A'));
  EXPECT_EQ(run.shown[1], L"abc");
  EXPECT_EQ(run.shown[2], L"xy");
}

TEST(TextWorker, AddressBufferStartsAsThePeerAndAcksIgnoreTheSender) {
  WorkerRun run;
  run.Worker({{"1", 1}, {"2", 1}});
  EXPECT_EQ(run.comm.addresses_seen.front(), "127.0.0.1");
  EXPECT_EQ(run.log.back(), kAck);  // not to 10.1.2.3
}

}  // namespace
}  // namespace tandor
