#include "device_hosts.h"

#include "Unit1.h"
#include "application.h"
#include "text_channel_win.h"

namespace tandor {

TerminalLibrary& DorirTransferHost::Library() {
  return form_.Terminal();
}
std::wstring DorirTransferHost::SourceDatei() const {
  return form_.Source_Datei.Text();
}
std::wstring DorirTransferHost::Sicherungspfad() const {
  return form_.Sicherungspfad.Text();
}
std::wstring DorirTransferHost::Ausgabepfad() const {
  return form_.Ausgabepfad.Text();
}
std::wstring DorirTransferHost::LockupDatei() const {
  return form_.Lockup_Datei.Text();
}
std::wstring DorirTransferHost::CsvDatei() const {
  return form_.CSV_Datei.Text();
}
std::wstring DorirTransferHost::LockupGeraet() const {
  return form_.Lockup_Geraet.Text();
}
std::wstring DorirTransferHost::ExportDatei() const {
  return form_.Export_Datei.Text();
}
bool DorirTransferHost::DateiLoeschen() const {
  return form_.Datei_loeschen.Checked();
}
bool DorirTransferHost::FormatAendern() const {
  return form_.Format_aendern.Checked();
}
bool DorirTransferHost::Lockup() const {
  return form_.Lockup.Checked();
}

LocalTime DorirTransferHost::Now() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

bool DorirTransferHost::ConvertToCsv(const std::string& local) {
  return form_.ConvertToCsv(local);
}
MessageSink& DorirTransferHost::Messages() {
  return form_.Messages();
}
ActivityLog& DorirTransferHost::Log() {
  return form_.Log();
}

TerminalLibrary& DorirLinkHost::Terminal() {
  return form_.Terminal();
}
CommunicationLibrary& DorirLinkHost::Communication() {
  return form_.Communication();
}
int DorirLinkHost::InterfaceKind() {
  return form_.InterfaceKind;
}
std::wstring DorirLinkHost::ComPort() {
  return form_.ComPort;
}
std::wstring DorirLinkHost::WlanPortText() {
  return form_.Wlan_port.Text();
}
std::uint32_t DorirLinkHost::WindowHandle32() {
  return HandleToULong(form_.Handle());
}
MessageSink& DorirLinkHost::Messages() {
  return form_.Messages();
}
void DorirLinkHost::TransferFromDevice(Handle32 handle) {
  form_.TransferFromDevice(handle);
}
void DorirLinkHost::ServeTerminal(Handle32 handle, const std::wstring& terminal) {
  form_.TransferFromDevice(handle, terminal);
}
ActivityLog& DorirLinkHost::Log() {
  return form_.Log();
}
std::unique_ptr<DataEvent> DorirLinkHost::CreateDataEvent() {
  return CreateDataEventWin();
}

void DorirLinkHost::StartTextWorker(Handle32 channel, std::unique_ptr<DataEvent> event) {
  StartTextWorkerThread(form_.Communication(), channel, std::move(event), ShowOnUiThread(form_.Messages()),
                        form_.ProcessWideLog());
}

std::function<void(const std::wstring&)> ShowOnUiThread(MessageSink& messages) {
  return [&messages](const std::wstring& text) {
    std::exception_ptr failure;
    vcl::RunOnUiThread([&] {
      try {
        messages.ShowMessage(text);
      } catch (...) {
        failure = std::current_exception();
        throw;  // to the standard box, on this thread
      }
    });
    if (failure) std::rethrow_exception(failure);
  };
}

void DorirCycleHost::StopTimer() {
  form_.Timer1.SetEnabled(false);
}
void DorirCycleHost::StartTimer() {
  form_.Timer1.SetEnabled(true);
}
void DorirCycleHost::SetInterval(int ms) {
  form_.Timer1.SetInterval(static_cast<unsigned>(ms));
}
void DorirCycleHost::HideWindow() {
  form_.Hide();
}
Handle32 DorirCycleHost::ListenerHandle() {
  return form_.ListenerHandle;
}
bool DorirCycleHost::Meldungen() {
  return form_.Meldungen.Checked();
}
void DorirCycleHost::RegisterWlanListener() {
  form_.RegisterWlanListener();
}
void DorirCycleHost::Button2Click() {
  form_.Button2Click();
}
void DorirCycleHost::OpenTextChannel() {
  form_.OpenTextChannel();
}
void DorirCycleHost::ShowFailure(const std::exception_ptr& failure) {
  vcl::Application().ShowException(vcl::ExceptionMessage(failure));
}
std::wstring DorirCycleHost::FailureText(const std::exception_ptr& failure) {
  return vcl::ExceptionMessage(failure);
}

}  // namespace tandor
