/*
 * Connects the terminals to the transfer and runs the text channel. USB and Bluetooth terminals
 * are polled: a handle is opened, served and closed within one call. WLAN terminals come through a
 * registered listener, whose window messages lead to the same transfer. Handles are kept in a
 * shared state, where 0 means closed and a nonzero device handle holds off further polls. The text
 * channel is opened separately, and its worker loop receives, shows and acknowledges texts.
 */
#include "device_link.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "ansi.h"
#include "length_text.h"
#include "terminal_name.h"

namespace tandor {
namespace {

// A library that answers a huge or negative name length must not make us
// allocate wildly; real USB names are a few dozen bytes.
constexpr std::int32_t kMaxUsbNameLength = 4096;

}  // namespace

std::optional<std::int32_t> ParsePortText(std::wstring_view text) {
  return ReadLengthText(text);
}

// "COM12" gives "12": the first three characters are skipped without being compared, and up to
// three after them are kept. Anything shorter than four characters gives empty text.
std::wstring ComPortNumberText(std::wstring_view com_port) {
  if (com_port.size() < 4) return {};
  return std::wstring(com_port.substr(3, 3));
}

// Both libraries are handed a pointer to this one record, so it must be filled before TD_Open or
// Comm_Open gets it. It lives in the state rather than on the stack and so outlasts those calls.
void DeviceLink::FillNotifyTarget() {
  state_.NotifyTarget.window = ports_.system.WindowHandle32();
  state_.NotifyTarget.connect_message = WM_TERMINAL_CONNECT;
  state_.NotifyTarget.other_message = WM_TERMINAL_OTHER;
}

void DeviceLink::PollTerminals() {
  ports_.terminal.TD_Prepare(1);
  // A nonzero handle means a transfer is still under way, for instance when this tick is nested in
  // a message loop that the transfer runs. Opening now would overwrite the handle that
  // TransferAndClose has yet to close.
  if (state_.DeviceHandle != 0) return;
  switch (ports_.settings.Get()->Interface_Auswahl) {
    case 0:
      PollUsb();
      break;
    case 1:
      PollBluetooth();
      break;
    default:
      break;  // WLAN terminals announce themselves
  }
}

// Expects an open DeviceHandle and leaves it closed and 0, also when Serve throws; otherwise each
// later poll would stop at its handle check. The exception is passed on: PollBluetooth swallows
// it, while PollUsb lets it end the round.
void DeviceLink::TransferAndClose(const std::wstring& terminal) {
  try {
    ports_.transfer.Serve(state_.DeviceHandle, terminal);
  } catch (...) {
    ports_.terminal.TD_Close(state_.DeviceHandle);
    state_.DeviceHandle = 0;
    throw;
  }
  ports_.terminal.TD_Close(state_.DeviceHandle);
  state_.DeviceHandle = 0;
}

void DeviceLink::PollUsb() {
  TerminalLibrary& td = ports_.terminal;
  const std::int32_t n = td.TD_USBEnumerate();
  if (n < 0) return;
  // i <= n with n at INT32_MAX must not overflow.
  for (std::int64_t i = 0; i <= n; ++i) {
    const auto index = static_cast<std::int32_t>(i);
    std::string reported;
    {
      std::int32_t length = td.TD_USBNameLength();
      if (length < 0) length = 0;
      if (length > kMaxUsbNameLength) length = kMaxUsbNameLength;
      const auto room = static_cast<std::size_t>(length);
      // One zeroed byte more than the library is told about, so data() is valid even for length 0.
      std::vector<char> name(room + 1, '\0');
      std::int32_t written = length;
      td.TD_USBName(index, name.data(), &written);
      // Never past the buffer, whatever length comes back.
      const std::size_t used = written < 0 ? 0 : std::min(static_cast<std::size_t>(written), room);
      reported.assign(name.data(), used);
    }
    state_.DeviceHandle = td.TD_Open(kOpenUsb, index, 0, 0, 0, 0, 0, 1, nullptr);
    if (state_.DeviceHandle != 0) TransferAndClose(UsbTerminalName(index, reported));
  }
}

void DeviceLink::PollBluetooth() {
  try {
    const auto port = ParsePortText(ComPortNumberText(ports_.settings.Get()->ComPort));
    if (!port) return;
    state_.DeviceHandle = ports_.terminal.TD_Open(kOpenBluetooth, *port, 0, 0, 0, 0, 0, 1, nullptr);
    if (state_.DeviceHandle != 0) TransferAndClose(L"COM" + std::to_wstring(*port));
  } catch (...) {
    // The Bluetooth poll ends silently; TransferAndClose has closed already.
    state_.DeviceHandle = 0;
  }
}

// A listener that did not register. Making one closes what the failed try
// opened and zeroes the handle, and only it shows the box: a tick nested in the
// box's modal loop sees the failure and tries again.
class DeviceLink::ListenerFailure {
 public:
  // The caller's handle is set to 0 before the close, so a throwing TD_Close cannot leave a stale
  // value behind. The handle to close is therefore passed separately, by value; 0 means the try
  // failed before anything was opened.
  ListenerFailure(TerminalLibrary& terminal, Handle32& listener, Handle32 opened, const wchar_t* text,
                  std::wstring state)
      : text_(text), state_(std::move(state)) {
    listener = 0;
    if (opened == 0) return;
    try {
      terminal.TD_Close(opened);
    } catch (...) {
      // The registration's own failure is what the user is told.
    }
  }
  const std::wstring& State() const { return state_; }
  void Tell(MessageSink& messages) const { messages.ShowMessage(text_); }

