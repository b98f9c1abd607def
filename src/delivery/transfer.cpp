/*
 * Takes one data file from a connected terminal into the backup folder and sees it through to its
 * output on the PC. TransferFromDevice asks ReadyForWork, TakesNewFiles and Listed in that order,
 * then gives Deliver a free backup name. Deliver downloads, sorts out repeats, enters the delivery
 * in the journal and only then deletes on the terminal and writes the output. RetryPendingOutputs,
 * WriteAgain and GiveUp pick up the same journal entries later, by number. RetryPendingOutputs
 * also empties taken_in_poll_, so it has to run before the terminals of a poll are served.
 */
#include "transfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "ansi.h"
#include "conversion_options.h"
#include "file_system.h"
#include "repeat_check.h"
#include "sha256.h"
#include "terminal_name.h"
#include "trace.h"
#include "write_locked_file.h"

namespace tandor {
namespace {

// Far more than a clock set back or a busy second can take.
constexpr int kMaxStampAttempts = 3600;

// Moves only a to z, whatever the locale; an umlaut stays as it is and has to match exactly.
std::wstring AsciiUpper(std::wstring text) {
  for (auto& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

std::wstring Field(const char* field, std::size_t width) {
  // A text that fills its field has no closing zero. The search therefore stops at width, and
  // without a zero the whole width is the text.
  const auto* end = static_cast<const char*>(std::memchr(field, '\0', width));
  return FromAnsi(std::string_view(field, end ? static_cast<std::size_t>(end - field) : width));
}

// With a status other than 0 the directory was not read, and found = false then says nothing about
// the file.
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
  // The count is the library's answer: a negative one gives no pass through the loop, one too
  // large stops at kDirListMaxEntries.
  const int entries = std::clamp<std::int32_t>(count, 0, kDirListMaxEntries);
  for (int i = 0; i < entries; ++i) {
    DirEntry entry;
    // Copied out, because a char buffer promises no alignment for a DirEntry.
    std::memcpy(&entry, buffer + i * sizeof(DirEntry), sizeof entry);
    // The dot is put in even when ext is empty: DATA with TXT compares as DATA.TXT, DATA alone as
    // "DATA.", so wanted needs its dot too.
    const std::wstring candidate = AsciiUpper(Field(entry.name, sizeof entry.name)) + L"." +
                                   AsciiUpper(Field(entry.ext, sizeof entry.ext));
    if (candidate == target) return {0, true};
  }
  return {0, false};
}

// For log lines only: a size that cannot be read becomes words and stops nothing.
std::wstring SizeText(const std::string& path) {
  const auto size = fs::FileSize(path);
  return size ? std::to_wstring(*size) + L" Bytes" : L"Größe unbekannt";
}

// One key for each step and terminal, so that a success on one terminal does not end the state of
// another. Without a terminal name the key ends in the slash.
std::string StateKey(std::string_view what, std::wstring_view terminal) {
  return std::string(what) + "/" + ToUtf8(std::wstring(terminal));
}

OutputKind KindOf(const SettingsSnapshot& s) {
  return s.Format_aendern ? OutputKind::kCsv : OutputKind::kCopy;
}

const wchar_t* FailureBox(OutputKind kind) {
  return kind == OutputKind::kCopy ? kCopyFailedMessage : kConversionFailedMessage;
}

}  // namespace

std::optional<std::string> FreshLocalDataFileName(std::wstring_view sicherungspfad, LocalTime now) {
  // Each try is one second later than the last. With 3600 tries the final name is that of now plus
  // 3599 seconds, just under an hour ahead.
  for (int i = 0; i < kMaxStampAttempts; ++i, now = NextSecond(now)) {
    std::string name = LocalDataFileName(sicherungspfad, now);
    if (!fs::FileExists(name)) return name;
  }
  return std::nullopt;
}

// Also false when the directory could not be read. Listed needs that difference and so calls
// FindOnDevice itself.
bool DeviceFileExists(const std::wstring& wanted, Handle32 handle, TerminalLibrary& library,
                      const std::string& remote_directory) {
  return FindOnDevice(wanted, handle, library, remote_directory).found;
}

// The boxes a delivery owes, shown once all of its work is done, so that no
// output and no upload waits for a click.
struct Transfer::Boxes {
  bool undeleted = false;
  // Bare pointers, so each text must live until Tell has run, as the message constants do.
  std::vector<const wchar_t*> output;

