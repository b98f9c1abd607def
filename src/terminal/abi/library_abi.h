#pragma once
// What crosses the boundary to both terminal libraries: word sizes, records,
// buffer sizes and window messages. The simulator libraries include this and
// nothing else of ours.
#include <cstdint>

namespace tandor {

// Handles of both terminal libraries are 32-bit words; 0 means nothing is open.
using Handle32 = std::uint32_t;

// Window messages the terminal library posts to the main window.
inline constexpr unsigned WM_TERMINAL_TEXT = 0x8001;
inline constexpr unsigned WM_TERMINAL_CONNECT = 0x8002;
inline constexpr unsigned WM_TERMINAL_OTHER = 0x8003;

// Handed to both libraries: where to post, and which messages to use.
struct NotifyTarget {
  std::uint32_t window = 0;
  std::uint32_t connect_message = WM_TERMINAL_CONNECT;
  std::uint32_t other_message = WM_TERMINAL_OTHER;
};
static_assert(sizeof(NotifyTarget) == 12);

// One record of a directory listing; only name and extension are read.
struct DirEntry {
  char name[8];
  char ext[3];
  unsigned char rest[21];
};
static_assert(sizeof(DirEntry) == 32);

inline constexpr int kDirListBytes = 1024;
inline constexpr int kDirListMaxEntries = kDirListBytes / static_cast<int>(sizeof(DirEntry));

inline constexpr std::int32_t kOpenBluetooth = 1;
inline constexpr std::int32_t kOpenUsb = 2;
inline constexpr std::int32_t kOpenWlanListener = 3;

inline constexpr int kMsgReceiveAuxBytes = 164;
inline constexpr int kMsgReceiveTextBytes = 100;

}  // namespace tandor
