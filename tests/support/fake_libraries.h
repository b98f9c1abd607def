/*
 * Presets a terminal library's scripts so that code under test can call its operations without
 * each test scripting them. Tests then replace single scripts or change usb_count.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scripted_terminal.h"
#include "terminal_library.h"

namespace tandor::test {

// Terminal library without terminals, scripted as an empty bus answers;
// records the operations called.
struct RecordingTerminal : ScriptedTerminal {
  std::int32_t usb_count = -1;
  RecordingTerminal() {
    prepare = Answer(0);
    // Reads usb_count at the call, so a test can change it after construction. The captured this
    // is why copying is deleted.
    usb_enumerate = [this] { return usb_count; };
    usb_name_length = Answer(0);
    usb_name = Answer(0);
    open = Answer<Handle32>(0);
    close = Answer(0);
    msg_register = Answer(1);
    msg_receive = Answer(1);
    dir_list = [](Handle32, const char*, std::int32_t* count, char*, std::int32_t*) {
      *count = 0;
      return 0;
    };
    file_download = Answer(1);
    file_delete = Answer(1);
    file_upload = Answer(1);
  }
  RecordingTerminal(const RecordingTerminal&) = delete;
  RecordingTerminal& operator=(const RecordingTerminal&) = delete;
};

}  // namespace tandor::test
