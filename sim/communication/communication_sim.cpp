// A stand-in for the text channel's library: a UDP socket on 127.0.0.1 that
// queues the datagrams it receives, signals the caller's event for each, and
// sends acknowledgements to a loopback peer on the next port. Strict about the
// constants the system passes; every call is logged to comm.log in the root.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "library_abi.h"

namespace {

using Word = std::int32_t;
using UWord = std::uint32_t;

using Target = tandor::NotifyTarget;

// One received datagram: the payload with any zero bytes kept, and the sender's dotted IPv4
// address without its port.
struct Datagram {
  std::string bytes;
  std::string from;
};

// Shared between the handle table and the receiver thread. The socket and port are set before that
// thread starts and stay unchanged, so they are read without the mutex.
struct Channel {
  SOCKET socket = INVALID_SOCKET;
  int port = 0;
  std::mutex mutex;  // guards queue and event together, so no wake-up is lost
  std::deque<Datagram> queue;
  HANDLE event = nullptr;
};

std::mutex g_channels_mutex;
// Comm_Open adds entries and nothing takes them out, so a handle stays known until the process
// ends.
std::map<UWord, std::shared_ptr<Channel>> g_channels;
UWord g_next_handle = 0x101;
std::mutex g_log_mutex;

// Looks up the module that holds this function's own address, which gives the DLL's folder rather
// than the program's. The result ends in a separator, or is empty if the path did not fit.
std::string ModuleFolder() {
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ModuleFolder), &self);
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
  // A path that was cut returns the full buffer size, so n equal to MAX_PATH is treated as no path
  // at all.
  std::string folder(path, n < MAX_PATH ? n : 0);
  const auto slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

// The process environment, not the C runtime's copy, so a host that sets a
// variable after start-up is heard.
std::optional<std::string> Env(const std::string& name) {
  char value[1024];
  const DWORD n = GetEnvironmentVariableA(name.c_str(), value, sizeof value);
  // 0 stands for an unset or an empty variable; a value that does not fit returns the size it
  // needs. Both count as not set, so a string returned from here has at least one character.
  if (n == 0 || n >= sizeof value) return std::nullopt;
  return std::string(value, n);
}

// Callers append file names directly, so the result must end in a separator. It cannot be empty,
// which back() relies on.
std::string Root() {
  std::string root = Env("TANDOR_SIM_ROOT").value_or(ModuleFolder() + "terminals");
  if (root.back() != '\\' && root.back() != '/') root += '\\';
  return root;
}

// Opens, appends and closes for each line, so the log can be read while the system runs. The lock
// keeps lines of different threads apart. A failure to write is dropped, since logging must not
// change a call's result.
void Log(const std::string& line) {
  std::lock_guard lock(g_log_mutex);
  const std::string root = Root();
  CreateDirectoryA(root.c_str(), nullptr);
  const HANDLE f =
      CreateFileA((root + "comm.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
}

std::string Trim(std::string s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// A fault to inject: TANDOR_COMM_<key> in the environment, else key=value in
// <root>comm.ini, read on every call so a test can change it between calls.
std::optional<long> Fault(const char* key) {
  std::string value;
  // A variable that is set hides comm.ini for this key, even if its value turns out not to be a
  // number.
  if (const auto env = Env(std::string("TANDOR_COMM_") + key)) {
    value = *env;
  } else if (FILE* f = std::fopen((Root() + "comm.ini").c_str(), "rb")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      const std::string text = line;
      const auto eq = text.find('=');
      // The search runs on after a match, so the last of several equal keys wins. Keys are
      // compared with case.
      if (eq != std::string::npos && Trim(text.substr(0, eq)) == key) value = Trim(text.substr(eq + 1));
    }
    std::fclose(f);
  }
  if (value.empty()) return std::nullopt;
  char* end = nullptr;
  // Base 0 takes decimal, 0x for hex and a leading 0 for octal, so 010 means 8. Text left over, as
  // in 5x, makes the setting count as absent.
  const long v = std::strtol(value.c_str(), &end, 0);
  if (*end != '\0') return std::nullopt;
  return v;
}

std::string Hex(std::uintptr_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
  return b;
}

// Takes a length instead of relying on a terminator, so zero bytes are logged too. Quotes,
// backslashes and bytes outside printable ASCII are escaped: the bytes 41 0D come out as "A\x0D".
std::string Quoted(const char* bytes, std::size_t n) {
  std::string q = "\"";
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      q += static_cast<char>(c);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      q += b;
    }
  }
  return q + "\"";
}

// Hands out shared ownership, so the caller can use the channel after the table's lock is
// released. An unknown handle gives null.
std::shared_ptr<Channel> Find(UWord handle) {
  std::lock_guard lock(g_channels_mutex);
  const auto it = g_channels.find(handle);
  return it == g_channels.end() ? nullptr : it->second;
}

