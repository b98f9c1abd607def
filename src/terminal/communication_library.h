/*
 * Declares the text channel's library as an interface, so that callers can work without the DLL
 * itself, together with the sizes and fixed texts the channel uses.
 */
#pragma once
#include <cstdint>

#include "library_abi.h"

namespace tandor {

inline constexpr int kReceiveCapacity = 4096;
// Room for the longest dotted IPv4 address, 15 characters, and its zero.
inline constexpr int kPeerAddressBytes = 16;
inline constexpr char kPeerAddress[] = "127.0.0.1";
inline constexpr char kAcknowledgement[] = "Barcode angekommen - richtig!!";
// The length sent excludes the terminating zero, hence the minus one.
static_assert(sizeof(kAcknowledgement) - 1 == 30);

// Communication.dll as the system calls it (the text channel).
class CommunicationLibrary {
 public:
  virtual ~CommunicationLibrary() = default;
  virtual Handle32 Comm_Open(std::int32_t a, std::int32_t b, std::int32_t c, NotifyTarget* target) = 0;  // 1
  // event: a Windows event handle.
  virtual std::int32_t Comm_SetEvent(Handle32 channel, void* event) = 0;  // 102
  virtual std::int32_t Comm_Receive(Handle32 channel, char* buffer, std::int32_t capacity,
                                    char* address16) = 0;  // 202
  virtual std::int32_t Comm_Send(Handle32 channel, std::int32_t count, const char* bytes, const char* peer,
                                 std::int32_t mode) = 0;  // 201
};

}  // namespace tandor
