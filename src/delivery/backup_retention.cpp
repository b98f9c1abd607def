/*
 * Deletes backups older than the configured number of days, on the first call of a day. RunIfDue
 * checks the settings and lists the folder, ExpiredBackups picks names by age, sparing those
 * NeededBackups draws from the journal, and each outcome is logged.
 */
#include "backup_retention.h"

#include <algorithm>

#include "ansi.h"
#include "delivery_journal.h"
#include "file_system.h"
#include "naming.h"
#include "newest_backup.h"

namespace tandor {
namespace {

std::string_view NameOf(std::string_view path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> ExpiredBackups(const std::vector<fs::FileTime>& listing, std::int64_t now, int days,
                                        const std::vector<std::string>& needed) {
  std::vector<std::string> expired;
  if (days <= 0) return expired;
  // With 30 days the limit is now - 2592000 seconds; a file written exactly then is kept.
  const std::int64_t oldest_kept = now - static_cast<std::int64_t>(days) * kSecondsPerDay;
  for (const fs::FileTime& file : listing) {
    if (!IsBackupName(file.name) || file.written >= oldest_kept) continue;
    // Only names are compared, so a needed path in another folder also protects its namesake here.
    const bool in_use = std::any_of(needed.begin(), needed.end(), [&](const std::string& path) {
      return SameFileName(NameOf(path), file.name);
    });
    if (!in_use) expired.push_back(file.name);
  }
  return expired;
}

// The one reading of the journal: the backups its pending outputs still need.
std::vector<std::string> BackupRetention::NeededBackups() const {
  std::vector<std::string> needed;
  for (const auto& [number, delivery] : journal_.Deliveries())
    if (delivery.OutputOwed()) needed.push_back(delivery.backup);
  return needed;
}

void BackupRetention::RunIfDue() {
  const LocalTime today = today_();
  // Year 2031, month 4, day 9 gives 20310409, a different number for each date.
  const int day = today.year * 10000 + today.month * 100 + today.day;
  if (day == last_day_) return;
  // Set before the work, so a run that stops at the settings or fails to delete waits for another
  // day.
  last_day_ = day;
  const auto settings = settings_.Get();
  if (settings->Sicherung_Tage <= 0) return;
  // Only a folder setting: without its separator it is the start of the
  // backups' names (LocalDataFileName), and those are no stamp names.
  const std::wstring& folder = settings->Sicherungspfad;
  if (folder.empty() || (folder.back() != L'\\' && folder.back() != L'/')) return;
  const std::string place = ToAnsi(folder);
  for (const std::string& name :
       ExpiredBackups(fs::FileTimesIn(place), now_(), settings->Sicherung_Tage, NeededBackups())) {
    const std::string path = place + name;
    if (fs::RemoveFile(path)) {
      log_.Write(L"Alte Sicherung gelöscht: " + FromAnsi(path));
      continue;
    }
    // Taken before the log call, which could replace the system's last error.
    const std::wstring why = fs::LastErrorText();
    log_.Write(L"Alte Sicherung nicht gelöscht: " + FromAnsi(path) + L": " + why);
  }
}

}  // namespace tandor
