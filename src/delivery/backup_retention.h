#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "activity_log.h"
#include "file_start.h"
#include "naming.h"
#include "setting_table.h"

namespace tandor {

class DeliveryJournal;

inline constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

// The files of a backup folder's listing to delete when backups are kept for
// days: backups (IsBackupName) written more than that many days before now,
// in seconds as fs::FileTime counts them, except those named in needed (paths
// or names of backups a pending output still reads; compared by name, without
// case). None for days of 0 or less: kept forever.
std::vector<std::string> ExpiredBackups(const std::vector<fs::FileTime>& listing, std::int64_t now, int days,
                                        const std::vector<std::string>& needed);

// Deletes old backups from "Sicherungspfad:" once a day, when "Sicherung_Tage"
// asks for it, and logs each deletion and each failure.
class BackupRetention {
 public:
  BackupRetention(const SettingsSource& settings, const DeliveryJournal& journal, ActivityLog& log,
                  std::function<LocalTime()> today, std::function<std::int64_t()> now)
      : settings_(settings), journal_(journal), log_(log), today_(std::move(today)), now_(std::move(now)) {}

  // The first call of a calendar day clears; later calls that day do nothing.
  void RunIfDue();

 private:
  std::vector<std::string> NeededBackups() const;

  const SettingsSource& settings_;
  const DeliveryJournal& journal_;
  ActivityLog& log_;
  std::function<LocalTime()> today_;
  std::function<std::int64_t()> now_;
  int last_day_ = 0;  // year, month and day as yyyymmdd; 0 before the first run
};

}  // namespace tandor
