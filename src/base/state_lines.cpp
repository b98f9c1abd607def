/*
 * Folds repeated reports under one key into a single log line and a closing summary. Report
 * compares against the entry held for the key; a change of state and End both go through Close,
 * which stays silent for a state seen once.
 */
#include "state_lines.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace tandor {
namespace {

std::wstring TimeText(const ClockReading& t) {
  wchar_t text[16];
  std::swprintf(text, std::size(text), L"%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

}  // namespace

void StateLines::Report(std::string_view key, const std::wstring& line, const std::wstring& state) {
  const std::wstring& now_state = state.empty() ? line : state;
  const auto it = std::ranges::find(states_, key, &State::key);
  if (it != states_.end() && it->state == now_state) {
    ++it->count;
    return;
  }
  const ClockReading now = clock_ ? clock_() : ClockReading{};
  if (it != states_.end()) {
    // Close reads the old line, start time and count, so it has to run before the assignment
    // replaces them.
    Close(*it);
    *it = State{std::string(key), line, now_state, now, 1};
  } else if (states_.size() < kMaxKeys) {
    states_.push_back(State{std::string(key), line, now_state, now, 1});
  }
  // With the table full a new key is not stored, so End later finds nothing to close for it.
  log_.Write(line);
}

void StateLines::End(std::string_view key) {
  const auto it = std::ranges::find(states_, key, &State::key);
  if (it == states_.end()) return;
  Close(*it);
  states_.erase(it);
}

void StateLines::Close(const State& state) {
  if (state.count > 1) {
    log_.Write(L"Ende: " + state.line + L" (seit " + TimeText(state.since) + L", " +
               std::to_wstring(state.count) + L"-mal)");
  }
}

}  // namespace tandor