 private:
  // Held as a bare pointer, so the text must outlive the object; the callers pass literals.
  const wchar_t* text_;
  std::wstring state_;
};

void DeviceLink::RegisterWlanListener() {
  ports_.terminal.TD_Prepare(1);
  FillNotifyTarget();
  const auto failure = TryRegisterWlanListener();
  if (!failure) {
    // After a success, a later failure shows its box again even if it is the same as the last one
    // shown.
    listener_box_.clear();
    return;
  }
  if (failure->State() == listener_box_) return;
  // Remembered before the box: a tick in its modal loop shows no second one.
  listener_box_ = failure->State();
  failure->Tell(ports_.messages);
}

bool DeviceLink::PathsUsable() {
  return paths_.Usable(*ports_.settings.Get());
}

std::optional<DeviceLink::ListenerFailure> DeviceLink::TryRegisterWlanListener() {
  // Tried on every tick while it is not open: each state is written once.
  TerminalLibrary& td = ports_.terminal;
  // Declared outside the try block so that the catch handler can still close it when a call after
  // TD_Open throws.
  Handle32 opened = 0;  // what this try opened, closed again when it fails
  try {
    const std::wstring wlan_port = ports_.settings.Get()->Wlan_port;
    const auto port = ParsePortText(wlan_port);
    if (!port) {
      ports_.states.Report("wlan",
                           L"WLAN-Empfang nicht geöffnet: WLAN-Port \"" + wlan_port + L"\" ist keine Zahl");
      return ListenerFailure(td, state_.ListenerHandle, opened, L"Port numerischer Wert!",
                             L"Port " + wlan_port);
    }
    opened = td.TD_Open(kOpenWlanListener, *port, 0, 0, 0, 0, 0, 0, &state_.NotifyTarget);
    state_.ListenerHandle = opened;
    const std::int32_t status = td.TD_MSGRegister(state_.ListenerHandle, state_.NotifyTarget.window);
    const std::wstring on_port = L"WLAN-Empfang auf Port " + std::to_wstring(*port);
    if (status != 0) {
      // The state text leaves out the handle, which the log line contains: a new handle value on
      // each retry would otherwise make the same failure look new.
      const std::wstring state =
          on_port + L" nicht geöffnet, TD_MSGRegister Ergebnis " + std::to_wstring(status);
      ports_.states.Report("wlan",
                           on_port + L" nicht geöffnet: Handle " + HandleText(state_.ListenerHandle) +
                               L", TD_MSGRegister Ergebnis " + std::to_wstring(status),
                           state);
      return ListenerFailure(td, state_.ListenerHandle, opened, L"TD_MSGRegister fail", state);
    }
    ports_.states.Report("wlan", on_port + L" geöffnet, Handle " + HandleText(state_.ListenerHandle),
                         L"offen " + std::to_wstring(*port));
    return std::nullopt;
  } catch (...) {
    ports_.states.Report("wlan", L"WLAN-Empfang nicht geöffnet: Fehler beim Anmelden");
    return ListenerFailure(td, state_.ListenerHandle, opened, L"Port numerischer Wert!",
                           L"Fehler beim Anmelden");
  }
}

// True means the message was one of the terminal library's and is dealt with, even when receiving
// failed or the connection was turned down; false leaves it to the caller.
bool DeviceLink::HandleDeviceMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
  switch (message) {
    case WM_TERMINAL_TEXT: {
      std::uint32_t a = 0, b = 0, c = 0;
      std::array<char, kMsgReceiveAuxBytes> aux{};
      std::array<char, kMsgReceiveTextBytes> text{};
      const auto r = ports_.terminal.TD_MSGReceive(static_cast<std::uint32_t>(wparam), &a, &b, &c, aux.data(),
                                                   text.data());
      if (r != 0) {
        ports_.log.Write(L"Text vom Terminal nicht empfangen: TD_MSGReceive Ergebnis " + std::to_wstring(r));
        ports_.messages.ShowMessage(L"Receive message fail");
      } else {
        // The library may fill all 100 bytes without a zero.
        const std::wstring received =
            FromAnsi(std::string_view(text.data(), ::strnlen(text.data(), text.size())));
        ports_.log.Write(L"Text vom Terminal empfangen: " + received);
        ports_.messages.ShowText(received);
      }
      return true;
    }
    case WM_TERMINAL_CONNECT: {
      // Handles are 32-bit words, also where lParam is wider.
      const auto handle = static_cast<Handle32>(static_cast<std::uintptr_t>(lparam));
      // One snapshot serves both the interface check and the path check, so they cannot see
      // different settings.
      const auto settings = ports_.settings.Get();
      if (settings->Interface_Auswahl == 2 && handle != 0 && paths_.Usable(*settings))
        ports_.transfer.Serve(handle, L"WLAN");
      return true;
    }
    case WM_TERMINAL_OTHER:
      return true;
    default:
      return false;
  }
}

