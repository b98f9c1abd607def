#include "station.h"

#include <chrono>

#include "ansi.h"
#include "application.h"
#include "file_system.h"
#include "message_box_sink.h"
#include "no_destructor.h"
#include "process_log.h"

namespace tandor {
namespace {

// Never destroyed: the text channel's worker may show through it until the
// process ends.
MessageSink& PlainBoxes() {
  static NoDestructor<MessageBoxSink> boxes;
  return *boxes;
}

}  // namespace

Station::Station(Parts parts)
    : boxes_(parts.boxes ? *parts.boxes : PlainBoxes()),
      log_(parts.log ? *parts.log : NoActivityLog()),
      gate_(parts.gate),
      journal_(parts.journal ? *parts.journal : memory_journal_),
      history_(parts.history ? *parts.history : memory_history_) {
  if (!gate_) {
    own_display_.emplace(boxes_);
    own_gate_.emplace(*own_display_, tray_log_, &vcl::ExceptionMessage);
    gate_ = &*own_gate_;
  }
  form_ = std::make_unique<TDorir>(*gate_);
  // The bare names: the libraries are looked for in the current directory.
  for (const char* library : {"Communication.dll", "TDProtocol.dll"}) {
    if (!fs::FileExists(library)) {
      StopStart(FromAnsi(library) + L" fehlt!");
      return;
    }
  }
  // Loaded now, not on first use, so that a file that is no library or lacks
  // an operation ends the start with its name instead of failing every tick.
  LibraryLoader& loader = parts.libraries ? *parts.libraries : LibraryFiles();
  communication_ = loader.LoadCommunication(L"Communication.dll");
  if (!communication_) {
    StopStart(L"Communication.dll kann nicht geladen werden!");
    return;
  }
  terminal_ = loader.LoadTerminal(L"TDProtocol.dll");
  if (!terminal_) {
    StopStart(L"TDProtocol.dll kann nicht geladen werden!");
    return;
  }
  TDorir& form = *form_;
  link_system_.emplace(form, *communication_, *gate_, log_);
  cycle_window_.emplace(form);
  transfer_.emplace(TransferPorts{.library = *terminal_,
                                  .settings = settings_,
                                  .messages = *gate_,
                                  .log = tray_log_,
                                  .journal = journal_,
                                  .states = states_,
                                  .now = &LocalNow,
                                  .history = &history_});
  link_.emplace(LinkPorts{*terminal_, settings_, *gate_, tray_log_, states_, *link_system_, *transfer_});
  cycle_.emplace(*cycle_window_, settings_, *link_, *transfer_);
  retention_.emplace(settings_, journal_, tray_log_, &LocalNow, [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  });
  work_.emplace(*gate_, *cycle_, *link_, *transfer_, settings_, tray_log_, &*retention_);
  tray_notices_.emplace(form);
  notices_.emplace(*tray_notices_, tray_log_, settings_, [] { return std::chrono::steady_clock::now(); });
  tray_notices_->OnWake = [this] { gate_->FlushNotices(); };
  gate_->RouteFailures(&*notices_);
  form.LoadStoredSettings();
  TakeSettings();
  form.OnSettingsClosed = [this] { TakeSettings(); };
  form.OnMoreSettingsTaken = [this] { TakeMoreSettings(); };
  form.History = &history_;
  history_.OnRecorded = [this] { form_->HistoryRecorded(); };
  form.Attach(&*work_);
  started_ = true;
}

Station::~Station() {
  // The gate outlives the station.
  if (notices_) gate_->RouteFailures(nullptr);
  // The window goes last: nothing it calls may be gone while it exists.
  form_->Attach(nullptr);
  form_->OnSettingsClosed = nullptr;
  form_->OnMoreSettingsTaken = nullptr;
  history_.OnRecorded = nullptr;
  form_->History = nullptr;
}

void Station::TakeSettings() {
  settings_.Replace(form_->Snapshot());
}

void Station::TakeMoreSettings() {
  SettingsSnapshot next = *settings_.Get();
  CopyMoreSettings(form_->More, next);
  settings_.Replace(std::move(next));
}

void Station::StopStart(const std::wstring& message) {
  gate_->ShowMessage(message);
  vcl::Application().Terminate();
}

void Station::TrayLog::Attention(const std::wstring& text) {
  station_.form_->ShowAttention(text);
  station_.log_.Attention(text);
}

void Station::TrayLog::Delivered(const std::string& file) {
  station_.form_->ShowLastTransfer(file);
  station_.log_.Delivered(file);
}

}  // namespace tandor
