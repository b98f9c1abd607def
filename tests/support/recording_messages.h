#pragma once
#include <functional>
#include <string>
#include <vector>

#include "message_sink.h"

namespace tandor::test {

// Takes the system's messages instead of boxes: each text in order, and an
// optional hook where a test records when it came.
class RecordingMessages : public MessageSink {
 public:
  void ShowMessage(const std::wstring& text) override {
    shown.push_back(text);
    if (on_show) on_show(text);
  }
  std::vector<std::wstring> shown;
  std::function<void(const std::wstring&)> on_show;
};

}  // namespace tandor::test
