#pragma once
#include <cstdint>

#include "library_abi.h"

namespace tandor {

// TDProtocol.dll as the system calls it: the operations by their export
// ordinals, arguments in the library's order, results as the library gives them.
class TerminalLibrary {
 public:
  virtual ~TerminalLibrary() = default;
  virtual std::int32_t TD_Prepare(std::int32_t mode) = 0;                                       // 108
  virtual std::int32_t TD_USBEnumerate() = 0;                                                   // 105
  virtual std::int32_t TD_USBNameLength() = 0;                                                  // 106
  virtual std::int32_t TD_USBName(std::int32_t index, char* buffer, std::int32_t* length) = 0;  // 107
  // kind, port/index, five zeros, flag (1 for kinds 1 and 2, 0 for 3), target (kind 3 only).
  virtual Handle32 TD_Open(std::int32_t kind, std::int32_t port, std::int32_t z1, std::int32_t z2,
                           std::int32_t z3, std::int32_t z4, std::int32_t z5, std::int32_t flag,
                           NotifyTarget* target) = 0;                                // 101
  virtual std::int32_t TD_Close(Handle32 handle) = 0;                                // 102
  virtual std::int32_t TD_MSGRegister(Handle32 listener, std::uint32_t window) = 0;  // 505
  virtual std::int32_t TD_MSGReceive(std::uint32_t wparam, std::uint32_t* a, std::uint32_t* b,
                                     std::uint32_t* c, char* aux164, char* text100) = 0;  // 507
  virtual std::int32_t TD_DirList(Handle32 handle, const char* directory, std::int32_t* count,
                                  char* buffer1024, std::int32_t* size) = 0;  // 202
  virtual std::int32_t TD_FileDownload(Handle32 handle, const char* remote, const char* local,
                                       std::int32_t flag) = 0;                  // 208
  virtual std::int32_t TD_FileDelete(Handle32 handle, const char* remote) = 0;  // 207
  virtual std::int32_t TD_FileUpload(Handle32 handle, const char* local, const char* remote,
                                     std::int32_t flag1, std::int32_t flag2) = 0;  // 209
};

}  // namespace tandor
