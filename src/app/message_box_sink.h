#pragma once
#include "application.h"
#include "message_sink.h"

namespace tandor {

// The system's messages as the toolkit's plain boxes.
class MessageBoxSink : public MessageSink {
 public:
  void ShowMessage(const std::wstring& text) override { (void)vcl::ShowMessage(text); }
  bool TryShowMessage(const std::wstring& text) override { return vcl::ShowMessage(text); }
};

}  // namespace tandor