  void Tell(MessageSink& messages) const {
    if (undeleted) messages.ShowMessage(kDeleteFailedMessage);
    for (const wchar_t* text : output) messages.ShowMessage(text);
  }
};

// steps_ is built from ports_, not from the parameter, which has been moved from by then. This
// relies on ports_ being declared before steps_.
Transfer::Transfer(TransferPorts ports)
    : ports_(std::move(ports)), steps_(ports_.journal, ports_.log, ports_.history, ports_.convert) {}

// Answers whether the file is there to be taken, and on the way settles older deliveries whose
// file has vanished. A directory that was not read also gives false but settles nothing, since it
// proves no file gone.
bool Transfer::Listed(Handle32 handle, const SettingsSnapshot& s, std::wstring_view terminal) {
  const TransferPorts& p = ports_;
  const std::wstring& source = s.Source_Datei;
  const Listing listing =
      FindOnDevice(FromAnsi(RemoteDataFileName(source)), handle, p.library, RemoteDataDirectory(source));
  std::wstring line = L"Terminal ";
  if (!terminal.empty()) line.append(terminal).append(L", ");
  line += L"Handle " + HandleText(handle) + L": " + FromAnsi(RemoteDataFilePath(source));
  // Stays empty when the file is there, and that is what later chooses the plain log line over the
  // state report.
  std::wstring state;
  if (listing.status != 0) {
    state = L" - Verzeichnis nicht gelesen, Ergebnis " + std::to_wstring(listing.status);
  } else if (!listing.found) {
    state = L" nicht vorhanden";
  }
  // Gone from its terminal: a file that comes again there is a new one.
  if (listing.status == 0 && !listing.found) {
    const std::string remote = RemoteDataFilePath(source);
    // Collected first and settled afterwards, because Gone changes the journal this loop reads.
    std::vector<std::uint64_t> gone;
    for (const std::uint64_t n : p.journal.UndeletedNumbers()) {
      const Delivery& d = *p.journal.Find(n);
      // An entry without a terminal name matches on the remote path alone. Otherwise the ports are
      // compared, not the full names.
      if (d.remote == remote && (d.terminal.empty() || TerminalPort(d.terminal) == TerminalPort(terminal)))
        gone.push_back(n);
    }
    for (const std::uint64_t n : gone) Gone(n);
  }
  const std::string key = StateKey("terminal", terminal);
  if (state.empty()) {
    p.states.End(key);
    p.log.Write(line);
  } else {
    // The handle is new on every connection without being news.
    p.states.Report(key, line + state, FromAnsi(RemoteDataFilePath(source)) + state);
  }
  return listing.found;
}

// Closes the terminal side of a delivery. Whether its output is still owed is not looked at here.
void Transfer::Gone(std::uint64_t number) {
  // Told before the journal forgets it, so the history's row ends as it should.
  if (const Delivery* d = ports_.journal.Find(number)) steps_.Tell(steps_.Facts(*d, HistoryEvent::kDeleted));
  ports_.journal.MarkDeleted(number);
}

// Ends a download whose bytes already belong to delivery number: no new journal entry and no
// output, only another try at the delete.
void Transfer::SettleRepeat(Handle32 handle, const SettingsSnapshot& s, std::uint64_t number,
                            const std::string& local, std::wstring_view terminal) {
  const TransferPorts& p = ports_;
  fs::RemoveFile(local);
  // CheckRepeat asks this set which deliveries already have their file in this poll, so the entry
  // must be made whether or not the delete below succeeds.
  taken_in_poll_.insert(number);
  const std::string remote = RemoteDataFilePath(s.Source_Datei);
  Trace(L"the same bytes of " + FromAnsi(remote) + L" as delivery " + std::to_wstring(number) +
        L": not delivered again");
  // A named terminal that differs is changed to the one where the file was found now; an entry
  // without a name is left alone.
  if (const Delivery* d = p.journal.Find(number); d && !d->terminal.empty() && d->terminal != terminal)
    p.journal.MarkMoved(number, std::wstring(terminal));
  const std::int32_t deleted = p.library.TD_FileDelete(handle, remote.c_str());
  // After a failed delete the entry stays undeleted, so a later poll can match the file to it
  // again instead of delivering it twice.
  if (deleted == 0) Gone(number);
  p.log.Write(
      L"Schon geliefert, Sicherungskopie wieder entfernt; Löschen auf dem Terminal " +
      (deleted == 0 ? std::wstring(L"gelungen") : L"fehlgeschlagen, Ergebnis " + std::to_wstring(deleted)));
}

// Each early return before the journal entry leaves a new file on the terminal, so the next poll
// can start over with it. After the entry, neither a failed delete nor a failed output loses the
// delivery.
void Transfer::Deliver(Handle32 handle, const SettingsSnapshot& s, const std::string& local,
                       std::wstring_view terminal, Boxes& boxes) {
  const TransferPorts& p = ports_;
  const std::string remote = RemoteDataFilePath(s.Source_Datei);
  const std::int32_t downloaded = p.library.TD_FileDownload(handle, remote.c_str(), local.c_str(), 0);
  const std::string key = StateKey("download", terminal);
  if (downloaded != 0) {
    // The name was free before the download, so whatever is there now is the
    // library's broken file, and the next tick would pick a new name for it.
    fs::RemoveFile(local);
    p.states.Report(key, L"Download von " + FromAnsi(remote) + L" fehlgeschlagen, Ergebnis " +
                             std::to_wstring(downloaded));
    return;
  }
  p.states.End(key);
  // A success without the local copy must not cost the only copy of the data.
  if (!fs::FileExists(local)) {
    Trace(L"TD_FileDownload answered 0 but wrote no " + FromAnsi(local) + L": nothing delivered");
    p.log.Write(L"Nicht auf dem Terminal gelöscht: die Sicherungskopie fehlt");
    return;
  }
  p.log.Write(L"Heruntergeladen nach " + FromAnsi(local) + L", " + SizeText(local));
  // Read from the local copy. Without a digest the file is still delivered, but no repeat can be
  // recognised and the journal gets an empty FileDigest.
  const auto digest = DigestOfFile(local);

  Delivery d;
  // Without Datei_loeschen the file is meant to stay on the terminal, so finding it again is no
  // sign of a failed delete, and each transfer delivers it anew.
  if (s.Datei_loeschen && digest) {
    const RepeatCheck check = CheckRepeat(p.journal, remote, terminal, *digest, local,
                                          [this](std::uint64_t n) { return taken_in_poll_.contains(n); });
    // Settled before the kind is looked at, so it happens for a repeat as well as for a new file.
    for (const std::uint64_t n : check.gone) Gone(n);
    if (check.kind == RepeatCheck::Kind::kSame) {
      SettleRepeat(handle, s, check.number, local, terminal);
      return;
    }
    // The file is an earlier delivery with more behind it. If that one had 1000 bytes and this one
    // has 1500, skip becomes 1000, and follows ties the two together. It is still a delivery of
    // its own, with its own number and backup.
    if (check.kind == RepeatCheck::Kind::kExtends) {
      const Delivery* earlier = p.journal.Find(check.number);
      d.skip = earlier->digest.size;
      d.follows = check.number;
    }
  }
  // Written ahead: once the file may be gone from the terminal, the journal
  // holds what is owed, so a hard end at any later step costs nothing.
  d.number = p.journal.NextDelivery();
  d.backup = local;
  d.kind = KindOf(s);
  // The name is settled and journaled before anything is written, so the entry says from the start
  // which file is owed.
  d.output = MakeOutputWriter(d.kind, s, p.convert)->FinalName(local);
  d.terminal = std::wstring(terminal);
  d.remote = remote;
  d.digest = digest.value_or(FileDigest{});
  d.delete_wanted = s.Datei_loeschen;
  // Nothing is owed without the entry, so the copy goes too. The terminal then holds the file as
  // before, and the next poll does not find a stray backup.
  if (!p.journal.Owe(d)) {
    fs::RemoveFile(local);
    p.log.Write(
        L"Nicht auf dem Terminal gelöscht und nicht ausgegeben: das Lieferjournal kann nicht "
        L"geschrieben werden; die Datei bleibt auf dem Terminal");
    return;
  }
  // Only after the entry is made: a refused one must not mark the earlier delivery as matched. The
  // set then keeps that delivery from passing as unmatched for the rest of the poll.
  if (d.follows != 0) taken_in_poll_.insert(d.follows);
  steps_.Tell(steps_.Facts(d, HistoryEvent::kReceived));
  if (s.Datei_loeschen) {
    const std::int32_t deleted = p.library.TD_FileDelete(handle, remote.c_str());
    p.log.Write(deleted == 0 ? L"Auf dem Terminal gelöscht: " + FromAnsi(remote)
                             : L"Löschen auf dem Terminal fehlgeschlagen: " + FromAnsi(remote) +
                                   L", Ergebnis " + std::to_wstring(deleted));
    if (deleted == 0) {
      // MarkDeleted directly, not through Gone: a delete that works at once gets no kDeleted line
      // in the history.
      p.journal.MarkDeleted(d.number);
    } else {
      // The file still on the terminal is this very delivery, and the set says so for the rest of
      // the poll.
      taken_in_poll_.insert(d.number);
      HistoryLine line = steps_.Facts(d, HistoryEvent::kDeleteFailed);
      line.reason = L"Ergebnis " + std::to_wstring(deleted);
      steps_.Tell(std::move(line));
      boxes.undeleted = true;
    }
  }
  // Runs after a failed delete too, as the data is in the backup either way. The success event
  // goes in as an argument, so only the unfinished outcomes are told below.
  const OutputOutcome outcome = steps_.TryOutput(d.number, s, HistoryEvent::kWritten, true);
  if (outcome.state == OutputOutcome::State::kWritten) return;
  HistoryLine line = steps_.Facts(
      d, outcome.state == OutputOutcome::State::kWaiting ? HistoryEvent::kWaiting : HistoryEvent::kPending);
  line.output = outcome.output;
  line.reason = outcome.reason;
  steps_.Tell(std::move(line));
  // With no output to name, the backup is given as the delivered file.
  p.log.Delivered(local);
  // Waiting for the import to take its file is no failure: no box.
  if (outcome.state == OutputOutcome::State::kWaiting) return;
  // A refusal names the particular cause and comes first, so the user may see two boxes for one
  // output.
  if (outcome.refusal) boxes.output.push_back(outcome.refusal);
  boxes.output.push_back(FailureBox(d.kind));
}

void Transfer::UploadLookupFile(Handle32 handle, const SettingsSnapshot& s) {
  const TransferPorts& p = ports_;
  // Asked here as well as in TransferFromDevice, because this method is public and can be called
  // on its own.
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
        // The system's error text is for the log line. The last argument leaves it out, as Listed
        // leaves out the handle, so a change in it alone is not news.
        p.states.Report("lookup", what + L" nicht zu öffnen: " + fs::LastErrorText(),
                        what + L" nicht zu öffnen");
        break;
    }
    return;
  }
  const std::int32_t status = p.library.TD_FileUpload(handle, source.c_str(), target.c_str(), 1, 0);
  const std::wstring sent = what + L" nach " + FromAnsi(target);
  // Returning lets go of the file without deleting it, so a later transfer can send it again.
  if (status != 0) {
    p.states.Report("lookup", sent + L" nicht übertragen, Ergebnis " + std::to_wstring(status));
    return;
  }
  p.states.End("lookup");
  std::wstring removed;
  // The upload counts whatever happens here. The result only adds to the log line what became of
  // the PC's copy.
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
    // Clears the hint only if this method set one, so that a hint from elsewhere is not wiped on
    // every good check.
    if (!journal_refusal_.empty()) p.log.Attention({});
    p.states.End("journal");
    journal_refusal_.clear();
    return true;
  }
  const std::wstring where = p.journal.File().empty() ? L"%LOCALAPPDATA%" : p.journal.File().wstring();
  const std::wstring text =
      L"Lieferjournal kann nicht geschrieben werden: " + where + L", " + p.journal.WriteFailure();
  // The comparison covers the path and the error text, so a different error counts as a new cause
  // and brings a new box.
  if (text == journal_refusal_) return false;
  // Kept before the box opens, so that a call arriving while it is open finds the cause already
  // told.
  journal_refusal_ = text;
  p.states.Report("journal", text + L"; kein Terminal wird abgeholt");
  p.log.Attention(text);
  p.messages.ShowMessage(text);
  return false;
}

