#pragma once
#include <string>

#include "csv_step.h"

namespace tandor {

// The settings the device layer reads, named after the controls that hold them.
enum class DeviceSetting {
  // Texts.
  SourceDatei,
  Sicherungspfad,
  Ausgabepfad,
  LockupDatei,
  CsvDatei,
  LockupGeraet,
  ExportDatei,
  WlanPort,
  ComPort,
  // Check boxes.
  DateiLoeschen,
  FormatAendern,
  Lockup,
  Meldungen,
  // Choices: 0 USB, 1 Bluetooth, 2 WLAN, -1 none.
  InterfaceKind,
};

// The one settings port of the device layer, read-only. Every value is read
// at the moment its step needs it, so edits made while a message box is open
// count.
class DeviceSettings {
 public:
  virtual ~DeviceSettings() = default;
  virtual std::wstring Text(DeviceSetting setting) const = 0;
  virtual bool Checked(DeviceSetting setting) const = 0;
  virtual int ItemIndex(DeviceSetting setting) const = 0;
  // The conversion's settings together, read when the conversion runs.
  virtual CsvOptions Conversion() const = 0;
};

}  // namespace tandor
