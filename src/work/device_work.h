#pragma once
#include <cstdint>
#include <string>

#include "backup_retention.h"
#include "csv_step.h"
#include "device_link.h"
#include "transfer.h"
#include "transfer_cycle.h"
#include "work_gate.h"

namespace tandor {

// The window's way into the layers below: each call is a piece of work that
// enters through the gate, reading the settings snapshot in effect.
class DeviceWork {
 public:
  // retention, when given, runs after each tick (it acts once a day).
  DeviceWork(WorkGate& gate, TransferCycle& cycle, DeviceLink& link, Transfer& transfer,
             const SettingsSource& settings, ActivityLog& log, BackupRetention* retention = nullptr)
      : gate_(gate),
        cycle_(cycle),
        link_(link),
        transfer_(transfer),
        settings_(settings),
        log_(log),
        retention_(retention) {}

  void RunTick();
  void PollTerminals();
  void RegisterWlanListener();
  void OpenTextChannel();
  // The terminal library's window messages; true when handled.
  bool HandleDeviceMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);
  void TransferFromDevice(Handle32 handle, const std::wstring& terminal);
  bool ConvertToCsv(const std::string& local_data_file_name);
  // "Erneut ausgeben" of one backup (Transfer::WriteAgain).
  RewriteOutcome WriteAgain(const std::string& backup, const std::wstring& terminal,
                            const std::string& remote);
  // "Verwerfen" of the owed output of delivery number (Transfer::GiveUp):
  // true when it is given up; otherwise why says why not.
  bool GiveUp(std::uint64_t number, std::wstring& why);

  bool FirstTick() const { return cycle_.FirstTick(); }
  const LinkState& Link() const { return link_.State(); }

 private:
  WorkGate& gate_;
  TransferCycle& cycle_;
  DeviceLink& link_;
  Transfer& transfer_;
  const SettingsSource& settings_;
  ActivityLog& log_;
  BackupRetention* retention_;
};

}  // namespace tandor
