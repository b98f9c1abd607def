#pragma once
#include <string>
#include <vector>

#include "activity_log.h"

namespace tandor::test {

// Keeps the lines of the activity log in order, and each delivered file.
class RecordingActivityLog : public ActivityLog {
 public:
  void Write(const std::wstring& line) override { lines.push_back(line); }
  void Delivered(const std::string& file) override { delivered.push_back(file); }
  std::vector<std::wstring> lines;
  std::vector<std::string> delivered;
};

}  // namespace tandor::test
