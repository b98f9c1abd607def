#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "message_sink.h"
#include "setting_table.h"
#include "state_lines.h"

namespace tandor {

// A PC path setting, or a name joined to one, that the ANSI code page cannot
// hold exactly: the library would be handed another file's name.
struct UnholdablePath {
  SettingField field;
  // The caption beside the setting in the settings window.
  std::wstring_view caption;
  // The first character the code page cannot hold (two units for a surrogate pair).
  std::wstring character;

  bool operator==(const UnholdablePath&) const = default;
};

// The PC paths a transfer with these settings would use, in the order of the
// settings window; terminal paths are the terminal's business and not looked at.
std::vector<UnholdablePath> UnholdablePaths(const SettingsSnapshot& settings);

// The box for one such path.
std::wstring UnholdablePathText(const UnholdablePath& path);

// Asked before each piece of work that would use the paths: one box and one
// log line per state, not per tick or per announcement.
class PathGuard {
 public:
  PathGuard(MessageSink& messages, StateLines& states) : messages_(messages), states_(states) {}
  // True when every path in use can be handed over exactly.
  bool Usable(const SettingsSnapshot& settings);

 private:
  MessageSink& messages_;
  StateLines& states_;
  std::wstring shown_;  // the state whose box has been shown; empty when none
};

}  // namespace tandor
