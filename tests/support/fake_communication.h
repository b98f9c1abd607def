#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "communication_library.h"

namespace tandor::test {

// Communication library as the test sets it up. As built, its channel never
// opens and nothing arrives. Every call is recorded with its arguments in one
// call log: its own, or one the test shares with other fakes to see the order.
class FakeCommunication : public CommunicationLibrary {
  std::vector<std::string> own_calls_;  // before the reference that may name it

 public:
  // One answer of Comm_Receive: the bytes it places (at most the capacity) and
  // the count it reports, which need not match.
  struct Received {
    std::string bytes;
    std::int32_t count;
  };

  FakeCommunication() : calls(own_calls_) {}
  explicit FakeCommunication(std::vector<std::string>& shared) : calls(shared) {}
  FakeCommunication(const FakeCommunication&) = delete;
  FakeCommunication& operator=(const FakeCommunication&) = delete;

  std::vector<std::string>& calls;
  Handle32 open_result = 0;
  std::int32_t set_event_result = 1;
  std::int32_t send_result = 0;
  std::deque<Received> received;  // taken in order; once empty, nothing arrives
  std::string sender;             // written to the address buffer when not empty
  int opens = 0;
  NotifyTarget* last_target = nullptr;
  std::vector<std::string> addresses_seen;  // the address buffers as handed in

  Handle32 Comm_Open(std::int32_t a, std::int32_t b, std::int32_t c, NotifyTarget* target) override {
    ++opens;
    last_target = target;
    calls.push_back("Comm_Open(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) +
                    ")");
    return open_result;
  }
  std::int32_t Comm_SetEvent(Handle32 channel, void* event) override {
    calls.push_back("Comm_SetEvent(" + Hex(channel) + "," +
                    Hex(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(event))) + ")");
    return set_event_result;
  }
  std::int32_t Comm_Receive(Handle32 channel, char* buffer, std::int32_t capacity, char* address16) override {
    addresses_seen.emplace_back(address16, ::strnlen(address16, kPeerAddressBytes));
    if (!sender.empty()) std::memcpy(address16, sender.c_str(), std::min<std::size_t>(sender.size() + 1, 16));
    std::int32_t count = 0;
    if (!received.empty()) {
      const Received r = received.front();
      received.pop_front();
      std::memcpy(buffer, r.bytes.data(),
                  std::min<std::size_t>(r.bytes.size(), static_cast<std::size_t>(capacity)));
      count = r.count;
    }
    calls.push_back("Comm_Receive(" + Hex(channel) + "," + std::to_string(capacity) +
                    ")=" + std::to_string(count));
    return count;
  }
  std::int32_t Comm_Send(Handle32 channel, std::int32_t count, const char* bytes, const char* peer,
                         std::int32_t mode) override {
    calls.push_back("Comm_Send(" + Hex(channel) + ",\"" +
                    std::string(bytes, static_cast<std::size_t>(count)) + "\"," + peer + "," +
                    std::to_string(mode) + ")");
    return send_result;
  }

 private:
  static std::string Hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%#x", v);
    return b;
  }
};

}  // namespace tandor::test