// Tests the number of waiting outputs first and the disk only when that is within bounds, so one
// reason is given at a time.
bool Transfer::TakesNewFiles() {
  const TransferPorts& p = ports_;
  std::wstring text;
  const std::size_t waiting = p.journal.PendingCount();
  // Exactly 100 waiting outputs still let a file through; the 101st holds everything back.
  if (waiting > kMaxWaitingOutputs) {
    std::wstring on = L"ihre Ausgabe";
    if (const Delivery* first = p.journal.FirstWaiting()) {
      // Cuts the path down to the file name at the last slash of either sort: C:\out\a.csv becomes
      // a.csv. A name without a slash is shown whole.
      const std::size_t slash = first->output.find_last_of("\\/");
      on = L"das Abholen von " +
           FromAnsi(slash == std::string::npos ? first->output : first->output.substr(slash + 1));
    }
    text = L"Abholung angehalten: " + std::to_wstring(waiting) + L" Ausgaben warten auf " + on;
  } else if (!p.journal.File().empty()) {
    const auto free = p.free_bytes ? p.free_bytes() : fs::FreeBytes(p.journal.File().parent_path());
    // An unknown amount of free space does not hold anything back. The shift gives whole megabytes
    // rounded down: 20000000 bytes are shown as 19 MB.
    if (free && *free < kMinFreeBytes)
      text = L"Abholung angehalten: nur noch " + std::to_wstring(*free >> 20) +
             L" MB frei für das Lieferjournal in " + p.journal.File().parent_path().wstring();
  }
  if (text.empty()) {
    // Only the end of a hold is news; without one, the log and the hint are left alone.
    if (!held_back_.empty()) {
      p.log.Write(L"Abholung wieder aufgenommen");
      p.log.Attention({});
    }
    held_back_.clear();
    return true;
  }
  // The text carries its number, so 101 waiting outputs and then 102 are logged as two states.
  if (text != held_back_) {
    p.log.Write(text + L"; die Terminals behalten ihre Daten");
    p.log.Attention(text);
  }
  held_back_ = text;
  return false;
}

