#pragma once
#include <filesystem>
#include <string>

#include "activity_log.h"
#include "log_file.h"
#include "message_sink.h"

namespace tandor {

// %LOCALAPPDATA%\Ostwerk\Tandor_CSV; empty when the system names no such folder.
std::filesystem::path ActivityLogFolder();

// The delivery journal beside the activity log; empty when there is no folder.
std::filesystem::path DeliveryJournalFile();

// The local wall clock.
ClockReading LocalClock();

// The activity log over its file. An empty folder keeps nothing.
class FileActivityLog final : public ActivityLog {
 public:
  explicit FileActivityLog(const std::filesystem::path& folder);
  void Write(const std::wstring& line) override;
  // The file itself; empty when nothing is kept.
  std::filesystem::path Path() const;

 private:
  std::filesystem::path folder_;
  LogFile file_;
};

// Every message box also goes to the log.
class LoggedMessages final : public MessageSink {
 public:
  LoggedMessages(MessageSink& boxes, ActivityLog& log) : boxes_(boxes), log_(log) {}
  void ShowMessage(const std::wstring& text) override;
  bool TryShowMessage(const std::wstring& text) override;

 private:
  MessageSink& boxes_;
  ActivityLog& log_;
};

// "Tandor CSV <version> gestartet, ..." with the working folder and both library files.
std::wstring StartLine();

}  // namespace tandor
