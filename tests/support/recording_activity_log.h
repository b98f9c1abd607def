#pragma once
#include <string>
#include <vector>

#include "activity_log.h"

namespace tandor::test {

// Keeps the lines of the activity log in order, each delivered file and each
// state shown for attention.
class RecordingActivityLog : public ActivityLog {
 public:
  void Write(const std::wstring& line) override { lines.push_back(line); }
  void Delivered(const std::string& file) override { delivered.push_back(file); }
  void Attention(const std::wstring& text) override { attention.push_back(text); }
  std::vector<std::wstring> lines;
  std::vector<std::string> delivered;
  std::vector<std::wstring> attention;
};

}  // namespace tandor::test
