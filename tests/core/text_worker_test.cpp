/*
 * Runs the text worker's loop to its end on scripted answers and checks what it shows,
 * acknowledges and logs. The fake library, the waiter and the display callback append to the one
 * log in WorkerRun, so a single comparison covers the order across all three. Worker hands over
 * the answers and starts the loop; the destructor then checks the arguments of the logged
 * receives.
 */
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "device_link.h"
#include "fake_communication.h"
#include "recording_activity_log.h"

namespace tandor {
namespace {

class CountingWaiter : public Waiter {
 public:
  std::vector<std::string>& log;
  explicit CountingWaiter(std::vector<std::string>& l) : log(l) {}
  void Wait() override { log.push_back("wait"); }
};

using Received = test::FakeCommunication::Received;

// Members are initialised in declaration order, so log has to stand before comm, which is built
// from it.
struct WorkerRun {
  std::vector<std::string> log;
  std::vector<std::wstring> shown;
  test::FakeCommunication comm{log};
  // Left empty it equals only an empty text, so a run that showed one would throw.
  std::wstring failing_text;  // its display throws
  test::RecordingActivityLog activity;

  WorkerRun() { comm.sender = "10.1.2.3"; }  // the library may write the sender back
  // Every receive, also of a run that threw, takes the channel and the whole buffer.
  ~WorkerRun() {
    for (const std::string& call : log) {
      if (call.starts_with("Comm_Receive(")) {
        EXPECT_TRUE(call.starts_with(kReceive)) << call;
      }
    }
  }

  void Worker(std::deque<Received> answers) {
    comm.received = std::move(answers);
    CountingWaiter waiter(log);
    // The last argument ends the loop: it turns false once the scripted answers are used up.
    RunTextWorker(
        comm, 0x77, waiter,
        [this](const std::wstring& text) {
          // Thrown before either list is touched, so a failed display leaves no entry.
          if (text == failing_text) throw std::runtime_error("display failed");
          shown.push_back(text);
          log.push_back("shown");
        },
        activity, [this] { return !comm.received.empty(); });
  }
  static constexpr const char* kReceive = "Comm_Receive(0x77,4096)=";
};

std::string Receive(std::int32_t count) {
  return WorkerRun::kReceive + std::to_string(count);
}

const std::string kAck = "Comm_Send(0x77,\"Barcode angekommen - richtig!!\",127.0.0.1,2)";

TEST(TextWorker, ShowsEachTextAndThenAcknowledgesIt) {
  WorkerRun run;
  // The second literal is split because a hex escape takes all hex digits after it: in one piece,
  // DF and the letter e would form one escape too large for a char.
  run.Worker({{"4006381333931", 13},
              {"Gr\xFC\xDF"
               "e",
               5}});
  EXPECT_EQ(run.shown, (std::vector<std::wstring>{L"4006381333931", L"Gr\u00FC\u00DFe"}));
  EXPECT_EQ(run.log, (std::vector<std::string>{"wait", Receive(13), "shown", kAck, "wait", Receive(5),
                                               "shown", kAck}));
}

// The acknowledgement is the terminal's receipt that someone saw the text.
TEST(TextWorker, ATextWhoseDisplayFailedIsNotAcknowledged) {
  WorkerRun run;
  run.failing_text = L"1";
  EXPECT_THROW(run.Worker({{"1", 1}, {"2", 1}}), std::runtime_error);
  EXPECT_EQ(run.log, (std::vector<std::string>{"wait", Receive(1)}));
  EXPECT_TRUE(run.shown.empty());
  // The line for the received text is there although its display threw, so it is written before
  // the display.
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
    // The answer holds 4096 bytes whatever the count, so only the count can keep the text from
    // being shown.
    run.Worker({{std::string(4096, 'x'), count}});
    EXPECT_TRUE(run.shown.empty());
    EXPECT_EQ(run.log, (std::vector<std::string>{"wait", Receive(count)}));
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
