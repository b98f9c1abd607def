/*
 * Opens the delivery history from the form and links it to the work layer, the settings and the
 * recorded events. The history window is built on the first opening and kept, and its requests
 * come back through callbacks that look at the form's members when they are called.
 */
#include "Unit1.h"
#include "ansi.h"
#include "conversion_options.h"

namespace tandor {

void TDorir::Verlauf1Click() {
  if (!verlauf_) {
    HistoryWindowPorts ports;
    ports.lines = [this] { return History ? History->Read() : std::vector<HistoryLine>{}; };
    ports.backup_folder = [this] { return ToAnsi(Text(SettingField::Sicherungspfad)); };
    ports.write_again = [this](const DeliveryRow& row) {
      // device_ is checked on each call, so a window built before Attach works once the work layer
      // is there.
      if (device_) return device_->WriteAgain(row.backup, row.terminal, row.remote);
      RewriteOutcome none;
      none.reason = L"Das Programm ist nicht gestartet.";
      return none;
    };
    ports.give_up = [this](const DeliveryRow& row, std::wstring& why) {
      if (device_) return device_->GiveUp(row.number, why);
      why = L"Das Programm ist nicht gestartet.";
      return false;
    };
    ports.open_document = [this](const std::wstring& file) { return OpenDocument && OpenDocument(file); };
    ports.preview = [this](HWND owner, const std::string& backup) {
      // Read from the controls at each preview, so edited fields count without building the window
      // again.
      const CsvOptions options = ConversionOf(Snapshot());
      TPreviewWindow preview(owner, PreviewSettings{ToAnsi(Text(SettingField::Sicherungspfad)),
                                                    options.layout, options.format, options.output});
      preview.ShowFile(backup);
      preview.ShowModalOverOwner();
    };
    verlauf_ = std::make_unique<TVerlauf>(std::move(ports));
  }
  verlauf_->Open();
  // Seen: the warning of the tray icon has done its job.
  VerlaufOpened();
  if (OnVerlaufOpened) OnVerlaufOpened();
}

void TDorir::Button7Click() {
  Verlauf1Click();
}

void TDorir::HistoryRecorded() {
  // Before the first opening there is nothing to refresh: Open reads the whole history itself.
  if (verlauf_) verlauf_->HistoryChanged();
}

}  // namespace tandor
