#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "activity_log.h"
#include "communication_library.h"
#include "message_sink.h"
#include "setting_table.h"
#include "settings_paths.h"
#include "state_lines.h"
#include "terminal_library.h"
#include "terminal_service.h"
#include "tick_steps.h"

namespace tandor {

// The link's connections; all 0 after start-up.
struct LinkState {
  Handle32 DeviceHandle = 0;    // the polled connection, non-zero only while its transfer runs
  Handle32 ListenerHandle = 0;  // the WLAN listener, kept once registered
  Handle32 ChannelHandle = 0;   // the text channel, kept once opened
  // Both libraries are given the address of this one record: it must not move.
  ::tandor::NotifyTarget NotifyTarget{};
};

// The Windows event the communication library signals when data has arrived.
// Destroying it closes the event.
class DataEvent {
 public:
  virtual ~DataEvent() = default;
  virtual void* Handle() const = 0;
};

// Blocks until the data event is signalled.
class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual void Wait() = 0;
};

// What the link cannot do in portable code: the window the libraries post
// their messages to, the data event and the text channel's worker.
class LinkSystem {
 public:
  virtual ~LinkSystem() = default;
  // Asked for only when the text channel is opened; may be loaded lazily, and
  // throws when it cannot be (the tick then shows the failure).
  virtual CommunicationLibrary& Communication() = 0;
  virtual std::uint32_t WindowHandle32() = 0;
  // Manual reset, not signalled, unnamed; nullptr when it cannot be created.
  virtual std::unique_ptr<DataEvent> CreateDataEvent() = 0;
  // Starts the one worker (RunTextWorker on channel and event) and gives it the
  // event for good: the worker and the event live until the process ends.
  virtual void StartTextWorker(Handle32 channel, std::unique_ptr<DataEvent> event) = 0;
};

// What the link works with. The transfer serves each terminal it opens.
struct LinkPorts {
  TerminalLibrary& terminal;
  // The settings in effect; each step reads the snapshot of its moment.
  const SettingsSource& settings;
  MessageSink& messages;
  ActivityLog& log;
  // Lines that would come every tick.
  StateLines& states;
  LinkSystem& system;
  TerminalService& transfer;
};

// A port number as typed, read as the field layout reads its lengths: leading
// blanks, one optional sign, decimal digits within 32 bits and nothing behind;
// or hexadecimal after "$", "x" or "0x", read as 32 bits.
std::optional<std::int32_t> ParsePortText(std::wstring_view text);

// Characters 4 to 6 of a COM port's name (counted from 1), fewer when shorter.
std::wstring ComPortNumberText(std::wstring_view com_port);

// The poll, the WLAN listener, the library window messages and the text channel.
// Runs on the user-interface thread; the worker runs RunTextWorker.
class DeviceLink final : public TickSteps {
 public:
  explicit DeviceLink(LinkPorts ports) : ports_(ports), paths_(ports.messages, ports.states) {}
  // The libraries hold the address of NotifyTarget: the link never moves.
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  // The poll of the USB terminals or the chosen Bluetooth port. A failure of a
  // USB transfer passes to the caller after the connection has been closed.
  void PollTerminals() override;
  // Its box comes once per state of failure, not on every tick.
  void RegisterWlanListener() override;
  // No transfer runs on paths the ANSI code page cannot hold; its box comes
  // once per state.
  bool PathsUsable() override;
  // The library messages 0x8001..0x8003: true when handled (result 0, not to be
  // passed on). An exception of a WLAN transfer passes to the caller.
  bool HandleDeviceMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);
  void OpenTextChannel() override;
  Handle32 ListenerHandle() const override { return state_.ListenerHandle; }

  bool WorkerRunning() const { return worker_running_; }
  const LinkState& State() const { return state_; }
  LinkState& StateForTesting() { return state_; }

 private:
  class ListenerFailure;
  void FillNotifyTarget();
  // The registration without its box; a failure comes back with the handle zeroed.
  std::optional<ListenerFailure> TryRegisterWlanListener();
  void PollUsb();
  void PollBluetooth();
  void TransferAndClose(const std::wstring& terminal);
  // A failure repeated on every tick is written once, until something changes.
  void ChannelFailed(const std::wstring& why);

  LinkPorts ports_;
  LinkState state_;
  PathGuard paths_;
  std::wstring listener_box_;  // the failure whose box has been shown; empty while open
  bool worker_running_ = false;
  std::wstring last_channel_failure_;
};

// The body of the text channel's worker: wait, receive, have the text shown
// (returns once the box is closed), acknowledge to the peer; each text and its
// acknowledgement go to log. A display that throws passes on and its text stays
// unacknowledged: nobody saw it. Production passes no keep_running and never
// returns; tests use it to end the loop.
void RunTextWorker(CommunicationLibrary& comm, Handle32 channel, Waiter& wait_for_data,
                   const std::function<void(const std::wstring&)>& show_on_ui_thread, ActivityLog& log,
                   const std::function<bool()>& keep_running = {});

}  // namespace tandor
