/*
 * Keeps the deliveries that still owe an output or a delete in memory and records each change as a
 * line of a durable file. Load replays the lines through Apply; afterwards Owe and the Mark
 * methods change live_ first, call Append, and put the old state back if it fails. That order is
 * required, because Append may hand over to Compact, which writes live_ and not the event. Settle
 * then brings the indexes into line and drops a delivery that is finished. Two flags steer the
 * writes: rewrite_ asks for a whole new file, and newer_ forbids touching the existing one.
 */
#include "delivery_journal.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "ansi.h"
#include "file_system.h"
#include "journal_format_v2.h"
#include "journal_lines.h"
#include "naming.h"

namespace tandor {
namespace {

// Far beyond any journal this tool writes; a bigger file is no journal.
constexpr std::uintmax_t kMaxFile = std::uintmax_t{512} << 20;
// The file is rewritten once it holds this many lines beyond twice what is live.
constexpr std::size_t kCompactSlack = 256;

// Without colons, since the text becomes part of a file name and Windows allows none there.
std::wstring Stamp(const ClockReading& t) {
  wchar_t text[32];
  std::swprintf(text, std::size(text), L"%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

std::wstring KindText(OutputKind kind) {
  return kind == OutputKind::kCsv ? L"CSV-Datei" : L"Kopie";
}

std::wstring WaitingReason(const std::string& output) {
  return L"wartet, bis " + FromAnsi(output) + L" abgeholt ist";
}

// The highest number a text names where it cannot be read as a journal, so
// that numbers are not given twice after it is set aside.
std::uint64_t HighestNumberIn(std::string_view text) {
  std::uint64_t highest = 0;
  for (std::size_t at = 0; at < text.size();) {
    // A last line without a line end still counts: end becomes the text's size and the loop stops
    // after it.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string_view word = line.substr(0, tab);
    if (word != "lieferung" && word != "nummer" && word != "naechste" && word != "ausstehend") continue;
    std::uint64_t value = 0;
    // The bound stops before an overflow: a value below 2^60 times ten plus nine still fits into
    // 64 bits. Further digits are ignored.
    for (std::size_t i = tab + 1; i < line.size() && line[i] >= '0' && line[i] <= '9' && value < (1ull << 60);
         ++i)
      value = value * 10 + static_cast<std::uint64_t>(line[i] - '0');
    // "naechste" names the number to be given next, so 8 there means that 7 was the highest given;
    // the other words carry a number already in use.
    highest = std::max(highest, word == "naechste" && value > 0 ? value - 1 : value);
  }
  return highest;
}

}  // namespace

std::wstring DescribeOutput(const Delivery& d) {
  std::wstring text = KindText(d.kind);
  if (!d.output.empty()) text += L" " + FromAnsi(d.output);
  return text + L" aus " + FromAnsi(d.backup);
}

DeliveryJournal::DeliveryJournal(std::filesystem::path file, ActivityLog& log, Clock clock,
                                 WithoutFile without_file)
    : file_(std::move(file)), log_(log), clock_(std::move(clock)), without_file_(without_file) {}

// Leaves highest_ alone, so that loading again or setting a file aside does not give numbers a
// second time. write_failure_ stays as well, until a write succeeds.
void DeliveryJournal::Clear() {
  live_.clear();
  undeleted_.clear();
  owed_by_backup_.clear();
  pending_count_ = 0;
  lines_in_file_ = 0;
  rewrite_ = false;
  newer_ = false;
}

void DeliveryJournal::Recount() {
  // Settle does not touch this count. After a load it is taken afresh here; later Owe raises it
  // and SetStage lowers it.
  pending_count_ = static_cast<std::size_t>(
      std::ranges::count_if(live_, [](const auto& entry) { return entry.second.OutputOwed(); }));
}

// Brings undeleted_ and owed_by_backup_ into line with the delivery's present state. It may erase
// the delivery, so a reference, pointer or iterator to it must not be used after the call.
void DeliveryJournal::Settle(std::uint64_t number) {
  const auto it = live_.find(number);
  if (it != live_.end() && it->second.Undeleted())
    undeleted_.insert(number);
  else
    undeleted_.erase(number);
  if (it != live_.end()) {
    const auto owed = owed_by_backup_.find(it->second.backup);
    if (it->second.OutputOwed()) {
      owed_by_backup_[it->second.backup].insert(number);
    } else if (owed != owed_by_backup_.end()) {
      owed->second.erase(number);
      // An empty set is removed with its key, so the index does not grow with each backup ever
      // seen.
      if (owed->second.empty()) owed_by_backup_.erase(owed);
    }
  }
  // Last, because the index above is found through the backup name stored in this entry.
  if (it != live_.end() && !it->second.Live()) live_.erase(it);
}

void DeliveryJournal::Apply(const JournalEvent& e, std::size_t line) {
  // Raised for every event, even one whose delivery is gone, so that its number is not given
  // again.
  highest_ = std::max(highest_, e.number);
  if (e.type == JournalEvent::Type::kNumber) return;
  if (e.type == JournalEvent::Type::kDelivery) {
    live_[e.number] = e.delivery;
    if (e.delivery.follows != 0) {
      if (const auto earlier = live_.find(e.delivery.follows); earlier != live_.end()) {
        // The new delivery takes over the file on the terminal, so the earlier one no longer waits
        // for its delete. Owe writes no separate line for this; the follows field in the
        // delivery's own line carries it.
        earlier->second.deleted = true;
        Settle(e.delivery.follows);
      }
    }
    Settle(e.number);
    return;
  }
  const auto it = live_.find(e.number);
  if (it == live_.end()) {
    // Its delivery was finished before, or its own line was unreadable.
    if (line != 0 && e.type != JournalEvent::Type::kDeleted)
      log_.Write(L"Lieferjournal " + file_.wstring() + L": Zeile " + std::to_wstring(line) +
                 L" gehört zu keiner Lieferung");
    return;
  }
  Delivery& d = it->second;
  switch (e.type) {
    case JournalEvent::Type::kStage:
      d.stage = e.stage;
      d.output = e.output;
      d.reason = e.text;
      // SetStage clears the same two fields without naming them in its event. Both places must
      // agree, or a reloaded journal would differ from the one in memory.
      d.scratch.clear();
      d.scratch_whole = false;
      break;
    case JournalEvent::Type::kDeleted:
      d.deleted = true;
      break;
    case JournalEvent::Type::kMoved:
      d.terminal = e.text;
      break;
    case JournalEvent::Type::kScratch:
      d.scratch = e.path;
      // The same rule as in NoteScratch: an empty path means no temporary file, which is then
      // never whole and leaves the output name as it was.
      d.scratch_whole = e.whole && !e.path.empty();
      if (!e.path.empty()) d.output = e.output;
      break;
    default:
      break;
  }
  Settle(e.number);
}

void DeliveryJournal::Load() {
  Clear();
  if (file_.empty()) return;
  std::string text;
  try {
    std::error_code error;
    const auto status = std::filesystem::status(file_, error);
    // No file is the normal first start: the journal stays empty and the first write creates the
    // file through Compact.
    if (!std::filesystem::exists(status)) return;
    if (!std::filesystem::is_regular_file(status)) return SetAside(L"keine Datei", 0);
    const std::uintmax_t size = std::filesystem::file_size(file_, error);
    if (error) return SetAside(L"nicht lesbar", 0);
    if (size > kMaxFile) return SetAside(L"zu groß", 0);
    bool read = false;
    {
      // Closed before anything else happens to the file: an open file
      // cannot be renamed on Windows.
      std::ifstream in(file_, std::ios::binary);
      text.assign(static_cast<std::size_t>(size), '\0');
      // Fails when fewer bytes come than the size promised, so a file that shrank meanwhile is not
      // taken as complete.
      read = in && in.read(text.data(), static_cast<std::streamsize>(text.size()));
    }
    if (!read) return SetAside(L"nicht lesbar", 0);
  } catch (...) {
    return SetAside(L"nicht lesbar", 0);
  }
  const std::size_t first_end = std::min(text.find('\n'), text.size());
  const auto version = JournalVersion(std::string_view(text).substr(0, first_end));
  if (!version) return SetAside(L"beschädigt oder unbekannt", HighestNumberIn(text));
  if (*version > kJournalVersion) {
    newer_ = true;
    write_failure_ = L"es stammt von einer neueren Version von Tandor CSV";
    log_.Write(
        L"Lieferjournal " + file_.wstring() +
        L" stammt von einer neueren Version von Tandor CSV und bleibt unverändert; es wird nichts "
        L"abgeholt, bis diese Version wieder installiert oder die Datei an einen anderen Ort gelegt ist");
    return;
  }
  if (*version < kJournalVersion) {
    TakeOver(text);
  } else {
    // A header without its line end: the next line must not join it.
    if (first_end == text.size()) rewrite_ = true;
    std::size_t number = 1;
    lines_in_file_ = 1;
    for (std::size_t at = first_end + 1; at < text.size(); ++number) {
      const std::size_t end = text.find('\n', at);
      if (end == std::string::npos) {
        // Torn by a hard end while it was appended: never acted on.
        rewrite_ = true;
        break;
      }
      const std::string_view line = std::string_view(text).substr(at, end - at);
      at = end + 1;
      // Blank and unreadable lines count too, since the count decides when a rewrite is worth it.
      ++lines_in_file_;
      if (line.empty() || line == "\r") continue;
      if (const auto event = ParseJournalLine(line)) {
        Apply(*event, number + 1);
      } else {
        log_.Write(L"Lieferjournal " + file_.wstring() + L": Zeile " + std::to_wstring(number + 1) +
                   L" nicht lesbar, ihr Eintrag fehlt");
      }
    }
  }
  // Needed before the summary line below, which reports the count.
  Recount();
  const auto undeleted = std::ranges::count_if(live_, [](const auto& e) { return e.second.Undeleted(); });
  if (!live_.empty()) {
    log_.Write(L"Lieferjournal gelesen: " + std::to_wstring(pending_count_) + L" ausstehende Ausgaben, " +
               std::to_wstring(undeleted) + L" nicht gelöschte Lieferungen");
  }
}

void DeliveryJournal::TakeOver(std::string_view text) {
  std::vector<std::size_t> bad;
  const auto content = v2::ParseJournal(text, &bad);
  if (!content) return SetAside(L"beschädigt oder unbekannt", HighestNumberIn(text));
  for (const std::size_t line : bad)
    log_.Write(L"Lieferjournal " + file_.wstring() + L": Zeile " + std::to_wstring(line) +
               L" nicht lesbar, ihr Eintrag fehlt");
  // The old format stores the number to be given next: a next_sequence of 8 means that 7 was the
  // last one given.
  highest_ = std::max(highest_, content->next_sequence - 1);
  // A copy, from which each entry matched to a pending output is removed. What remains at the end
  // has no output owed and becomes a delivery of its own.
  auto received = content->received;
  for (const auto& p : content->pending) {
    Delivery d;
    d.number = p.sequence;
    d.backup = p.backup;
    d.kind = p.kind;
    d.output = p.output;
    d.reason = p.reason;
    // The old format has no stage, so it is read from the reason: none means not yet tried, the
    // waiting text means waiting, anything else a failure. The literal has to match what old files
    // hold, even if WaitingReason is worded differently one day.
    d.stage = p.reason.empty()                        ? DeliveryStage::kOwed
              : p.reason.starts_with(L"wartet, bis ") ? DeliveryStage::kWaiting
                                                      : DeliveryStage::kFailed;
    for (const auto& [number, origin] : content->origins) {
      if (number != p.sequence) continue;
      d.terminal = origin.terminal;
      d.remote = origin.remote_path;
      d.digest = origin.digest;
    }
    // A delete that failed was remembered as received; any other is done.
    const auto failed = std::ranges::find_if(received, [&](const v2::ReceivedDelivery& r) {
      // Path and digest must both match, since a terminal can use the same path again for other
      // data. An output without a remote path matches nothing.
      return !d.remote.empty() && r.remote_path == d.remote && r.digest == d.digest;
    });
    if (failed != received.end()) {
      d.delete_wanted = true;
      received.erase(failed);
    }
    for (const auto& [number, temporary] : content->appending) {
      if (number != p.sequence) continue;
      d.scratch = temporary;
      d.scratch_whole = true;
    }
    live_[d.number] = d;
    Settle(d.number);
    highest_ = std::max(highest_, d.number);
  }
  for (const auto& r : received) {
    Delivery d;
    // These entries had no number. The loop before has raised highest_ past every pending one, so
    // the new numbers cannot collide with them.
    d.number = ++highest_;
    d.remote = r.remote_path;
    d.digest = r.digest;
    d.terminal = r.terminal;
    d.delete_wanted = true;
    // Nothing is left to write for it; only the open delete keeps it live.
    d.stage = DeliveryStage::kWritten;
    live_[d.number] = d;
    Settle(d.number);
  }
  // The file still has the old format, and a new line must not be appended to it. The next write
  // replaces it as a whole.
  rewrite_ = true;
  log_.Write(L"Lieferjournal " + file_.wstring() + L" einer früheren Version übernommen");
}

void DeliveryJournal::SetAside(const std::wstring& why, std::uint64_t highest_seen) {
  Clear();
  // The numbers seen in the unreadable file are kept, so that new deliveries continue above them.
  highest_ = std::max(highest_, highest_seen);
  const std::wstring stem =
      file_.filename().wstring() + L".defekt-" + Stamp(clock_ ? clock_() : ClockReading{});
  // Never over an earlier one: each may hold deliveries someone still needs.
  std::filesystem::path aside;
  bool moved = false;
  for (int n = 1; n <= 100 && !moved; ++n) {
    // The first try has no suffix, the later ones end in -2 up to -100.
    aside = file_.parent_path() / (n == 1 ? stem : stem + L"-" + std::to_wstring(n));
    moved = fs::MoveToNewName(file_, aside);
  }
  if (moved) {
    // The next write creates a complete file whose number line carries highest_ over.
    rewrite_ = true;
    log_.Write(L"Lieferjournal " + file_.wstring() + L" " + why + L", beiseitegelegt als " + aside.wstring() +
               L"; es beginnt leer");
    return;
  }
  // Never written over: while it is there, nothing is collected.
  newer_ = true;
  write_failure_ = why + L" und nicht beiseitezulegen (" + fs::LastErrorText() + L")";
  log_.Write(L"Lieferjournal " + file_.wstring() + L" " + write_failure_ +
             L"; es wird nichts abgeholt, bis die Datei an einen anderen Ort gelegt ist");
}

void DeliveryJournal::KeepNumbersAbove(std::uint64_t highest) {
  highest_ = std::max(highest_, highest);
}

std::uint64_t DeliveryJournal::NextDelivery() {
  return ++highest_;
}

bool DeliveryJournal::Failed(const std::wstring& why) {
  const std::wstring text = why.empty() ? L"unbekannter Fehler" : why;
  // The same failure at every try gives one log line; only a changed text is logged again. A text
  // that is never empty lets write_failure_ also tell that writing is failing at present.
  if (text != write_failure_)
    log_.Write(L"Lieferjournal " + file_.wstring() + L" konnte nicht geschrieben werden: " + text);
  write_failure_ = text;
  return false;
}

bool DeliveryJournal::Compact() {
  std::string text(kJournalHeader);
  text += "\n";
  JournalEvent number;
  number.type = JournalEvent::Type::kNumber;
  // Keeps the highest number when no live delivery carries it: with 42 given and only 40 live, the
  // next one after a restart is still 43.
  number.number = std::max<std::uint64_t>(highest_, 1);
  text += JournalLine(number);
  for (const auto& [n, d] : live_) {
    JournalEvent e;
    e.type = JournalEvent::Type::kDelivery;
    e.number = n;
    e.delivery = d;
    text += JournalLine(e);
  }
  if (!fs::MakeFolders(file_.parent_path()) || !fs::WriteFileDurably(file_, text)) {
    rewrite_ = true;
    return Failed(fs::LastErrorText());
  }
  // The header and the number line, then one line for each live delivery.
  lines_in_file_ = 2 + live_.size();
  rewrite_ = false;
  if (!write_failure_.empty()) log_.Write(L"Lieferjournal " + file_.wstring() + L" wieder beschreibbar");
  write_failure_.clear();
  return true;
}

bool DeliveryJournal::Append(const JournalEvent& event) {
  if (file_.empty()) {
    if (without_file_ == WithoutFile::kMemoryOnly) return true;
    write_failure_ = L"das System nennt keinen Ordner für die lokalen Anwendungsdaten";
    return false;
  }
  // The reason is in write_failure_ already, put there by Load or SetAside together with the flag.
  if (newer_) return false;
  std::error_code error;
  // Compact writes live_, in which the caller has made its change already, so the event itself
  // needs no line.
  if (rewrite_ || !std::filesystem::exists(file_, error)) return Compact();
  const std::string line = JournalLine(event);
  if (line.size() > kMaxJournalLineBytes) {
    log_.Write(L"Lieferjournal: Eintrag zu lang für die Datei");
    return false;
  }
  if (!fs::AppendDurably(file_.string(), line)) {
    // Whatever part of the line reached the file is rewritten away.
    rewrite_ = true;
    return Failed(fs::LastErrorText());
  }
  // With 10 live deliveries the file may hold 2 * 10 + 256 = 276 lines; the 277th brings the
  // rewrite.
  ++lines_in_file_;
  if (!write_failure_.empty()) log_.Write(L"Lieferjournal " + file_.wstring() + L" wieder beschreibbar");
  write_failure_.clear();
  // Rarely: the line is durable already, a failed rewrite leaves the file as it was.
  if (lines_in_file_ > 2 * live_.size() + kCompactSlack) Compact();
  return true;
}

bool DeliveryJournal::Writable() {
  // Without a path Append answers before it looks at the event, so an empty one will do.
  if (file_.empty()) return Append(JournalEvent{});
  if (newer_) return false;
  std::error_code error;
  if (rewrite_ || !std::filesystem::exists(file_, error)) return Compact();
  // Tried for real: a folder gone or a file another program holds shows only
  // in a write.
  if (!fs::AppendDurably(file_.string(), {})) {
    rewrite_ = true;
    return Failed(fs::LastErrorText());
  }
  if (!write_failure_.empty()) log_.Write(L"Lieferjournal " + file_.wstring() + L" wieder beschreibbar");
  write_failure_.clear();
  return true;
}

bool DeliveryJournal::Owe(const Delivery& delivery) {
  // A number belongs to one delivery; a second one under it would overwrite the first.
  if (live_.contains(delivery.number)) return false;
  highest_ = std::max(highest_, delivery.number);
  JournalEvent e;
  e.type = JournalEvent::Type::kDelivery;
  e.number = delivery.number;
  e.delivery = delivery;
  // Checked before live_ changes, so there is nothing to undo.
  if (JournalLine(e).size() > kMaxJournalLineBytes) {
    log_.Write(L"Lieferjournal: Eintrag zu lang, nicht auf dem Terminal gelöscht: " +
               DescribeOutput(delivery));
    return false;
  }
  live_[delivery.number] = delivery;
  std::optional<Delivery> earlier;
  if (delivery.follows != 0) {
    if (const auto it = live_.find(delivery.follows); it != live_.end()) {
      // A copy from before the change, to be put back if the journal cannot be written.
      earlier = it->second;
      it->second.deleted = true;
    }
  }
  // One line records both the new delivery and the end of the earlier one, so a hard end cannot
  // leave just half of it on disk.
  if (!Append(e)) {
    live_.erase(delivery.number);
    if (earlier) live_[delivery.follows] = *earlier;
    return false;
  }
  if (earlier) Settle(delivery.follows);
  Settle(delivery.number);
  if (delivery.OutputOwed()) ++pending_count_;
  return true;
}

namespace {

JournalEvent EventFor(JournalEvent::Type type, std::uint64_t number) {
  JournalEvent e;
  e.type = type;
  e.number = number;
  return e;
}

}  // namespace

bool DeliveryJournal::MarkDeleted(std::uint64_t number) {
  const auto it = live_.find(number);
  // An unknown number is a delivery finished before, so there is nothing left to record and the
  // call succeeds.
  if (it == live_.end() || it->second.deleted) return true;
  it->second.deleted = true;
  if (!Append(EventFor(JournalEvent::Type::kDeleted, number))) {
    it->second.deleted = false;
    return false;
  }
  // Drops the delivery if its output is settled too; one still owed stays until that is done.
  Settle(number);
  return true;
}

bool DeliveryJournal::MarkMoved(std::uint64_t number, const std::wstring& terminal) {
  const auto it = live_.find(number);
  if (it == live_.end() || it->second.terminal == terminal) return true;
  const std::wstring before = it->second.terminal;
  it->second.terminal = terminal;
  JournalEvent e = EventFor(JournalEvent::Type::kMoved, number);
  e.text = terminal;
  // No Settle here: the terminal's name decides neither what is owed nor what is undeleted.
  if (Append(e)) return true;
  it->second.terminal = before;
  return false;
}

bool DeliveryJournal::NoteScratch(std::uint64_t number, const std::string& path, bool whole,
                                  const std::string& output) {
  const auto it = live_.find(number);
  if (it == live_.end()) return false;
  Delivery& d = it->second;
  // Nothing new means success without a line, so repeated calls do not fill the file.
  if (d.scratch == path && d.scratch_whole == (whole && !path.empty()) &&
      (path.empty() || d.output == output))
    return true;
  const Delivery before = d;
  d.scratch = path;
  d.scratch_whole = whole && !path.empty();
  if (!path.empty()) d.output = output;
  JournalEvent e = EventFor(JournalEvent::Type::kScratch, number);
  e.path = path;
  e.whole = d.scratch_whole;
  e.output = d.output;
  if (Append(e)) return true;
  d = before;
  return false;
}

bool DeliveryJournal::SetStage(Delivery& d, DeliveryStage stage, const std::string& output,
                               const std::wstring& reason) {
  // Taken before the change, because the count falls only when a delivery leaves the owed stages:
  // from owed to failed it stays, from failed to written it drops by one.
  const bool owed = d.OutputOwed();
  const Delivery before = d;
  d.stage = stage;
  d.output = output;
  d.reason = reason.substr(0, kMaxJournalTextChars);
  d.scratch.clear();
  d.scratch_whole = false;
  JournalEvent e = EventFor(JournalEvent::Type::kStage, d.number);
  e.stage = stage;
  e.output = output;
  e.text = d.reason;
  if (!Append(e)) {
    d = before;
    return false;
  }
  if (owed && !d.OutputOwed()) --pending_count_;
  return true;
}

bool DeliveryJournal::MarkWritten(std::uint64_t number, const std::string& output) {
  const auto it = live_.find(number);
  if (it == live_.end()) return true;
  Delivery& d = it->second;
  if (d.stage == DeliveryStage::kWritten) return true;
  // Read before SetStage empties the reason; a reason is there only if an earlier try failed or
  // waited.
  const bool was_pending = !d.reason.empty();
  if (!SetStage(d, DeliveryStage::kWritten, output, {})) return false;
  // Owed and written at the first try is the ordinary delivery: no line.
  if (was_pending) log_.Write(L"Ausstehende Ausgabe nachgeholt: " + DescribeOutput(d));
  // After the log line, since this may erase the delivery that d refers to.
  Settle(number);
  return true;
}

bool DeliveryJournal::MarkWaiting(std::uint64_t number, const std::string& output) {
  const auto it = live_.find(number);
  if (it == live_.end()) return false;
  Delivery& d = it->second;
  const std::wstring reason = WaitingReason(output);
  if (d.stage == DeliveryStage::kWaiting && d.reason == reason && d.scratch.empty()) return true;
  // Waiting again for the same file is no news. It can still need a line in the journal, for
  // instance to clear a temporary file, but not one in the log.
  const bool news = d.stage != DeliveryStage::kWaiting || !SameFileName(d.output, output);
  if (!SetStage(d, DeliveryStage::kWaiting, output, reason)) return false;
  if (news) log_.Write(KindText(d.kind) + L" aus " + FromAnsi(d.backup) + L" " + reason);
  return true;
}

bool DeliveryJournal::MarkFailed(std::uint64_t number, const std::string& output,
                                 const std::wstring& reason) {
  const auto it = live_.find(number);
  if (it == live_.end()) return false;
  Delivery& d = it->second;
  // Cut as SetStage cuts it, so that it can equal the stored reason. With the full text a long
  // reason would never match, and every new try would append another line.
  const std::wstring why = reason.substr(0, kMaxJournalTextChars);
  if (d.stage == DeliveryStage::kFailed && d.reason == why && d.output == output && d.scratch.empty())
    return true;
  const DeliveryStage was = d.stage;
  const std::wstring was_why = d.reason;
  if (!SetStage(d, DeliveryStage::kFailed, output, why)) return false;
  if (was != DeliveryStage::kFailed)
    log_.Write(L"Ausgabe ausstehend (" + why + L"): " + DescribeOutput(d));
  else if (was_why != why)
    log_.Write(L"Ausgabe weiter ausstehend (" + why + L"): " + DescribeOutput(d));
  return true;
}

bool DeliveryJournal::GiveUp(std::uint64_t number, const std::wstring& why, const std::wstring& log_line) {
  const auto it = live_.find(number);
  // Only an owed output can be given up. The delivery itself stays in the journal while its file
  // is still to be deleted on the terminal.
  if (it == live_.end() || !it->second.OutputOwed()) return false;
  Delivery& d = it->second;
  if (!SetStage(d, DeliveryStage::kGivenUp, d.output, why)) return false;
  log_.Write(log_line.empty() ? L"Ausstehende Ausgabe aufgegeben (" + why + L"): " + DescribeOutput(d)
                              : log_line + DescribeOutput(d));
  Settle(number);
  return true;
}

std::uint64_t DeliveryJournal::OwedFrom(const std::string& backup) const {
  const auto it = owed_by_backup_.find(backup);
  // The newest delivery that owes an output from this backup, or 0 for none; the set has to be in
  // ascending order for that.
  return it == owed_by_backup_.end() || it->second.empty() ? 0 : *it->second.rbegin();
}

const Delivery* DeliveryJournal::Find(std::uint64_t number) const {
  const auto it = live_.find(number);
  // Points into live_, so it holds only until a later call settles the delivery and erases it.
  return it == live_.end() ? nullptr : &it->second;
}

std::vector<PendingOutput> DeliveryJournal::Pending() const {
  std::vector<PendingOutput> pending;
  for (const auto& [n, d] : live_) {
    if (!d.OutputOwed()) continue;
    // An output not yet tried is listed without a reason.
    pending.push_back({n, d.backup, d.kind, d.output, d.stage == DeliveryStage::kOwed ? L"" : d.reason});
  }
  return pending;
}

bool DeliveryJournal::IsPending(std::uint64_t number) const {
  const Delivery* d = Find(number);
  return d && d->OutputOwed();
}

bool DeliveryJournal::WaitsBefore(std::uint64_t number, const std::string& output) const {
  for (const auto& [n, d] : live_) {
    // Relies on live_ running in ascending order. If 3 and 5 wait for the same name, the answer is
    // true for 5 because of 3, and false for 3.
    if (n >= number) break;
    if (d.stage == DeliveryStage::kWaiting && SameFileName(d.output, output)) return true;
  }
  return false;
}

const Delivery* DeliveryJournal::FirstWaiting() const {
  // The lowest number, so the one that has waited longest in delivery order; nullptr if none
  // waits.
  for (const auto& [n, d] : live_)
    if (d.stage == DeliveryStage::kWaiting) return &d;
  return nullptr;
}

}  // namespace tandor
