/*
 * Opens connections to terminals and hands each one to the host to be served. USB and Bluetooth
 * are polled by Button2Click, while WLAN terminals arrive as window messages after
 * RegisterWlanListener has opened the port. A separate text channel has its own worker, which
 * receives texts, has them shown and acknowledges them. The handles live in state_, where a
 * nonzero DeviceHandle marks a polled terminal as being served and holds off further polls.
 */
#include "device_link.h"

#include <array>
#include <cstring>
#include <vector>

#include "ansi.h"
#include "length_text.h"
#include "transfer.h"

namespace tandor {
namespace {

// A library that answers a huge or negative name length must not make us
// allocate wildly; real USB names are a few dozen bytes.
constexpr std::int32_t kMaxUsbNameLength = 4096;

}  // namespace

std::optional<std::int32_t> ParsePortText(std::wstring_view text) {
  return ReadLengthText(text);
}

// "COM3" gives "3" and "COM12" gives "12": the first three characters are skipped unchecked and at
// most three more are taken. Shorter text gives an empty result.
std::wstring ComPortNumberText(std::wstring_view com_port) {
  if (com_port.size() < 4) return {};
  return std::wstring(com_port.substr(3, 3));
}

// Has to run before TD_Open or Comm_Open is given the address of NotifyTarget, so that the library
// finds the window and both message numbers there.
void DeviceLink::FillNotifyTarget() {
  state_.NotifyTarget.window = host_.WindowHandle32();
  state_.NotifyTarget.connect_message = WM_TERMINAL_CONNECT;
  state_.NotifyTarget.other_message = WM_TERMINAL_OTHER;
}

void DeviceLink::Button2Click() {
  host_.Terminal().TD_Prepare(1);
  // Serving a terminal can open message boxes, and a poll nested in their message loop must not
  // open a second connection over the one in use.
  if (state_.DeviceHandle != 0) return;
  switch (host_.InterfaceKind()) {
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

// DeviceHandle stays set while the terminal is served and is cleared after the close on both
// paths. If it stayed set after an exception, Button2Click would never poll again.
void DeviceLink::TransferAndClose(const std::wstring& terminal) {
  try {
    host_.ServeTerminal(state_.DeviceHandle, terminal);
  } catch (...) {
    host_.Terminal().TD_Close(state_.DeviceHandle);
    state_.DeviceHandle = 0;
    throw;
  }
  host_.Terminal().TD_Close(state_.DeviceHandle);
  state_.DeviceHandle = 0;
}

void DeviceLink::PollUsb() {
  TerminalLibrary& td = host_.Terminal();
  const std::int32_t n = td.TD_USBEnumerate();
  // A negative answer means no poll at all, while 0 still tries index 0, as the loop includes n.
  if (n < 0) return;
  // i <= n with n at INT32_MAX must not overflow.
  for (std::int64_t i = 0; i <= n; ++i) {
    const auto index = static_cast<std::int32_t>(i);
    {
      std::int32_t length = td.TD_USBNameLength();
      if (length < 0) length = 0;
      if (length > kMaxUsbNameLength) length = kMaxUsbNameLength;
      // The extra byte leaves room for a closing zero and gives the library a valid buffer even
      // when the length is 0.
      std::vector<char> name(static_cast<std::size_t>(length) + 1, '\0');
      td.TD_USBName(index, name.data(), &length);
    }
    // A zero handle just moves the loop on to the next index. An opened terminal is served and
    // closed before the next one is tried.
    state_.DeviceHandle = td.TD_Open(kOpenUsb, index, 0, 0, 0, 0, 0, 1, nullptr);
    if (state_.DeviceHandle != 0) TransferAndClose(L"USB " + std::to_wstring(index));
  }
}

// Unlike PollUsb, which lets exceptions reach its caller, this poll swallows them, those from
// serving the terminal included.
void DeviceLink::PollBluetooth() {
  try {
    const auto port = ParsePortText(ComPortNumberText(host_.ComPort()));
    if (!port) return;
    state_.DeviceHandle = host_.Terminal().TD_Open(kOpenBluetooth, *port, 0, 0, 0, 0, 0, 1, nullptr);
    if (state_.DeviceHandle != 0) TransferAndClose(L"COM" + std::to_wstring(*port));
  } catch (...) {
    // The Bluetooth poll ends silently; TransferAndClose has closed already.
    state_.DeviceHandle = 0;
  }
}

// Each failing path only notes its text in failure, so one box at most is shown, after the try
// block, where an exception from the box is not mistaken for a failed registration.
void DeviceLink::RegisterWlanListener() {
  host_.Terminal().TD_Prepare(1);
  FillNotifyTarget();
  const wchar_t* failure = nullptr;
  try {
    if (const auto port = ParsePortText(host_.WlanPortText())) {
      state_.ListenerHandle =
          host_.Terminal().TD_Open(kOpenWlanListener, *port, 0, 0, 0, 0, 0, 0, &state_.NotifyTarget);
      // The status of this call decides whether the listener counts as open; the handle itself is
      // just logged.
      const std::int32_t status =
          host_.Terminal().TD_MSGRegister(state_.ListenerHandle, state_.NotifyTarget.window);
      if (status != 0) {
        failure = L"TD_MSGRegister fail";
        host_.Log().Write(L"WLAN-Empfang auf Port " + std::to_wstring(*port) + L" nicht geöffnet: Handle " +
                          HandleText(state_.ListenerHandle) + L", TD_MSGRegister Ergebnis " +
                          std::to_wstring(status));
      } else {
        host_.Log().Write(L"WLAN-Empfang auf Port " + std::to_wstring(*port) + L" geöffnet, Handle " +
                          HandleText(state_.ListenerHandle));
      }
    } else {
      failure = L"Port numerischer Wert!";
      host_.Log().Write(L"WLAN-Empfang nicht geöffnet: WLAN-Port \"" + host_.WlanPortText() +
                        L"\" ist keine Zahl");
    }
  } catch (...) {
    failure = L"Port numerischer Wert!";
    host_.Log().Write(L"WLAN-Empfang nicht geöffnet: Fehler beim Anmelden");
  }
  if (failure) {
    // Zero before the box: a tick nested in its modal loop must see the failure.
    state_.ListenerHandle = 0;
    host_.Messages().ShowMessage(failure);
  }
}

// True means the message belonged to the device layer, even when nothing was done about it; false
// leaves it to the caller.
bool DeviceLink::HandleDeviceMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
  switch (message) {
    case WM_TERMINAL_TEXT: {
      std::uint32_t a = 0, b = 0, c = 0;
      std::array<char, kMsgReceiveAuxBytes> aux{};
      std::array<char, kMsgReceiveTextBytes> text{};
      const auto r = host_.Terminal().TD_MSGReceive(static_cast<std::uint32_t>(wparam), &a, &b, &c,
                                                    aux.data(), text.data());
      if (r != 0) {
        host_.Log().Write(L"Text vom Terminal nicht empfangen: TD_MSGReceive Ergebnis " + std::to_wstring(r));
        host_.Messages().ShowMessage(L"Receive message fail");
      } else {
        // The library may fill all 100 bytes without a zero.
        const std::wstring received =
            FromAnsi(std::string_view(text.data(), ::strnlen(text.data(), text.size())));
        host_.Log().Write(L"Text vom Terminal empfangen: " + received);
        host_.Messages().ShowMessage(received);
      }
      return true;
    }
    case WM_TERMINAL_CONNECT: {
      // Handles are 32-bit words, also where lParam is wider.
      const auto handle = static_cast<Handle32>(static_cast<std::uintptr_t>(lparam));
      // A connect is served only while WLAN (2) is the chosen interface; otherwise it is
      // swallowed.
      if (host_.InterfaceKind() == 2 && handle != 0) host_.ServeTerminal(handle, L"WLAN");
      return true;
    }
    case WM_TERMINAL_OTHER:
      return true;
    default:
      return false;
  }
}

// Can be called again after a failure and resumes where it stopped: an open channel is kept, and
// once the worker runs, nothing more is opened.
void DeviceLink::OpenTextChannel() {
  FillNotifyTarget();
  host_.Terminal().TD_Prepare(1);
  if (state_.ChannelHandle == 0) {
    state_.ChannelHandle = host_.Communication().Comm_Open(3, 2000, 0, &state_.NotifyTarget);
    if (state_.ChannelHandle == 0) return ChannelFailed(L"Comm_Open ergab 0");
    host_.Log().Write(L"Textkanal geöffnet, Handle " + HandleText(state_.ChannelHandle));
  }
  if (worker_running_) return;
  auto event = host_.CreateDataEvent();
  if (!event) return ChannelFailed(L"Ereignis nicht angelegt");
  // On failure the event is destroyed on return but the channel stays open, so the next call tries
  // again with a new event.
  if (const auto status = host_.Communication().Comm_SetEvent(state_.ChannelHandle, event->Handle());
      status != 0) {
    return ChannelFailed(L"Comm_SetEvent Ergebnis " + std::to_wstring(status));
  }
  // The worker takes over the event. The flag is set only afterwards, so an exception while
  // starting leaves the way free for another try.
  host_.StartTextWorker(state_.ChannelHandle, std::move(event));
  worker_running_ = true;
  last_channel_failure_.clear();
  host_.Log().Write(L"Textkanal empfängt");
}

// Repeated attempts that fail for the same reason leave a single log line; a different reason is
// logged again.
void DeviceLink::ChannelFailed(const std::wstring& why) {
  if (why == last_channel_failure_) return;
  last_channel_failure_ = why;
  host_.Log().Write(L"Textkanal nicht geöffnet: " + why);
}

void RunTextWorker(CommunicationLibrary& comm, Handle32 channel, Waiter& wait_for_data,
                   const std::function<void(const std::wstring&)>& show_on_ui_thread, ActivityLog& log,
                   const std::function<bool()>& keep_running) {
  // Comm_Receive gets a writable copy of the address, so the constant used for the acknowledgement
  // cannot be changed by it.
  std::array<char, kPeerAddressBytes> address{};
  std::memcpy(address.data(), kPeerAddress, sizeof(kPeerAddress));
  // One byte beyond the capacity, so that the zero set below still fits when a text fills the
  // buffer completely.
  std::vector<char> buffer(kReceiveCapacity + 1, '\0');
  // An empty keep_running means to run forever. It is asked only between rounds, so a worker
  // blocked in Wait does not notice a stop until it wakes.
  while (!keep_running || keep_running()) {
    wait_for_data.Wait();
    const std::int32_t n = comm.Comm_Receive(channel, buffer.data(), kReceiveCapacity, address.data());
    // A count the buffer cannot hold counts as nothing received.
    if (n <= 0 || n > kReceiveCapacity) continue;
    buffer[static_cast<std::size_t>(n)] = '\0';
    // The view ends at the first zero byte, so anything received behind one is dropped.
    const std::wstring text = FromAnsi(std::string_view(buffer.data()));
    log.Write(L"Text empfangen: " + text);
    show_on_ui_thread(text);
    // The acknowledgement goes out after the text has been shown; the length leaves out the
    // literal's closing zero.
    const std::int32_t sent = comm.Comm_Send(channel, static_cast<std::int32_t>(sizeof(kAcknowledgement) - 1),
                                             kAcknowledgement, kPeerAddress, 2);
    log.Write(L"Text quittiert, Comm_Send Ergebnis " + std::to_wstring(sent));
  }
}

}  // namespace tandor
