#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "device_link.h"
#include "transfer.h"
#include "transfer_cycle.h"

namespace tandor {

class TDorir;

// The main window seen by the transfer: its controls read at the moment a
// step needs them.
class DorirTransferHost final : public TransferHost {
 public:
  explicit DorirTransferHost(TDorir& form) : form_(form) {}
  TerminalLibrary& Library() override;
  std::wstring SourceDatei() const override;
  std::wstring Sicherungspfad() const override;
  std::wstring Ausgabepfad() const override;
  std::wstring LockupDatei() const override;
  std::wstring CsvDatei() const override;
  std::wstring LockupGeraet() const override;
  std::wstring ExportDatei() const override;
  bool DateiLoeschen() const override;
  bool FormatAendern() const override;
  bool Lockup() const override;
  LocalTime Now() override;
  bool ConvertToCsv(const std::string& local) override;
  MessageSink& Messages() override;
  ActivityLog& Log() override;
  UndeletedDeliveries& Undeleted() override { return undeleted_; }

 private:
  TDorir& form_;
  UndeletedDeliveries undeleted_;
};

// The main window seen by the poll, the WLAN listener and the text channel.
class DorirLinkHost final : public DeviceLinkHost {
 public:
  explicit DorirLinkHost(TDorir& form) : form_(form) {}
  TerminalLibrary& Terminal() override;
  CommunicationLibrary& Communication() override;
  int InterfaceKind() override;
  std::wstring ComPort() override;
  std::wstring WlanPortText() override;
  std::uint32_t WindowHandle32() override;
  MessageSink& Messages() override;
  void TransferFromDevice(Handle32 handle) override;
  void ServeTerminal(Handle32 handle, const std::wstring& terminal) override;
  ActivityLog& Log() override;
  std::unique_ptr<DataEvent> CreateDataEvent() override;
  void StartTextWorker(Handle32 channel, std::unique_ptr<DataEvent> event) override;

 private:
  TDorir& form_;
};

// The main window seen by the timer tick.
class DorirCycleHost final : public TransferCycleHost {
 public:
  explicit DorirCycleHost(TDorir& form) : form_(form) {}
  void StopTimer() override;
  void StartTimer() override;
  void SetInterval(int ms) override;
  void HideWindow() override;
  Handle32 ListenerHandle() override;
  bool Meldungen() override;
  void RegisterWlanListener() override;
  void Button2Click() override;
  void OpenTextChannel() override;
  void ShowFailure(const std::exception_ptr& failure) override;
  std::wstring FailureText(const std::exception_ptr& failure) override;

 private:
  TDorir& form_;
};

// What the text channel's worker calls to have a text shown: it runs the
// display on the user-interface thread and returns when the box is closed. A
// display that fails is shown there in the standard box and fails here too,
// so the worker does not acknowledge a text nobody saw.
std::function<void(const std::wstring&)> ShowOnUiThread(MessageSink& messages);

}  // namespace tandor
