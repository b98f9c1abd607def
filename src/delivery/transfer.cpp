#include "transfer.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "ansi.h"
#include "conversion_options.h"
#include "existing_output.h"
#include "file_system.h"
#include "sha256.h"
#include "terminal_name.h"
#include "trace.h"
#include "write_locked_file.h"

namespace tandor {
namespace {

// Far more than a clock set back or a busy second can take.
constexpr int kMaxStampAttempts = 3600;

std::wstring AsciiUpper(std::wstring text) {
  for (auto& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

std::wstring Field(const char* field, std::size_t width) {
  const auto* end = static_cast<const char*>(std::memchr(field, '\0', width));
  return FromAnsi(std::string_view(field, end ? static_cast<std::size_t>(end - field) : width));
}

}  // namespace

std::optional<std::string> FreshLocalDataFileName(std::wstring_view sicherungspfad, LocalTime now) {
  for (int i = 0; i < kMaxStampAttempts; ++i, now = NextSecond(now)) {
    std::string name = LocalDataFileName(sicherungspfad, now);
    if (!fs::FileExists(name)) return name;
  }
  return std::nullopt;
}

namespace {

struct Listing {
  std::int32_t status = 0;
  bool found = false;
};

Listing FindOnDevice(const std::wstring& wanted, Handle32 handle, TerminalLibrary& library,
                     const std::string& remote_directory) {
  std::int32_t count = 1;
  std::int32_t size = kDirListBytes;
  char buffer[kDirListBytes] = {};
  const std::int32_t status = library.TD_DirList(handle, remote_directory.c_str(), &count, buffer, &size);
  if (status != 0) return {status, false};

  const std::wstring target = AsciiUpper(wanted);
  const int entries = std::clamp<std::int32_t>(count, 0, kDirListMaxEntries);
  for (int i = 0; i < entries; ++i) {
    DirEntry entry;
    std::memcpy(&entry, buffer + i * sizeof(DirEntry), sizeof entry);
    const std::wstring candidate = AsciiUpper(Field(entry.name, sizeof entry.name)) + L"." +
                                   AsciiUpper(Field(entry.ext, sizeof entry.ext));
    if (candidate == target) return {0, true};
  }
  return {0, false};
}

std::wstring SizeText(const std::string& path) {
  const auto size = fs::FileSize(path);
  return size ? std::to_wstring(*size) + L" Bytes" : L"Größe unbekannt";
}

}  // namespace

bool DeviceFileExists(const std::wstring& wanted, Handle32 handle, TerminalLibrary& library,
                      const std::string& remote_directory) {
  return FindOnDevice(wanted, handle, library, remote_directory).found;
}

namespace {

// The backup copy a download left, once it is known to be there.
struct Downloaded {
  std::string remote;  // the file's path on the terminal
  std::string local;   // its backup copy
};

std::string StateKey(std::string_view what, std::wstring_view terminal) {
  return std::string(what) + "/" + ToUtf8(std::wstring(terminal));
}

// An event of delivery sequence for the history, named by what the journal
// holds of it; built while the journal still owes it.
HistoryLine HistoryFacts(const TransferPorts& p, HistoryEvent event, std::uint64_t sequence,
                         const std::string& backup, const std::string& output) {
  HistoryLine line;
  line.event = event;
  line.number = sequence;
  line.backup = backup;
  line.output = output;
  line.size = fs::FileSize(backup);
  if (const auto origin = p.journal.Origin(sequence)) {
    line.terminal = origin->terminal;
    line.remote = origin->remote_path;
    if (origin->digest != FileDigest{}) line.digest = DigestPrefix(origin->digest);
  }
  return line;
}

void Tell(const TransferPorts& p, HistoryLine line) {
  if (p.history) p.history->Record(std::move(line));
}

// The download into the free backup name local; nullopt when there is nothing
// to deliver.
std::optional<Downloaded> Download(Handle32 handle, const TransferPorts& p, const SettingsSnapshot& s,
                                   const std::string& local, std::wstring_view terminal) {
  std::string remote = RemoteDataFilePath(s.Source_Datei);
  const std::int32_t downloaded = p.library.TD_FileDownload(handle, remote.c_str(), local.c_str(), 0);
  const std::string key = StateKey("download", terminal);
  if (downloaded != 0) {
    // The name was free before the download, so whatever is there now is the
    // library's broken file, and the next tick would pick a new name for it.
    fs::RemoveFile(local);
    p.states.Report(key, L"Download von " + FromAnsi(remote) + L" fehlgeschlagen, Ergebnis " +
                             std::to_wstring(downloaded));
    return std::nullopt;
  }
  p.states.End(key);
  // A success without the local copy must not cost the only copy of the data.
  if (!fs::FileExists(local)) {
    Trace(L"TD_FileDownload answered 0 but wrote no " + FromAnsi(local) + L": nothing delivered");
    p.log.Write(L"Nicht auf dem Terminal gelöscht: die Sicherungskopie fehlt");
    return std::nullopt;
  }
  p.log.Write(L"Heruntergeladen nach " + FromAnsi(local) + L", " + SizeText(local));
  return Downloaded{std::move(remote), local};
}

// The repeat check, with the delete on: the same bytes as a delivery whose
// delete failed are not delivered again, and their new backup goes; only the
// delete is retried. True when the download was such a repeat and has been
// dealt with.
bool SettleRepeat(Handle32 handle, const TransferPorts& p, const SettingsSnapshot& s, const Downloaded& file,
                  const std::optional<FileDigest>& digest, std::wstring_view terminal) {
  if (!digest || !p.journal.Received(file.remote, *digest, terminal)) return false;
  fs::RemoveFile(file.local);
  Trace(L"the same bytes of " + FromAnsi(file.remote) + L" as an earlier delivery: not delivered again");
  const std::string path = RemoteDataFilePath(s.Source_Datei);
  const std::int32_t deleted = p.library.TD_FileDelete(handle, path.c_str());
  if (deleted == 0) p.journal.ForgetReceived(file.remote, *digest, terminal);
  p.log.Write(
      L"Schon geliefert, Sicherungskopie wieder entfernt; Löschen auf dem Terminal " +
      (deleted == 0 ? std::wstring(L"gelungen") : L"fehlgeschlagen, Ergebnis " + std::to_wstring(deleted)));
  return true;
}

// A failed delete, already written down in the journal. Only this type shows
// the box, and only Remember makes one: the box's message loop may run
// another transfer of the same bytes, which must find them remembered.
class UndeletedDelivery {
 public:
  static UndeletedDelivery Remember(DeliveryJournal& journal, const std::string& remote,
                                    const std::optional<FileDigest>& digest, std::wstring_view terminal) {
    if (digest) journal.RememberReceived(remote, *digest, terminal);
    return UndeletedDelivery();
  }
  void Tell(MessageSink& messages) const { messages.ShowMessage(kDeleteFailedMessage); }

 private:
  UndeletedDelivery() = default;
};

// The delete on the terminal; a failure comes back remembered.
std::optional<UndeletedDelivery> DeleteOnTerminal(Handle32 handle, const TransferPorts& p,
                                                  const SettingsSnapshot& s, const Downloaded& file,
                                                  const std::optional<FileDigest>& digest,
                                                  std::wstring_view terminal, std::uint64_t sequence,
                                                  const std::string& output) {
  const std::string path = RemoteDataFilePath(s.Source_Datei);
  const std::int32_t deleted = p.library.TD_FileDelete(handle, path.c_str());
  p.log.Write(deleted == 0 ? L"Auf dem Terminal gelöscht: " + FromAnsi(path)
                           : L"Löschen auf dem Terminal fehlgeschlagen: " + FromAnsi(path) + L", Ergebnis " +
                                 std::to_wstring(deleted));
  if (deleted == 0) return std::nullopt;
  HistoryLine line = HistoryFacts(p, HistoryEvent::kDeleteFailed, sequence, file.local, output);
  line.reason = L"Ergebnis " + std::to_wstring(deleted);
  Tell(p, std::move(line));
  return UndeletedDelivery::Remember(p.journal, file.remote, digest, terminal);
}

// What a delivery's backup becomes under the settings s.
OutputKind KindOf(const SettingsSnapshot& s) {
  return s.Format_aendern ? OutputKind::kCsv : OutputKind::kCopy;
}

// The file that output goes to.
std::string OutputNameOf(const SettingsSnapshot& s, OutputKind kind, const std::string& backup) {
  return kind == OutputKind::kCsv ? CsvFileName(backup, ConversionOf(s).naming)
                                  : OutputCopyFileName(s.Ausgabepfad, s.Source_Datei);
}

// Without the format change: the unchanged copy into Ausgabepfad.
OutputTry CopyUnchanged(const TransferPorts& p, const SettingsSnapshot& s, const std::string& backup) {
  OutputTry result;
  result.output = OutputCopyFileName(s.Ausgabepfad, s.Source_Datei);
  // Renamed into place: never half a copy at the final name.
  if (fs::CopyFileWhole(backup, result.output)) {
    p.log.Write(L"Kopiert nach " + FromAnsi(result.output) + L", " + SizeText(result.output));
    p.log.Delivered(result.output);
    result.written = true;
    return result;
  }
  result.reason = fs::LastErrorText();
  return result;
}

// One try of the output of the backup copy, with the settings of now.
OutputTry WriteOutput(const TransferPorts& p, const SettingsSnapshot& s, std::uint64_t sequence,
                      OutputKind kind, const std::string& backup) {
  const CsvOptions options = ConversionOf(s);
  const ExistingFile rule = ExistingRule(kind, options);
  if (rule != ExistingFile::kReplace) {
    const std::string output = OutputNameOf(s, kind, backup);
    const bool exists = fs::FileExists(output);
    // In delivery order: behind an older one that waits for the same name.
    if (rule == ExistingFile::kWait && (exists || p.journal.WaitsBefore(sequence, output))) {
      OutputTry waits;
      waits.output = output;
      waits.waiting = true;
      return waits;
    }
    // An empty file holds no header yet; one whose size is unknown is not
    // taken for empty, or it would be replaced.
    const auto size = exists ? fs::FileSize(output) : std::nullopt;
    if (rule == ExistingFile::kAppend && exists && (!size || *size > 0))
      return AppendOutput(p, options, {sequence, backup, kind, output, L""}, output);
  }
  OutputTry result;
  if (kind == OutputKind::kCopy) {
    result = CopyUnchanged(p, s, backup);
  } else {
    const CsvOutcome csv = p.convert(backup, options, p.log);
    result.output = csv.csv;
    result.written = csv.written;
    result.reason = csv.reason;
    result.refusal = csv.refusal;
    result.records = csv.records;
    result.cut_values = csv.cut_values;
    // An append cut off by a hard end may have left its new lines beside the
    // name; this output took their place.
    if (result.written) DropAppendPart(result.output);
  }
  // Written where no file was: older ones for the name are still owed.
  if (rule != ExistingFile::kReplace) result.older = DeliveryJournal::Older::kStillOwed;
  return result;
}

// The history's line of one try of an output.
void TellOutput(const TransferPorts& p, std::uint64_t sequence, const std::string& backup,
                const OutputTry& result, HistoryEvent written = HistoryEvent::kWritten) {
  const HistoryEvent event = result.written   ? written
                             : result.waiting ? HistoryEvent::kWaiting
                                              : HistoryEvent::kPending;
  HistoryLine line = HistoryFacts(p, event, sequence, backup, result.output);
  line.records = result.records;
  line.cut_values = result.cut_values;
  line.reason = result.waiting ? L"wartet, bis " + FromAnsi(result.output) + L" abgeholt ist" : result.reason;
  Tell(p, std::move(line));
}

// The output of delivery sequence is written. The journal then drops older
// pending outputs for the same name; the history says so for each.
void OutputWritten(const TransferPorts& p, std::uint64_t sequence, const std::string& output,
                   DeliveryJournal::Older older) {
  std::vector<HistoryLine> dropped;
  for (const PendingOutput& entry : p.journal.Pending()) {
    if (entry.sequence == sequence) continue;
    dropped.push_back(HistoryFacts(p, HistoryEvent::kPending, entry.sequence, entry.backup, entry.output));
    dropped.back().reason = L"verworfen: " + FromAnsi(output) + L" hält schon neuere Daten";
  }
  p.journal.OutputWritten(sequence, output, older);
  for (HistoryLine& line : dropped)
    if (!p.journal.IsPending(line.number)) Tell(p, std::move(line));
}

// The journal's record of one try of the output of delivery sequence.
void Settle(const TransferPorts& p, std::uint64_t sequence, OutputKind kind, const std::string& backup,
            const OutputTry& result) {
  if (result.written)
    OutputWritten(p, sequence, result.output, result.older);
  else if (result.waiting)
    p.journal.OutputWaiting({sequence, backup, kind, result.output, L""});
  else
    p.journal.OutputFailed({sequence, backup, kind, result.output, result.reason});
}

// The boxes a delivery owes, shown once all of its work is done, so that no
// output and no upload waits for a click.
struct OwedBoxes {
  std::optional<UndeletedDelivery> undeleted;
  std::vector<const wchar_t*> output;

  void Tell(MessageSink& messages) const {
    if (undeleted) undeleted->Tell(messages);
    for (const wchar_t* text : output) messages.ShowMessage(text);
  }
};

// The first try of a delivery's output. A failure is logged, pending in the
// journal from now on, and owes its box.
std::vector<const wchar_t*> FirstOutput(const TransferPorts& p, const SettingsSnapshot& s,
                                        std::uint64_t sequence, OutputKind kind, const std::string& backup) {
  const OutputTry result = WriteOutput(p, s, sequence, kind, backup);
  TellOutput(p, sequence, backup, result);
  if (!result.written && !result.waiting)
    p.log.Write(kind == OutputKind::kCopy
                    ? L"Kopieren nach " + FromAnsi(result.output) + L" fehlgeschlagen: " + result.reason
                    : L"CSV-Datei " + FromAnsi(result.output) + L" nicht erstellt: " + result.reason);
  if (!result.written) p.log.Delivered(backup);
  Settle(p, sequence, kind, backup, result);
  // Waiting for the import to take its file is no failure: no box.
  if (result.written || result.waiting) return {};
  std::vector<const wchar_t*> boxes;
  if (result.refusal) boxes.push_back(result.refusal);
  boxes.push_back(kind == OutputKind::kCopy ? kCopyFailedMessage : kConversionFailedMessage);
  return boxes;
}

// Download, repeat check, delete, then copy or conversion, into the free
// backup name local; the boxes are left to the caller.
OwedBoxes Deliver(Handle32 handle, const TransferPorts& p, const SettingsSnapshot& s,
                  const std::string& local, std::wstring_view terminal) {
  OwedBoxes owed;
  const auto file = Download(handle, p, s, local, terminal);
  if (!file) return owed;
  const auto digest = DigestOfFile(file->local);
  if (s.Datei_loeschen) {
    // Other bytes at that path: the terminal holds a new file there.
    if (digest) p.journal.ForgetReceivedUnlessSame(file->remote, terminal, digest);
    if (SettleRepeat(handle, p, s, *file, digest, terminal)) return owed;
  }
  // Written ahead: once the file may be gone from the terminal, the journal
  // holds what is owed, so a hard end at any later step costs nothing.
  const OutputKind kind = KindOf(s);
  const std::uint64_t sequence = p.journal.NextDelivery();
  const std::string output = OutputNameOf(s, kind, file->local);
  if (!p.journal.Owe({sequence, file->local, kind, output, L""},
                     {std::wstring(terminal), file->remote, digest.value_or(FileDigest{})})) {
    fs::RemoveFile(file->local);
    p.log.Write(
        L"Nicht auf dem Terminal gelöscht und nicht ausgegeben: das Lieferjournal kann nicht "
        L"geschrieben werden; die Datei bleibt auf dem Terminal");
    return owed;
  }
  Tell(p, HistoryFacts(p, HistoryEvent::kReceived, sequence, file->local, output));
  if (s.Datei_loeschen)
    owed.undeleted = DeleteOnTerminal(handle, p, s, *file, digest, terminal, sequence, output);
  owed.output = FirstOutput(p, s, sequence, kind, file->local);
  return owed;
}

// The file check; true when the file is there to download. An absent file and
// a failed listing are states: written when they begin.
bool Listed(Handle32 handle, const TransferPorts& p, const SettingsSnapshot& s, std::wstring_view terminal) {
  const std::wstring& source = s.Source_Datei;
  const Listing listing =
      FindOnDevice(FromAnsi(RemoteDataFileName(source)), handle, p.library, RemoteDataDirectory(source));
  std::wstring line = L"Terminal ";
  if (!terminal.empty()) line.append(terminal).append(L", ");
  line += L"Handle " + HandleText(handle) + L": " + FromAnsi(RemoteDataFilePath(source));
  std::wstring state;
  if (listing.status != 0) {
    state = L" - Verzeichnis nicht gelesen, Ergebnis " + std::to_wstring(listing.status);
  } else if (!listing.found) {
    state = L" nicht vorhanden";
  }
  const std::string key = StateKey("terminal", terminal);
  // Gone from the terminal: a file that comes again there is a new one.
  if (listing.status == 0 && !listing.found)
    p.journal.ForgetReceivedUnlessSame(RemoteDataFilePath(source), terminal);
  if (state.empty()) {
    p.states.End(key);
    p.log.Write(line);
  } else {
    // The handle is new on every connection without being news.
    p.states.Report(key, line + state, FromAnsi(RemoteDataFilePath(source)) + state);
  }
  return listing.found;
}

}  // namespace

void Transfer::UploadLookupFile(Handle32 handle, const SettingsSnapshot& s) {
  const TransferPorts& p = ports_;
  if (!s.Lockup) return;
  const std::string source = LookupSourceFileName(s.Lockup_Datei, s.CSV_Datei);
  const std::string target = LookupTargetFileName(s.Lockup_Geraet, s.Export_Datei);
  const std::wstring what = L"Lookup-Datei " + FromAnsi(source);
  // Held for the whole upload: nobody writes it meanwhile, so the terminal
  // gets it whole or not at all.
  auto why = fs::WriteLockedFile::Refusal::kFailed;
  auto held = fs::WriteLockedFile::Open(source, why);
  if (!held) {
    switch (why) {
      case fs::WriteLockedFile::Refusal::kMissing:
        p.states.Report("lookup", what + L" nicht vorhanden");
        break;
      case fs::WriteLockedFile::Refusal::kBeingWritten:
        p.states.Report("lookup", what + L" wird noch geschrieben, später übertragen");
        break;
      case fs::WriteLockedFile::Refusal::kFailed:
        p.states.Report("lookup", what + L" nicht zu öffnen: " + fs::LastErrorText(),
                        what + L" nicht zu öffnen");
        break;
    }
    return;
  }
  const std::int32_t status = p.library.TD_FileUpload(handle, source.c_str(), target.c_str(), 1, 0);
  const std::wstring sent = what + L" nach " + FromAnsi(target);
  if (status != 0) {
    p.states.Report("lookup", sent + L" nicht übertragen, Ergebnis " + std::to_wstring(status));
    return;
  }
  p.states.End("lookup");
  std::wstring removed;
  switch (held->DeleteHeld()) {
    case fs::WriteLockedFile::Deletion::kDeleted:
      removed = L", auf dem PC gelöscht";
      break;
    case fs::WriteLockedFile::Deletion::kReplaced:
      removed = L", auf dem PC nicht gelöscht: inzwischen durch eine neue Datei ersetzt";
      break;
    case fs::WriteLockedFile::Deletion::kFailed:
      removed = L", auf dem PC nicht gelöscht: " + fs::LastErrorText();
      break;
  }
  p.log.Write(sent + L" übertragen, Ergebnis 0" + removed);
}

bool Transfer::ReadyForWork() {
  const TransferPorts& p = ports_;
  if (p.journal.Writable()) {
    if (!journal_refusal_.empty()) p.log.Attention({});
    p.states.End("journal");
    journal_refusal_.clear();
    return true;
  }
  const std::wstring where = p.journal.File().empty() ? L"%LOCALAPPDATA%" : p.journal.File().wstring();
  const std::wstring text =
      L"Lieferjournal kann nicht geschrieben werden: " + where + L", " + p.journal.WriteFailure();
  if (text == journal_refusal_) return false;
  journal_refusal_ = text;
  p.states.Report("journal", text + L"; kein Terminal wird abgeholt");
  p.log.Attention(text);
  p.messages.ShowMessage(text);
  return false;
}

void Transfer::RetryPendingOutputs() {
  const TransferPorts& p = ports_;
  const auto settings = p.settings.Get();
  // A copy: writing one may drop older ones for the same name.
  const std::vector<PendingOutput> pending = p.journal.Pending();
  for (const PendingOutput& entry : pending) {
    if (!p.journal.IsPending(entry.sequence) || FinishedAppend(p, entry)) continue;
    if (!fs::FileExists(entry.backup)) {
      HistoryLine line = HistoryFacts(p, HistoryEvent::kPending, entry.sequence, entry.backup, entry.output);
      line.reason = L"aufgegeben: die Sicherungskopie fehlt";
      Tell(p, std::move(line));
      p.journal.DropPending(entry.sequence, L"die Sicherungskopie fehlt");
      continue;
    }
    const OutputTry result = WriteOutput(p, *settings, entry.sequence, entry.kind, entry.backup);
    // Tried every tick: only news goes into the history.
    const bool was_waiting = entry.reason.starts_with(L"wartet, bis ");
    const bool news = result.written || entry.reason.empty() || result.waiting != was_waiting ||
                      (!result.waiting && result.reason.substr(0, entry.reason.size()) != entry.reason);
    if (news) TellOutput(p, entry.sequence, entry.backup, result);
    Settle(p, entry.sequence, entry.kind, entry.backup, result);
  }
  ShowWaiting();
}

void Transfer::ShowWaiting() {
  // Every time: a delivery's line in the tooltip may have covered it.
  if (const PendingOutput* first = ports_.journal.FirstWaiting()) {
    ports_.log.Attention(WaitingHint(first->output));
    waiting_shown_ = true;
  } else if (waiting_shown_) {
    ports_.log.Attention({});
    waiting_shown_ = false;
  }
}

void Transfer::TransferFromDevice(Handle32 handle, std::wstring_view terminal) {
  // Nothing may leave a terminal that the journal could not hold.
  if (!ReadyForWork()) return;
  const TransferPorts& p = ports_;
  // One snapshot for the whole transfer: an edit in between never splits it.
  const auto settings = p.settings.Get();
  const SettingsSnapshot& s = *settings;
  if (!Listed(handle, p, s, terminal)) return;

  // With no free name there is no download: the file stays on the terminal.
  OwedBoxes owed;
  const std::wstring& folder = s.Sicherungspfad;
  if (const auto local = FreshLocalDataFileName(folder, p.now())) {
    owed = Deliver(handle, p, s, *local, terminal);
  } else {
    Trace(L"no free backup name in " + folder + L": nothing downloaded");
    p.states.Report(StateKey("download", terminal),
                    L"Kein freier Name für die Sicherungskopie in " + folder + L": nicht heruntergeladen");
  }

  if (s.Lockup) UploadLookupFile(handle, s);
  ShowWaiting();
  owed.Tell(p.messages);
}

RewriteOutcome Transfer::WriteAgain(const std::string& backup, const std::wstring& terminal,
                                    const std::string& remote) {
  const TransferPorts& p = ports_;
  RewriteOutcome outcome;
  if (!fs::FileExists(backup)) {
    outcome.reason = L"Die Sicherungskopie " + FromAnsi(backup) + L" fehlt.";
    p.log.Write(L"Nicht erneut ausgegeben: " + FromAnsi(backup) + L" fehlt");
    return outcome;
  }
  const auto settings = p.settings.Get();
  const SettingsSnapshot& s = *settings;
  const OutputKind kind = KindOf(s);
  outcome.output = OutputNameOf(s, kind, backup);
  // Still owed: that output is tried now, never a second one for the same
  // data (an appending output would take its records twice).
  std::optional<std::uint64_t> owed;
  for (const PendingOutput& entry : p.journal.Pending())
    if (entry.backup == backup) owed = entry.sequence;
  const std::uint64_t sequence = owed ? *owed : p.journal.NextDelivery();
  // Owed first, as a delivery is: a failure is tried again on every tick.
  const auto digest = DigestOfFile(backup);
  if (!owed && !p.journal.Owe({sequence, backup, kind, outcome.output, L""},
                              {terminal, remote, digest.value_or(FileDigest{})})) {
    outcome.reason = L"Das Lieferjournal kann nicht geschrieben werden: " + p.journal.WriteFailure();
    p.log.Write(L"Nicht erneut ausgegeben: " + FromAnsi(backup) + L", " + outcome.reason);
    return outcome;
  }
  const OutputTry result = WriteOutput(p, s, sequence, kind, backup);
  TellOutput(p, sequence, backup, result, HistoryEvent::kRewritten);
  outcome.output = result.output;
  outcome.written = result.written;
  outcome.waiting = result.waiting;
  if (result.written) {
    p.log.Write(L"Erneut ausgegeben aus " + FromAnsi(backup) + L": " + FromAnsi(result.output));
  } else if (result.waiting) {
    // "warten, bis abgeholt": owed, and written once the file has been taken.
    outcome.reason = L"wartet, bis " + FromAnsi(result.output) + L" abgeholt ist";
  } else {
    p.log.Write(L"Erneut ausgeben aus " + FromAnsi(backup) + L" fehlgeschlagen: " + FromAnsi(result.output) +
                L", " + result.reason);
    outcome.reason = result.reason;
  }
  Settle(p, sequence, kind, backup, result);
  if (result.waiting) ShowWaiting();
  return outcome;
}

}  // namespace tandor
