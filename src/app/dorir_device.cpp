#include <windows.h>

// TDorir's members on the device side: the tick, the poll, the window
// messages of the terminal library, the transfer with its conversion.
#include "Unit1.h"
#include "application.h"
#include "csv_step.h"
#include "layout_grid.h"
#include "transfer.h"

namespace tandor {

void TDorir::Timer1Timer() {
  cycle_.Timer1Timer(cycle_host_);
}

// The terminal library's three messages are served here and never passed on;
// everything else goes to the form's own procedure.
void TDorir::DeviceWindowProc(vcl::TMessage& message) {
  if (link_.HandleDeviceMessage(message.Msg, message.WParam, message.LParam)) {
    message.Result = 0;
    return;
  }
  DefaultWindowProc(message);
}

void TDorir::Button2Click() {
  link_.Button2Click();
}
void TDorir::RegisterWlanListener() {
  link_.RegisterWlanListener();
}
void TDorir::OpenTextChannel() {
  link_.OpenTextChannel();
}

void TDorir::TransferFromDevice(Handle32 handle, const std::wstring& terminal) {
  tandor::TransferFromDevice(handle, transfer_host_, terminal);
}

bool TDorir::ConvertToCsv(const std::string& local_data_file_name) {
  CsvOptions options;
  options.layout = ToLayoutRows(Feldlaengen.Rows());  // an empty grid still has its one empty row
  options.format.separator = Trennzeichen.Text();
  options.format.quotes = Anfuehrzeichen.Checked();
  options.format.header = Felderbezeichner.Checked();
  options.naming.date_format = DateiFormat.ItemIndex();
  options.naming.suffix = Suffix.Text();
  options.naming.extension = Dateiendung.Text();
  options.naming.file_name = Dateiname.Text();
  return tandor::ConvertToCsv(local_data_file_name, options, Messages(), Log());
}

}  // namespace tandor
