#pragma once
#include <string>

namespace tandor {

// Every message box of the system goes through one of these, so logic can be
// tested without a screen and end-to-end tests still read the real boxes.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Modal: returns when the user has closed the box.
  virtual void ShowMessage(const std::wstring& text) = 0;
  // The same, for a text that must be seen: false when the box could not be
  // shown at all.
  virtual bool TryShowMessage(const std::wstring& text) {
    ShowMessage(text);
    return true;
  }
  // A box also while failures go to the notification area: a terminal's
  // text, or the answer to what the user just did, is for a person now.
  virtual void ShowText(const std::wstring& text) { ShowMessage(text); }
};

}  // namespace tandor
