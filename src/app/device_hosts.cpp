#include "device_hosts.h"

#include <array>
#include <stdexcept>

#include "Unit1.h"
#include "application.h"
#include "layout_grid.h"
#include "text_channel_win.h"

namespace tandor {
namespace {

// Each setting of the device layer under its name in the settings store, in
// the order of DeviceSetting.
constexpr std::array<SettingField, 14> kFieldOf = {
    SettingField::Source_Datei,   SettingField::Sicherungspfad,    SettingField::Ausgabepfad,
    SettingField::Lockup_Datei,   SettingField::CSV_Datei,         SettingField::Lockup_Geraet,
    SettingField::Export_Datei,   SettingField::Wlan_port,         SettingField::ComPort,
    SettingField::Datei_loeschen, SettingField::Format_aendern,    SettingField::Lockup,
    SettingField::Meldungen,      SettingField::Interface_Auswahl,
};
static_assert(kFieldOf.size() == static_cast<std::size_t>(DeviceSetting::InterfaceKind) + 1);

SettingField FieldOf(DeviceSetting setting) {
  return kFieldOf[static_cast<std::size_t>(setting)];
}

}  // namespace

std::wstring DorirSettings::Text(DeviceSetting setting) const {
  return form_.Text(FieldOf(setting));
}

bool DorirSettings::Checked(DeviceSetting setting) const {
  return form_.Checked(FieldOf(setting));
}

int DorirSettings::ItemIndex(DeviceSetting setting) const {
  // The interface the window's rules last took over, not the group's state.
  if (setting == DeviceSetting::InterfaceKind) return form_.InterfaceKind;
  return form_.ItemIndex(FieldOf(setting));
}

CsvOptions DorirSettings::Conversion() const {
  CsvOptions options;
  // As saved: an empty row is no field, and no fields are refused.
  options.layout = FieldRows(form_.Feldlaengen.Rows());
  options.format.separator = form_.Text(SettingField::Trennzeichen);
  options.format.quotes = form_.Checked(SettingField::Anfuehrzeichen);
  options.format.header = form_.Checked(SettingField::Felderbezeichner);
  options.naming.date_format = form_.ItemIndex(SettingField::DateiFormat);
  options.naming.suffix = form_.Text(SettingField::Suffix);
  options.naming.extension = form_.Text(SettingField::Dateiendung);
  options.naming.file_name = form_.Text(SettingField::Dateiname);
  return options;
}

CommunicationLibrary& DorirLinkSystem::Communication() {
  return form_.Communication();
}
std::uint32_t DorirLinkSystem::WindowHandle32() {
  return HandleToULong(form_.Handle());
}
std::unique_ptr<DataEvent> DorirLinkSystem::CreateDataEvent() {
  return CreateDataEventWin();
}

void DorirLinkSystem::StartTextWorker(Handle32 channel, std::unique_ptr<DataEvent> event) {
  StartTextWorkerThread(form_.Communication(), channel, std::move(event), ShowOnUiThread(form_.Messages()),
                        form_.ProcessWideLog());
}

LocalTime LocalNow() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

std::function<void(const std::wstring&)> ShowOnUiThread(MessageSink& messages) {
  return [&messages](const std::wstring& text) {
    std::exception_ptr failure;
    bool shown = false;
    const bool ran = vcl::RunOnUiThread([&] {
      try {
        shown = messages.TryShowMessage(text);
      } catch (...) {
        failure = std::current_exception();
        throw;  // to the standard box, on this thread
      }
    });
    if (failure) std::rethrow_exception(failure);
    if (!ran) throw std::runtime_error("no user-interface thread to show the text");
    if (!shown) throw std::runtime_error("the text's box could not be shown");
  };
}

void DorirCycleWindow::StopTimer() {
  form_.Timer1.SetEnabled(false);
}
void DorirCycleWindow::StartTimer() {
  form_.Timer1.SetEnabled(true);
}
void DorirCycleWindow::SetInterval(int ms) {
  form_.Timer1.SetInterval(static_cast<unsigned>(ms));
}
void DorirCycleWindow::HideWindow() {
  form_.Hide();
}
void DorirCycleWindow::ShowFailure(const std::exception_ptr& failure) {
  vcl::Application().ShowException(vcl::ExceptionMessage(failure));
}
std::wstring DorirCycleWindow::FailureText(const std::exception_ptr& failure) {
  return vcl::ExceptionMessage(failure);
}

}  // namespace tandor
