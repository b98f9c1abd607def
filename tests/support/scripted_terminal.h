/*
 * Routes the terminal library's operations to functions that a test assigns. Each override hands
 * its name, its script and its arguments to Run, which logs the name and then calls the script,
 * whose result goes back to the caller. Answer builds the simplest script, one with a fixed
 * result. The call log and the scripts are plain members without a lock, so a test that uses them
 * from several threads must order the calls itself.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "terminal_library.h"

namespace tandor::test {

// A terminal library that does only what the test scripted. Each operation
// answers through its script, which sees the arguments (to fill buffers,
// write files, record or throw); an operation without a script fails the
// test. Every call is recorded by its name, in order.
class ScriptedTerminal : public TerminalLibrary {
 public:
  // The result type comes first, then the arguments: Script<std::int32_t, Handle32> takes a handle
  // and returns a number.
  template <typename R, typename... Args>
  using Script = std::function<R(Args...)>;

  // The scripts start empty, which Run treats as "must not be called". Their parameter lists have
  // to match the overrides below, since Run passes the arguments straight on.
  Script<std::int32_t, std::int32_t> prepare;
  Script<std::int32_t> usb_enumerate;
  Script<std::int32_t> usb_name_length;
  Script<std::int32_t, std::int32_t, char*, std::int32_t*> usb_name;
  Script<Handle32, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
         std::int32_t, std::int32_t, NotifyTarget*>
      open;
  Script<std::int32_t, Handle32> close;
  Script<std::int32_t, Handle32, std::uint32_t> msg_register;
  Script<std::int32_t, std::uint32_t, std::uint32_t*, std::uint32_t*, std::uint32_t*, char*, char*>
      msg_receive;
  Script<std::int32_t, Handle32, const char*, std::int32_t*, char*, std::int32_t*> dir_list;
  Script<std::int32_t, Handle32, const char*, const char*, std::int32_t> file_download;
  Script<std::int32_t, Handle32, const char*> file_delete;
  Script<std::int32_t, Handle32, const char*, const char*, std::int32_t, std::int32_t> file_upload;

  // Holds names without arguments; a test that cares about arguments records them in its script.
  std::vector<std::string> calls;

  std::int32_t TD_Prepare(std::int32_t mode) override { return Run("TD_Prepare", prepare, mode); }
  std::int32_t TD_USBEnumerate() override { return Run("TD_USBEnumerate", usb_enumerate); }
  std::int32_t TD_USBNameLength() override { return Run("TD_USBNameLength", usb_name_length); }
  std::int32_t TD_USBName(std::int32_t index, char* name, std::int32_t* length) override {
    return Run("TD_USBName", usb_name, index, name, length);
  }
  Handle32 TD_Open(std::int32_t kind, std::int32_t port, std::int32_t z1, std::int32_t z2, std::int32_t z3,
                   std::int32_t z4, std::int32_t z5, std::int32_t flag, NotifyTarget* target) override {
    return Run("TD_Open", open, kind, port, z1, z2, z3, z4, z5, flag, target);
  }
  std::int32_t TD_Close(Handle32 handle) override { return Run("TD_Close", close, handle); }
  std::int32_t TD_MSGRegister(Handle32 listener, std::uint32_t window) override {
    return Run("TD_MSGRegister", msg_register, listener, window);
  }
  std::int32_t TD_MSGReceive(std::uint32_t wparam, std::uint32_t* a, std::uint32_t* b, std::uint32_t* c,
                             char* aux, char* text) override {
    return Run("TD_MSGReceive", msg_receive, wparam, a, b, c, aux, text);
  }
  std::int32_t TD_DirList(Handle32 handle, const char* directory, std::int32_t* count, char* buffer,
                          std::int32_t* size) override {
    return Run("TD_DirList", dir_list, handle, directory, count, buffer, size);
  }
  std::int32_t TD_FileDownload(Handle32 handle, const char* remote, const char* local,
                               std::int32_t flag) override {
    return Run("TD_FileDownload", file_download, handle, remote, local, flag);
  }
  std::int32_t TD_FileDelete(Handle32 handle, const char* remote) override {
    return Run("TD_FileDelete", file_delete, handle, remote);
  }
  std::int32_t TD_FileUpload(Handle32 handle, const char* local, const char* remote, std::int32_t flag1,
                             std::int32_t flag2) override {
    return Run("TD_FileUpload", file_upload, handle, local, remote, flag1, flag2);
  }

 private:
  // R and Args are deduced from the script, Passed from the arguments of the call. Arguments are
  // copied, but a copied pointer still leads to the caller's buffer, so a script can fill name,
  // count or size for the caller.
  template <typename R, typename... Args, typename... Passed>
  R Run(const char* name, const Script<R, Args...>& script, Passed... args) {
    // Logged before the script runs, so a call that throws or has no script still appears in the
    // list.
    calls.emplace_back(name);
    if (!script) {
      // ADD_FAILURE marks the test as failed but does not stop it, so the caller still needs a
      // result to go on with. The cast is there because R is a handle type for TD_Open.
      ADD_FAILURE() << "unscripted call of " << name;
      return static_cast<R>(-1);
    }
    return script(args...);
  }
};

// A script that answers result whatever the arguments.
template <typename R = std::int32_t>
auto Answer(R result) {
  // The generic parameter list lets one lambda fit scripts of different signatures. The result is
  // copied when the script is made, so a later change of the source variable has no effect; a
  // script that should follow a variable needs its own lambda, as does one that fills output
  // buffers.
  return [result](auto&&...) { return result; };
}

}  // namespace tandor::test
