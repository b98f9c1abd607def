#pragma once
#include <string>
#include <vector>

#include "communication_library.h"
#include "terminal_library.h"

namespace tandor::test {

// Terminal library without terminals: records the operations called.
struct RecordingTerminal : TerminalLibrary {
  std::vector<std::string> calls;
  std::int32_t usb_count = -1;
  std::int32_t TD_Prepare(std::int32_t) override { return Call("TD_Prepare", 0); }
  std::int32_t TD_USBEnumerate() override { return Call("TD_USBEnumerate", usb_count); }
  std::int32_t TD_USBNameLength() override { return Call("TD_USBNameLength", 0); }
  std::int32_t TD_USBName(std::int32_t, char*, std::int32_t*) override { return Call("TD_USBName", 0); }
  Handle32 TD_Open(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t, std::int32_t, NotifyTarget*) override {
    return static_cast<Handle32>(Call("TD_Open", 0));
  }
  std::int32_t TD_Close(Handle32) override { return Call("TD_Close", 0); }
  std::int32_t TD_MSGRegister(Handle32, std::uint32_t) override { return Call("TD_MSGRegister", 1); }
  std::int32_t TD_MSGReceive(std::uint32_t, std::uint32_t*, std::uint32_t*, std::uint32_t*, char*,
                             char*) override {
    return Call("TD_MSGReceive", 1);
  }
  std::int32_t TD_DirList(Handle32, const char*, std::int32_t* count, char*, std::int32_t*) override {
    *count = 0;
    return Call("TD_DirList", 0);
  }
  std::int32_t TD_FileDownload(Handle32, const char*, const char*, std::int32_t) override {
    return Call("TD_FileDownload", 1);
  }
  std::int32_t TD_FileDelete(Handle32, const char*) override { return Call("TD_FileDelete", 1); }
  std::int32_t TD_FileUpload(Handle32, const char*, const char*, std::int32_t, std::int32_t) override {
    return Call("TD_FileUpload", 1);
  }

 private:
  std::int32_t Call(const char* name, std::int32_t result) {
    calls.emplace_back(name);
    return result;
  }
};

// Communication library whose channel never opens.
struct ClosedCommunication : CommunicationLibrary {
  int opens = 0;
  Handle32 Comm_Open(std::int32_t, std::int32_t, std::int32_t, NotifyTarget*) override {
    ++opens;
    return 0;
  }
  std::int32_t Comm_SetEvent(Handle32, void*) override { return 1; }
  std::int32_t Comm_Receive(Handle32, char*, std::int32_t, char*) override { return 0; }
  std::int32_t Comm_Send(Handle32, std::int32_t, const char*, const char*, std::int32_t) override {
    return 0;
  }
};

}  // namespace tandor::test
