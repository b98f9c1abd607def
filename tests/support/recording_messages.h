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
  // Kept in shown too; here only what must stay a box whatever the notices.
  void ShowText(const std::wstring& text) override {
    texts.push_back(text);
    ShowMessage(text);
  }
  std::vector<std::wstring> shown;
  std::vector<std::wstring> texts;
  std::function<void(const std::wstring&)> on_show;
};

}  // namespace tandor::test