void Transfer::RetryPendingOutputs() {
  const TransferPorts& p = ports_;
  taken_in_poll_.clear();
  const auto settings = p.settings.Get();
  // Numbers, not pointers or iterators: TryOutput works on the journal and may change the entries
  // while this goes on.
  std::vector<std::uint64_t> owed;
  for (const auto& [n, d] : p.journal.Deliveries())
    if (d.OutputOwed()) owed.push_back(n);
  for (const std::uint64_t n : owed) {
    const Delivery* d = p.journal.Find(n);
    // Looked up afresh, since an earlier pass may have settled this delivery or removed it.
    if (!d || !d->OutputOwed()) continue;
    // A copy, because the entry may have changed by the time the history line is made from it.
    const Delivery before = *d;
    const OutputOutcome outcome = steps_.TryOutput(n, *settings);
    // Tried every tick: only news goes into the history.
    if (outcome.state == OutputOutcome::State::kWritten || !outcome.news) continue;
    HistoryLine line =
        steps_.Facts(before, outcome.state == OutputOutcome::State::kWaiting ? HistoryEvent::kWaiting
                                                                             : HistoryEvent::kPending);
    line.output = outcome.output;
    line.reason = outcome.reason;
    steps_.Tell(std::move(line));
  }
  ShowWaiting();
}

