/*
 * Runs a WorkGate against a fake box and a recording log to pin down when boxes appear. Work
 * passed to the gate asks for boxes; the gate holds them back until the work has ended and no
 * other box is open, then shows them one after another. The fake's on_open hook lets a case send
 * in more work while a box is open, so the queue's order, folding and limit become visible.
 */
#include "work_gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "recording_activity_log.h"

namespace tandor {
namespace {

using Kind = BoxDisplay::Kind;

// A modal box: while it is "open", on_open runs, as a box's message loop
// would run what arrives meanwhile.
class Boxes final : public BoxDisplay {
 public:
  bool Show(Kind kind, const std::wstring& text) override {
    ++open;
    most_open = std::max(most_open, open);
    shown.push_back((kind == Kind::kFailure ? L"! " : L"") + text);
    if (on_open) {
      // Moved out and cleared before the call, since the hook may lead to another Show; a hook
      // still in place would then run again inside itself.
      auto run = std::move(on_open);
      on_open = nullptr;
      run();
    }
    --open;
    return answer;
  }
  std::vector<std::wstring> shown;
  std::function<void()> on_open;
  int open = 0;
  int most_open = 0;
  bool answer = true;
};

bool Logged(const test::RecordingActivityLog& log, const std::wstring& line) {
  return std::find(log.lines.begin(), log.lines.end(), line) != log.lines.end();
}

// Widens what() byte by byte, which is right for ASCII messages only. An exception not derived
// from std::exception passes through to the caller.
std::wstring Describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    const std::string what = e.what();
    return std::wstring(what.begin(), what.end());
  }
}

class WorkGateTest : public ::testing::Test {
 protected:
  Boxes boxes;
  test::RecordingActivityLog log;
  // Declared last because it is built from boxes and log; the 4 is the most texts that may wait.
  WorkGate gate{boxes, log, &Describe, 4};
};

TEST_F(WorkGateTest, BoxesComeAfterTheWorkInOrderAndAFailureAsItsBox) {
  std::vector<std::wstring> seen_during_work;
  gate.Run([&] {
    gate.ShowMessage(L"eins");
    gate.ShowMessage(L"zwei");
    seen_during_work = boxes.shown;
    throw std::runtime_error("kaputt");
  });
  EXPECT_TRUE(seen_during_work.empty());
  EXPECT_EQ(boxes.shown, (std::vector<std::wstring>{L"eins", L"zwei", L"! kaputt"}));
  EXPECT_FALSE(gate.BoxOpen());
}

TEST_F(WorkGateTest, WorkWhileABoxIsOpenRunsButItsBoxesWaitTheirTurn) {
  bool ran = false;
  boxes.on_open = [&] {
    gate.Run([&] {
      ran = true;
      gate.ShowMessage(L"innen");
    });
    EXPECT_EQ(boxes.shown.size(), 1u);  // not yet: the outer box is open
    EXPECT_EQ(gate.Waiting(), 1u);
  };
  gate.ShowMessage(L"außen");
  EXPECT_TRUE(ran);
  EXPECT_EQ(boxes.shown, (std::vector<std::wstring>{L"außen", L"innen"}));
  EXPECT_EQ(boxes.most_open, 1);
}

TEST_F(WorkGateTest, IdenticalWaitingTextsFoldIntoOneWithTheirCountInTheLog) {
  boxes.on_open = [&] {
    for (int i = 0; i < 3; ++i) gate.ShowMessage(L"4012345678901");
    gate.ShowFailure(L"4012345678901");  // another kind of box: not folded
  };
  gate.ShowMessage(L"erst");
  EXPECT_EQ(boxes.shown, (std::vector<std::wstring>{L"erst", L"4012345678901", L"! 4012345678901"}));
  EXPECT_TRUE(Logged(log, L"Meldung 3-mal eingegangen, einmal angezeigt: 4012345678901"));
}

TEST_F(WorkGateTest, AFloodKeepsTheNewestAndCountsWhatItDropped) {
  std::vector<int> done;  // per text: 1 shown, 0 not
  boxes.on_open = [&] {
    for (int i = 0; i < 1500; ++i) {
      gate.Run([&, i] {
        gate.ShowThen(L"Text " + std::to_wstring(i), [&done](bool shown) { done.push_back(shown ? 1 : 0); });
      });
      EXPECT_LE(gate.Waiting(), 4u);
    }
  };
  gate.ShowMessage(L"erst");
  // One open box plus the four newest waiting texts, 1496 to 1499, make 5. The other 1496
  // callbacks got false, so done still counts all 1500 answers.
  ASSERT_EQ(boxes.shown.size(), 5u);
  EXPECT_EQ(boxes.shown.back(), L"Text 1499");
  EXPECT_EQ(boxes.shown[1], L"Text 1496");
  EXPECT_EQ(boxes.most_open, 1);
  EXPECT_EQ(done.size(), 1500u);
  EXPECT_EQ(std::count(done.begin(), done.end(), 1), 4);
  EXPECT_TRUE(Logged(log, L"Meldungen verworfen: 1496, es warteten schon 4"));
}

TEST_F(WorkGateTest, ATextWhoseBoxCannotBeShownIsToldSo) {
  boxes.answer = false;
  int answers = 0;
  // Starts as true so that only a callback reporting false can turn it.
  bool shown = true;
  gate.ShowThen(L"niemand sah es", [&](bool s) {
    ++answers;
    shown = s;
  });
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(shown);
}

}  // namespace
}  // namespace tandor