std::string AddressText(const sockaddr_in& a) {
  // The address is stored in network order, so its bytes already lie in the order they are
  // written. The longest text has 15 characters and fills the buffer with its terminator.
  const auto* b = reinterpret_cast<const unsigned char*>(&a.sin_addr);
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

DWORD WINAPI Receiver(void* param) {
  // Takes over the heap copy made by Comm_Open; this reference keeps the channel alive for as long
  // as the thread uses it.
  std::unique_ptr<std::shared_ptr<Channel>> owned(static_cast<std::shared_ptr<Channel>*>(param));
  Channel& ch = **owned;
  // Larger than the biggest UDP payload over IPv4, 65507 bytes, so a datagram is not cut here;
  // cutting to the caller's capacity is left to Comm_Receive.
  std::string buffer(65536, '\0');
  for (;;) {
    sockaddr_in from{};
    int from_len = sizeof from;
    // Blocks without holding the mutex, so the exported calls can go on while no datagram arrives.
    const int n = recvfrom(ch.socket, buffer.data(), static_cast<int>(buffer.size()), 0,
                           reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n == SOCKET_ERROR) {
      // An acknowledgement to a port nobody listens on comes back as a reset.
      const int error = WSAGetLastError();
      if (error == WSAECONNRESET || error == WSAEMSGSIZE) continue;
      Log("receiver ended, error " + std::to_string(error));
      return 0;
    }
    std::lock_guard lock(ch.mutex);
    ch.queue.push_back({buffer.substr(0, static_cast<std::size_t>(n)), AddressText(from)});
    // Before Comm_SetEvent there is no event to signal; the datagram then waits in the queue.
    if (ch.event) SetEvent(ch.event);
  }
}

bool StartWinsock() {
  // A static local is initialised once even with several threads, and a failed start is
  // remembered, not tried again.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace

extern "C" {

// Opens the UDP socket, starts its receiver and returns a handle, or 0 on failure. The target is
// checked for null and logged, but not kept: arrivals are reported through the event of
// Comm_SetEvent.
UWord WINAPI Comm_Open(Word a, Word b, Word c, Target* target) {
  std::string call =
      "Comm_Open(" + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) + ", ";
  call += target ? "{" + Hex(target->window) + ", " + Hex(target->connect_message) + ", " +
                       Hex(target->other_message) + "})"
                 : "null)";
  if (a != 3 || b != 2000 || c != 0 || !target) {
    Log("VIOLATION " + call + ": expected (3, 2000, 0, target)");
    Log(call + " = 0");
    return 0;
  }
  // Comes after the argument check, so a wrong call is logged as a violation even with a fault
  // set. The injected value is returned without opening a channel.
  if (const auto fault = Fault("Comm_Open")) {
    Log(call + " = " + Hex(static_cast<UWord>(*fault)) + " (injected)");
    return static_cast<UWord>(*fault);
  }
  auto ch = std::make_shared<Channel>();
  ch->port = b;
  if (StartWinsock()) ch->socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<u_short>(b));
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // If Winsock did not start, the socket is still invalid and ends up here as well. Binding also
  // fails while another channel or program holds the port.
  if (ch->socket == INVALID_SOCKET ||
      bind(ch->socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    // The error code is read before closesocket, which could replace it.
    Log(call + " = 0 (cannot bind 127.0.0.1:" + std::to_string(b) + ", error " +
        std::to_string(WSAGetLastError()) + ")");
    if (ch->socket != INVALID_SOCKET) closesocket(ch->socket);
    return 0;
  }
  // The receiver runs until the process ends: keep this DLL mapped that long.
  HMODULE pinned = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCSTR>(&Receiver), &pinned);
  // The thread gets a pointer to its own shared_ptr. Ownership passes on only once the thread
  // exists; on failure the unique_ptr frees it.
  auto param = std::make_unique<std::shared_ptr<Channel>>(ch);
  const HANDLE thread = CreateThread(nullptr, 0, Receiver, param.get(), 0, nullptr);
  if (!thread) {
    closesocket(ch->socket);
    Log(call + " = 0 (no receiver thread)");
    return 0;
  }
  static_cast<void>(param.release());  // the thread owns it now
  CloseHandle(thread);
  UWord handle;
  {
    // The receiver is already running, so datagrams may be queued before the caller knows the
    // handle.
    std::lock_guard lock(g_channels_mutex);
    handle = g_next_handle++;
    g_channels[handle] = ch;
  }
  Log(call + " = " + Hex(handle));
  return handle;
}

// Returns 0 for success, unlike Comm_Open, where 0 is the failure. A second call replaces the
// event.
Word WINAPI Comm_SetEvent(UWord channel, HANDLE event) {
  const std::string call =
      "Comm_SetEvent(" + Hex(channel) + ", " + Hex(reinterpret_cast<std::uintptr_t>(event)) + ")";
  const auto ch = Find(channel);
  if (!ch || !event) {
    Log("VIOLATION " + call + ": unknown channel or no event");
    Log(call + " = 1");
    return 1;
  }
  if (const auto fault = Fault("Comm_SetEvent")) {
    Log(call + " = " + std::to_string(*fault) + " (injected)");
    return static_cast<Word>(*fault);
  }
  {
    std::lock_guard lock(ch->mutex);
    ch->event = event;
    // Datagrams that came in before this call found no event to signal, so the wake-up is made up
    // for here.
    if (!ch->queue.empty()) SetEvent(event);
  }
  Log(call + " = 0");
  return 0;
}

// Copies the next datagram (at most capacity bytes) and writes its sender into
// address16. The event belongs to the caller, who never resets it; this
// library resets it when a call finds nothing queued, so a waiting caller
// sleeps until the next datagram instead of spinning.
Word WINAPI Comm_Receive(UWord channel, char* buffer, Word capacity, char* address16) {
  std::string call = "Comm_Receive(" + Hex(channel) + ", capacity " + std::to_string(capacity) + ")";
  const auto ch = Find(channel);
  // A violation returns 0 just as an empty queue does; the log tells the two apart.
  if (!ch || !buffer || !address16 || capacity != 4096) {
    Log("VIOLATION " + call + ": expected a known channel, buffers and capacity 4096");
    Log(call + " = 0");
    return 0;
  }
  Datagram d;
  {
    std::lock_guard lock(ch->mutex);
    // The check and the reset share one lock with the receiver's push. Otherwise a datagram
    // arriving between them would have its signal wiped and lie unnoticed in the queue.
    if (ch->queue.empty()) {
      if (ch->event) ResetEvent(ch->event);
      Log(call + " = 0");
      return 0;
    }
    d = std::move(ch->queue.front());
    ch->queue.pop_front();
  }
  // The datagram has already left the queue, so what exceeds the capacity is lost: of 5000 bytes,
  // 4096 are copied and 904 dropped.
  const std::size_t n = d.bytes.size() < static_cast<std::size_t>(capacity) ? d.bytes.size() : capacity;
  std::memcpy(buffer, d.bytes.data(), n);
  const std::size_t a = d.from.size() < 15 ? d.from.size() : 15;
  std::memcpy(address16, d.from.data(), a);
  address16[a] = '\0';
  Word result = static_cast<Word>(n);
  std::string note = n < d.bytes.size() ? " (truncated from " + std::to_string(d.bytes.size()) + ")" : "";
  // Read after the datagram was taken and copied, so the fault changes the returned number and
  // nothing else.
  if (const auto fault = Fault("receive_result")) {
    result = static_cast<Word>(*fault);
    note += " (injected)";
  }
  Log(call + " = " + std::to_string(result) + " " + Quoted(buffer, n) + " from " + d.from + note);
  return result;
}

Word WINAPI Comm_Send(UWord channel, Word count, const char* bytes, const char* peer, Word mode) {
  // Looks at no more than 16 bytes. A length of 16 means no terminator was found, and the check
  // below refuses such a peer.
  const std::size_t peer_len = peer ? strnlen(peer, 16) : 0;
  const std::string peer_text = peer ? std::string(peer, peer_len) : "null";
  std::string call =
      "Comm_Send(" + Hex(channel) + ", " + std::to_string(count) + ", " +
      (bytes && count > 0 && count <= 65507 ? Quoted(bytes, static_cast<std::size_t>(count)) : "-") + ", " +
      peer_text + ", " + std::to_string(mode) + ")";
  const auto ch = Find(channel);
  in_addr address{};
  // The first byte of the address must be 127, so nothing leaves this machine.
  const bool loopback = peer && peer_len < 16 && inet_pton(AF_INET, peer, &address) == 1 &&
                        reinterpret_cast<const unsigned char*>(&address)[0] == 127;
  // 65507 is the largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of UDP
  // header. A count of 0 may come with null bytes.
  if (!ch || mode != 2 || count < 0 || count > 65507 || (count > 0 && !bytes) || !loopback) {
    Log("VIOLATION " + call + ": expected a known channel, a loopback peer, mode 2 and a datagram's count");
    Log(call + " = 1");
    return 1;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  // One above the channel's own port: a channel on 2000 sends to 2001.
  to.sin_port = htons(static_cast<u_short>(ch->port + 1));
  to.sin_addr = address;
  const int sent = sendto(ch->socket, bytes, count, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  const Word result = sent == count ? 0 : WSAGetLastError();
  Log(call + " = " + std::to_string(result) + " to " + peer_text + ":" + std::to_string(ch->port + 1));
  return result;
}

}  // extern "C"
