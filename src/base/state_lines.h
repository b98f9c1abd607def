#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "activity_log.h"
#include "log_file.h"

namespace tandor {

// A line that would come every tick (a docked terminal without a file, a
// listener that stays closed, the same failure again) is written once per
// change of state: the first time as it is, the repeats only counted, and when
// the state changes or ends, one line that says since when it held and how
// often it came. Each source of such lines reports under its own key.
class StateLines {
 public:
  using Clock = std::function<ClockReading()>;
  // Beyond this many keys lines are written through, never lost.
  static constexpr std::size_t kMaxKeys = 256;

  StateLines(ActivityLog& log, Clock clock) : log_(log), clock_(std::move(clock)) {}

  // The state under key is line: written when it differs from the last line
  // reported under key, counted otherwise. Where the line carries what
  // changes every time without being news (a fresh handle), state names the
  // state instead and is what is compared.
  void Report(std::string_view key, const std::wstring& line, const std::wstring& state = {});
  // The state under key is over: its closing line when it came more than once.
  void End(std::string_view key);

 private:
  struct State {
    std::string key;
    std::wstring line;
    std::wstring state;
    ClockReading since;
    std::size_t count = 0;
  };
  void Close(const State& state);

  ActivityLog& log_;
  Clock clock_;
  std::vector<State> states_;
};

}  // namespace tandor
