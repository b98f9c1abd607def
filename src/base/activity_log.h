#pragma once
#include <string>

namespace tandor {

// Where the transfer, the poll and the text channel report what they did, so
// that an unattended run can be followed afterwards. Lines are German, without
// the time (the writer adds it). Never throws, never blocks a transfer.
class ActivityLog {
 public:
  virtual ~ActivityLog() = default;
  virtual void Write(const std::wstring& line) = 0;
  // The data of a terminal has reached its receiver: the CSV file, the
  // unchanged copy or, when neither could be made, the backup copy (a path).
  virtual void Delivered(const std::string& file) { static_cast<void>(file); }
  // A state that stops the collection, for whoever looks at the tool (the
  // tray's tooltip); empty when it has ended.
  virtual void Attention(const std::wstring& text) { static_cast<void>(text); }
};

// Takes every line and keeps none.
ActivityLog& NoActivityLog();

}  // namespace tandor