void Transfer::ShowWaiting() {
  // The hint that collection is held back matters more and must not be covered.
  if (!held_back_.empty()) return;
  // Every time: a delivery's line in the tooltip may have covered it.
  if (const Delivery* first = ports_.journal.FirstWaiting()) {
    ports_.log.Attention(WaitingHint(first->output));
    // Remembered so that the hint is cleared once, when nothing waits any more, and a hint of
    // another origin is left standing.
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
  Boxes boxes;
  // Without the file on the terminal nothing runs, the lookup upload neither.
  if (!TakesNewFiles() || !Listed(handle, s, terminal)) return;
  {
    // With no free name there is no download: the file stays on the terminal.
    const std::wstring& folder = s.Sicherungspfad;
    if (const auto local = FreshLocalDataFileName(folder, p.now())) {
      Deliver(handle, s, *local, terminal, boxes);
    } else {
      Trace(L"no free backup name in " + folder + L": nothing downloaded");
      p.states.Report(StateKey("download", terminal),
                      L"Kein freier Name für die Sicherungskopie in " + folder + L": nicht heruntergeladen");
    }
  }
  // Also reached when the download or the backup name failed; the lookup file does not depend on
  // them.
  if (s.Lockup) UploadLookupFile(handle, s);
  ShowWaiting();
  boxes.Tell(p.messages);
}

// Shows no box: the caller gets the result and the reason and tells the user. If the backup's
// output is already owed, the existing entry is used and terminal and remote are ignored.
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
  // Still owed: that output is tried now, never a second one for the same
  // data (an appending output would take its records twice).
  std::uint64_t number = p.journal.OwedFrom(backup);
  // 0 means that nothing is owed from this backup. delete_wanted is left unset in the new entry,
  // since writing again asks for no delete on a terminal.
  if (number == 0) {
    Delivery d;
    d.number = p.journal.NextDelivery();
    d.backup = backup;
    d.kind = KindOf(s);
    d.output = MakeOutputWriter(d.kind, s, p.convert)->FinalName(backup);
    d.terminal = terminal;
    d.remote = remote;
    d.digest = DigestOfFile(backup).value_or(FileDigest{});
    // Owed first, as a delivery is: a failure is tried again on every tick.
    if (!p.journal.Owe(d)) {
      outcome.reason = L"Das Lieferjournal kann nicht geschrieben werden: " + p.journal.WriteFailure();
      p.log.Write(L"Nicht erneut ausgegeben: " + FromAnsi(backup) + L", " + outcome.reason);
      return outcome;
    }
    number = d.number;
  }
  // Copied before the attempt, so the history line can still be built if the entry is changed by
  // it.
  const Delivery before = *p.journal.Find(number);
  const OutputOutcome result = steps_.TryOutput(number, s, HistoryEvent::kRewritten);
  outcome.output = result.output;
  outcome.written = result.state == OutputOutcome::State::kWritten;
  outcome.waiting = result.state == OutputOutcome::State::kWaiting;
  if (outcome.written) {
    p.log.Write(L"Erneut ausgegeben aus " + FromAnsi(backup) + L": " + FromAnsi(result.output));
    return outcome;
  }
  HistoryLine line = steps_.Facts(before, outcome.waiting ? HistoryEvent::kWaiting : HistoryEvent::kPending);
  line.output = result.output;
  line.reason = result.reason;
  steps_.Tell(std::move(line));
  if (outcome.waiting) {
    // "warten, bis abgeholt": owed, and written once the file has been taken.
    outcome.reason = result.reason;
    ShowWaiting();
  } else {
    p.log.Write(L"Erneut ausgeben aus " + FromAnsi(backup) + L" fehlgeschlagen: " + FromAnsi(result.output) +
                L", " + result.reason);
    outcome.reason = result.reason;
  }
  return outcome;
}

// Ends only the debt of the output; the backup is not touched and the terminal is not called.
bool Transfer::GiveUp(std::uint64_t number, std::wstring& why) {
  const TransferPorts& p = ports_;
  const Delivery* d = p.journal.Find(number);
  if (!d || !d->OutputOwed()) {
    why = L"Diese Lieferung ist nicht mehr ausstehend.";
    return false;
  }
  // Built while the entry still shows the output as owed, but told only after the journal has
  // accepted the change, so the history never reports a refusal as discarded.
  HistoryLine line = steps_.Facts(*d, HistoryEvent::kDiscarded);
  line.reason = L"vom Benutzer verworfen; die Daten bleiben in der Sicherungskopie";
  if (!p.journal.GiveUp(number, L"vom Benutzer verworfen")) {
    why = L"Das Lieferjournal kann nicht geschrieben werden: " + p.journal.WriteFailure();
    return false;
  }
  steps_.Tell(std::move(line));
  // The hint may have named the output just given up; this moves it to the next one waiting or
  // clears it.
  ShowWaiting();
  return true;
}

}  // namespace tandor