// Can be called again after a failure and resumes where it stopped: an open channel is kept and
// not opened twice, and a running worker makes the call end early. The event is registered with
// the library before the worker that waits on it starts, and is then handed over to that worker.
void DeviceLink::OpenTextChannel() {
  FillNotifyTarget();
  ports_.terminal.TD_Prepare(1);
  if (state_.ChannelHandle == 0) {
    state_.ChannelHandle = ports_.system.Communication().Comm_Open(3, 2000, 0, &state_.NotifyTarget);
    if (state_.ChannelHandle == 0) return ChannelFailed(L"Comm_Open ergab 0");
    ports_.log.Write(L"Textkanal geöffnet, Handle " + HandleText(state_.ChannelHandle));
  }
  if (worker_running_) return;
  auto event = ports_.system.CreateDataEvent();
  if (!event) return ChannelFailed(L"Ereignis nicht angelegt");
  if (const auto status = ports_.system.Communication().Comm_SetEvent(state_.ChannelHandle, event->Handle());
      status != 0) {
    return ChannelFailed(L"Comm_SetEvent Ergebnis " + std::to_wstring(status));
  }
  ports_.system.StartTextWorker(state_.ChannelHandle, std::move(event));
  worker_running_ = true;
  last_channel_failure_.clear();
  ports_.log.Write(L"Textkanal empfängt");
}

// Repeated attempts that fail for the same reason write one line. A different reason, or the same
// one after a success, is written again.
void DeviceLink::ChannelFailed(const std::wstring& why) {
  if (why == last_channel_failure_) return;
  last_channel_failure_ = why;
  ports_.log.Write(L"Textkanal nicht geöffnet: " + why);
}

// Runs until keep_running returns false, or without end when it is empty. The test comes before
// the wait, so a stop takes effect only once Wait has returned.
void RunTextWorker(CommunicationLibrary& comm, Handle32 channel, Waiter& wait_for_data,
                   const std::function<void(const std::wstring&)>& show_on_ui_thread, ActivityLog& log,
                   const std::function<bool()>& keep_running) {
  std::array<char, kPeerAddressBytes> address{};
  std::memcpy(address.data(), kPeerAddress, sizeof(kPeerAddress));
  // The extra byte takes the closing zero when the library fills all 4096.
  std::vector<char> buffer(kReceiveCapacity + 1, '\0');
  while (!keep_running || keep_running()) {
    wait_for_data.Wait();
    const std::int32_t n = comm.Comm_Receive(channel, buffer.data(), kReceiveCapacity, address.data());
    // A count the buffer cannot hold counts as nothing received.
    if (n <= 0 || n > kReceiveCapacity) continue;
    buffer[static_cast<std::size_t>(n)] = '\0';
    // The text ends at the first zero, so bytes received after an embedded zero are dropped.
    const std::wstring text = FromAnsi(std::string_view(buffer.data()));
    log.Write(L"Text empfangen: " + text);
    show_on_ui_thread(text);
    // Sent after the text has been passed on for display, to the fixed peer address and not to the
    // one Comm_Receive may have written into its buffer.
    const std::int32_t sent = comm.Comm_Send(channel, static_cast<std::int32_t>(sizeof(kAcknowledgement) - 1),
                                             kAcknowledgement, kPeerAddress, 2);
    log.Write(L"Text quittiert, Comm_Send Ergebnis " + std::to_wstring(sent));
  }
}

}  // namespace tandor
