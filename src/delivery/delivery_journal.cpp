#include "delivery_journal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>

#include "ansi.h"
#include "file_system.h"
#include "naming.h"
#include "terminal_name.h"

namespace tandor {
namespace {

constexpr std::string_view kHeader = "Tandor_CSV Lieferjournal 2";
constexpr std::string_view kHeaderVersion1 = "Tandor_CSV Lieferjournal 1";
constexpr std::size_t kMaxFile = (2 * DeliveryJournal::kMaxEntries + 3) * kMaxJournalLine;
constexpr std::size_t kMaxReason = 500;

// Fields are separated by tabs; a control byte or % inside one is written %XX.
std::string Escaped(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (const char ch : field) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescaped(std::string_view field, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    if (i + 2 >= field.size()) return false;
    const int high = HexValue(field[i + 1]);
    const int low = HexValue(field[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

bool Number(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::string Hex(const Sha256Digest& digest) {
  std::string out;
  for (const auto byte : digest) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    out += hex;
  }
  return out;
}

bool FromHex(std::string_view text, Sha256Digest& digest) {
  if (text.size() != 2 * digest.size()) return false;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    digest[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

std::wstring Stamp(const ClockReading& t) {
  wchar_t text[32];
  std::swprintf(text, std::size(text), L"%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

std::wstring KindText(OutputKind kind) {
  return kind == OutputKind::kCsv ? L"CSV-Datei" : L"Kopie";
}

std::wstring Describe(const PendingOutput& p) {
  std::wstring text = KindText(p.kind);
  if (!p.output.empty()) text += L" " + FromAnsi(p.output);
  return text + L" aus " + FromAnsi(p.backup);
}

std::string PendingLine(const PendingOutput& p, const DeliveryOrigin* origin) {
  std::string line = "ausstehend\t" + std::to_string(p.sequence) + "\t" +
                     (p.kind == OutputKind::kCsv ? "csv" : "kopie") + "\t" + Escaped(p.backup) + "\t" +
                     Escaped(p.output) + "\t" + Escaped(ToUtf8(p.reason.substr(0, kMaxReason)));
  if (origin) {
    line += "\t" + Escaped(ToUtf8(origin->terminal)) + "\t" + Escaped(origin->remote_path) + "\t" +
            std::to_string(origin->digest.size) + "\t" + Hex(origin->digest.sha256);
  }
  return line + "\n";
}

// Behind the pending lines, one for each append under way; an older reader
// takes it for a line it cannot read and keeps the pending output.
std::string AppendingLine(std::uint64_t sequence, const std::string& temporary) {
  return "anhaengen\t" + std::to_string(sequence) + "\t" + Escaped(temporary) + "\n";
}

std::string ReceivedLine(const ReceivedDelivery& r) {
  return "empfangen\t" + std::to_string(r.digest.size) + "\t" + Hex(r.digest.sha256) + "\t" +
         Escaped(r.remote_path) + "\t" + Escaped(ToUtf8(r.terminal)) + "\n";
}

const DeliveryOrigin* OriginOf(const JournalContent& content, std::uint64_t sequence) {
  for (const auto& [number, origin] : content.origins)
    if (number == sequence) return &origin;
  return nullptr;
}

bool ReadReceived(const std::vector<std::string_view>& f, ReceivedDelivery& r) {
  // Four fields before terminals were told apart, five since.
  if (f.size() != 4 && f.size() != 5) return false;
  std::string terminal;
  if (!Number(f[1], r.digest.size) || !FromHex(f[2], r.digest.sha256) || !Unescaped(f[3], r.remote_path))
    return false;
  if (f.size() == 5) {
    if (!Unescaped(f[4], terminal)) return false;
    r.terminal = FromUtf8(terminal);
  }
  return true;
}

bool ReadPending(const std::vector<std::string_view>& f, PendingOutput& p,
                 std::optional<DeliveryOrigin>& origin) {
  // Six fields for a pending output, ten for one written ahead with its origin.
  if (f.size() != 6 && f.size() != 10) return false;
  std::string reason;
  if (!Number(f[1], p.sequence) || p.sequence == 0 || !Unescaped(f[3], p.backup) || p.backup.empty() ||
      !Unescaped(f[4], p.output) || !Unescaped(f[5], reason))
    return false;
  if (f[2] == "csv")
    p.kind = OutputKind::kCsv;
  else if (f[2] == "kopie")
    p.kind = OutputKind::kCopy;
  else
    return false;
  p.reason = FromUtf8(reason);
  if (f.size() == 10) {
    DeliveryOrigin o;
    std::string terminal;
    if (!Unescaped(f[6], terminal) || !Unescaped(f[7], o.remote_path) || !Number(f[8], o.digest.size) ||
        !FromHex(f[9], o.digest.sha256))
      return false;
    o.terminal = FromUtf8(terminal);
    origin = std::move(o);
  }
  return true;
}

}  // namespace

std::string JournalText(const JournalContent& content) {
  std::string text(kHeader);
  text += "\nnaechste\t" + std::to_string(content.next_sequence) + "\n";
  for (const auto& r : content.received) text += ReceivedLine(r);
  for (const auto& p : content.pending) text += PendingLine(p, OriginOf(content, p.sequence));
  for (const auto& [sequence, temporary] : content.appending)
    if (std::ranges::find(content.pending, sequence, &PendingOutput::sequence) != content.pending.end())
      text += AppendingLine(sequence, temporary);
  text += "ende\t" + std::to_string(content.received.size()) + "\t" + std::to_string(content.pending.size()) +
          "\n";
  return text;
}

std::string JournalText(const std::vector<ReceivedDelivery>& received,
                        const std::vector<PendingOutput>& pending, std::uint64_t next_sequence) {
  return JournalText(JournalContent{received, pending, {}, next_sequence, {}});
}

std::optional<JournalContent> ParseJournal(std::string_view text, std::vector<std::size_t>* bad_lines) {
  JournalContent content;
  std::uint64_t highest = 0;
  bool have_next = false;
  std::size_t number = 0;
  const auto bad = [&] {
    if (bad_lines) bad_lines->push_back(number);
  };
  while (!text.empty()) {
    ++number;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (number == 1) {
      // Both versions read: the older one lacks only the terminals.
      if (line != kHeader && line != kHeaderVersion1) return std::nullopt;
      continue;
    }
    if (line.size() > kMaxJournalLine) {
      bad();
      continue;
    }
    const auto f = Fields(line);
    if (f[0] == "naechste" && f.size() == 2 && !have_next) {
      std::uint64_t next = 0;
      if (!Number(f[1], next) || next == 0) {
        bad();
        continue;
      }
      content.next_sequence = next;
      have_next = true;
    } else if (f[0] == "empfangen") {
      ReceivedDelivery r;
      if (content.received.size() == DeliveryJournal::kMaxEntries || !ReadReceived(f, r)) {
        bad();
        continue;
      }
      content.received.push_back(std::move(r));
    } else if (f[0] == "ausstehend") {
      PendingOutput p;
      std::optional<DeliveryOrigin> origin;
      if (content.pending.size() == DeliveryJournal::kMaxEntries || !ReadPending(f, p, origin) ||
          std::ranges::find(content.pending, p.sequence, &PendingOutput::sequence) != content.pending.end()) {
        bad();
        continue;
      }
      highest = std::max(highest, p.sequence);
      if (origin) content.origins.emplace_back(p.sequence, std::move(*origin));
      const auto later = std::ranges::upper_bound(content.pending, p.sequence, {}, &PendingOutput::sequence);
      content.pending.insert(later, std::move(p));
    } else if (f[0] == "anhaengen") {
      // Only for a pending output read above it, once.
      std::uint64_t sequence = 0;
      std::string temporary;
      if (f.size() != 3 || !Number(f[1], sequence) ||
          std::ranges::find(content.pending, sequence, &PendingOutput::sequence) == content.pending.end() ||
          std::ranges::find(content.appending, sequence, &std::pair<std::uint64_t, std::string>::first) !=
              content.appending.end() ||
          !Unescaped(f[2], temporary) || temporary.empty()) {
        bad();
        continue;
      }
      content.appending.emplace_back(sequence, std::move(temporary));
    } else if (f[0] == "ende" && f.size() == 3) {
      // Its counts say whether lines went missing; what was read stays.
      std::uint64_t received = 0;
      std::uint64_t pending = 0;
      // A line found bad already explains a count that does not match.
      if (!Number(f[1], received) || !Number(f[2], pending) ||
          ((received != content.received.size() || pending != content.pending.size()) &&
           !(bad_lines && !bad_lines->empty())))
        bad();
    } else if (!line.empty()) {
      bad();
    }
  }
  if (number == 0) return std::nullopt;
  // Numbers already given must never come again.
  content.next_sequence = std::max(content.next_sequence, highest + 1);
  return content;
}

DeliveryJournal::DeliveryJournal(std::filesystem::path file, ActivityLog& log, Clock clock,
                                 WithoutFile without_file)
    : file_(std::move(file)), log_(log), clock_(std::move(clock)), without_file_(without_file) {}

void DeliveryJournal::Clear() {
  received_.clear();
  pending_.clear();
  origins_.clear();
  waiting_.clear();
  appending_.clear();
  next_sequence_ = 1;
}

bool DeliveryJournal::DropAppending(std::uint64_t sequence) {
  return std::erase_if(appending_, [&](const auto& a) { return a.first == sequence; }) > 0;
}

void DeliveryJournal::Load() {
  Clear();
  if (file_.empty()) return;
  try {
    std::error_code error;
    const auto status = std::filesystem::status(file_, error);
    if (!std::filesystem::exists(status)) return;
    if (!std::filesystem::is_regular_file(status)) return SetAside(L"keine Datei");
    const std::uintmax_t size = std::filesystem::file_size(file_, error);
    if (error) return SetAside(L"nicht lesbar");
    if (size > kMaxFile) return SetAside(L"zu groß");
    std::ifstream in(file_, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size())))
      return SetAside(L"nicht lesbar");
    std::vector<std::size_t> bad;
    auto content = ParseJournal(text, &bad);
    if (!content) return SetAside(L"beschädigt oder unbekannt");
    received_ = std::move(content->received);
    pending_ = std::move(content->pending);
    origins_ = std::move(content->origins);
    appending_ = std::move(content->appending);
    next_sequence_ = content->next_sequence;
    for (const std::size_t line : bad)
      log_.Write(L"Lieferjournal " + file_.wstring() + L": Zeile " + std::to_wstring(line) +
                 L" nicht lesbar, ihr Eintrag fehlt");
    if (!received_.empty() || !pending_.empty()) {
      log_.Write(L"Lieferjournal gelesen: " + std::to_wstring(received_.size()) +
                 L" nicht gelöschte Lieferungen, " + std::to_wstring(pending_.size()) +
                 L" ausstehende Ausgaben");
    }
  } catch (...) {
    Clear();
    log_.Write(L"Lieferjournal " + file_.wstring() + L" nicht lesbar; es beginnt leer");
  }
}

void DeliveryJournal::SetAside(const std::wstring& why) {
  Clear();
  const std::wstring stem =
      file_.filename().wstring() + L".defekt-" + Stamp(clock_ ? clock_() : ClockReading{});
  // Never over an earlier one: each may hold deliveries someone still needs.
  std::filesystem::path aside;
  bool moved = false;
  for (int n = 1; n <= 100 && !moved; ++n) {
    aside = file_.parent_path() / (n == 1 ? stem : stem + L"-" + std::to_wstring(n));
    moved = fs::MoveToNewName(file_, aside);
  }
  if (moved) {
    log_.Write(L"Lieferjournal " + file_.wstring() + L" " + why + L", beiseitegelegt als " + aside.wstring() +
               L"; es beginnt leer");
  } else {
    log_.Write(L"Lieferjournal " + file_.wstring() + L" " + why + L" und nicht beiseitezulegen (" +
               fs::LastErrorText() + L"); es beginnt leer");
  }
}

bool DeliveryJournal::Save() {
  // What is said of an output lasts only while it is pending.
  std::erase_if(waiting_, [&](std::uint64_t sequence) { return !IsPending(sequence); });
  std::erase_if(appending_, [&](const auto& a) { return !IsPending(a.first); });
  if (file_.empty()) {
    if (without_file_ == WithoutFile::kMemoryOnly) return true;
    write_failure_ = L"das System nennt keinen Ordner für die lokalen Anwendungsdaten";
    return false;
  }
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  if (fs::WriteFileDurably(
          file_, JournalText(JournalContent{received_, pending_, origins_, next_sequence_, appending_}))) {
    if (!write_failure_.empty()) log_.Write(L"Lieferjournal " + file_.wstring() + L" wieder beschreibbar");
    write_failure_.clear();
    return true;
  }
  const std::wstring why = fs::LastErrorText();
  if (why != write_failure_)
    log_.Write(L"Lieferjournal " + file_.wstring() + L" konnte nicht geschrieben werden: " + why);
  write_failure_ = why.empty() ? L"unbekannter Fehler" : why;
  return false;
}

bool DeliveryJournal::Writable() {
  // Tried for real: a folder gone or a disk full shows only in a write.
  return Save();
}

namespace {

bool ForTerminal(const ReceivedDelivery& r, std::wstring_view terminal) {
  return r.terminal.empty() || TerminalPort(r.terminal) == TerminalPort(terminal);
}

}  // namespace

bool DeliveryJournal::Received(const std::string& remote_path, const FileDigest& digest,
                               std::wstring_view terminal) const {
  return std::ranges::any_of(received_, [&](const ReceivedDelivery& r) {
    return r.remote_path == remote_path && r.digest == digest && ForTerminal(r, terminal);
  });
}

void DeliveryJournal::RememberReceived(const std::string& remote_path, const FileDigest& digest,
                                       std::wstring_view terminal) {
  if (std::ranges::any_of(received_, [&](const ReceivedDelivery& r) {
        return r.remote_path == remote_path && r.digest == digest &&
               TerminalPort(r.terminal) == TerminalPort(terminal);
      }))
    return;
  if (received_.size() == kMaxEntries) {
    const ReceivedDelivery& oldest = received_.front();
    log_.Write(L"Lieferjournal voll: die älteste nicht gelöschte Lieferung wird vergessen: " +
               FromAnsi(oldest.remote_path) + L", " + std::to_wstring(oldest.digest.size) + L" Bytes");
    received_.erase(received_.begin());
  }
  received_.push_back({remote_path, digest, std::wstring(terminal)});
  Save();
}

void DeliveryJournal::ForgetReceived(const std::string& remote_path, const FileDigest& digest,
                                     std::wstring_view terminal) {
  if (std::erase_if(received_, [&](const ReceivedDelivery& r) {
        return r.remote_path == remote_path && r.digest == digest && ForTerminal(r, terminal);
      }) > 0)
    Save();
}

void DeliveryJournal::ForgetReceivedUnlessSame(const std::string& remote_path, std::wstring_view terminal,
                                               const std::optional<FileDigest>& now_there) {
  if (std::erase_if(received_, [&](const ReceivedDelivery& r) {
        return r.remote_path == remote_path && TerminalPort(r.terminal) == TerminalPort(terminal) &&
               (!now_there || r.digest != *now_there);
      }) > 0)
    Save();
}

std::uint64_t DeliveryJournal::NextDelivery() {
  // Only pending outputs keep a number across a restart, and the file keeps
  // the next one above them; a number taken here needs no write of its own.
  return next_sequence_++;
}

void DeliveryJournal::MakeRoomForPending() {
  if (pending_.size() < kMaxEntries) return;
  log_.Write(
      L"Lieferjournal voll: die älteste ausstehende Ausgabe wird aufgegeben, ihre Daten bleiben in der "
      L"Sicherungskopie: " +
      Describe(pending_.front()));
  std::erase_if(origins_, [&](const auto& o) { return o.first == pending_.front().sequence; });
  pending_.erase(pending_.begin());
}

bool DeliveryJournal::Owe(const PendingOutput& output, const DeliveryOrigin& origin) {
  // The reader must take back what is written, or the delivery would be lost
  // with the next start.
  if (PendingLine(output, &origin).size() > kMaxJournalLine) {
    log_.Write(L"Lieferjournal: Eintrag zu lang, nicht auf dem Terminal gelöscht: " + Describe(output));
    return false;
  }
  MakeRoomForPending();
  next_sequence_ = std::max(next_sequence_, output.sequence + 1);
  const auto later = std::ranges::upper_bound(pending_, output.sequence, {}, &PendingOutput::sequence);
  pending_.insert(later, output);
  origins_.emplace_back(output.sequence, origin);
  if (Save()) return true;
  std::erase_if(pending_, [&](const PendingOutput& p) { return p.sequence == output.sequence; });
  std::erase_if(origins_, [&](const auto& o) { return o.first == output.sequence; });
  return false;
}

std::optional<DeliveryOrigin> DeliveryJournal::Origin(std::uint64_t sequence) const {
  for (const auto& [number, origin] : origins_)
    if (number == sequence) return origin;
  return std::nullopt;
}

void DeliveryJournal::OutputFailed(PendingOutput output) {
  output.reason = output.reason.substr(0, kMaxReason);
  next_sequence_ = std::max(next_sequence_, output.sequence + 1);
  // A failure ends a wait and an append under way alike.
  std::erase(waiting_, output.sequence);
  const bool was_appending = DropAppending(output.sequence);
  const auto same = std::ranges::find(pending_, output.sequence, &PendingOutput::sequence);
  if (same != pending_.end()) {
    if (*same == output) {
      if (was_appending) Save();
      return;
    }
    if (same->reason.empty())
      log_.Write(L"Ausgabe ausstehend (" + output.reason + L"): " + Describe(output));
    else if (same->reason != output.reason)
      log_.Write(L"Ausgabe weiter ausstehend (" + output.reason + L"): " + Describe(output));
    *same = std::move(output);
    Save();
    return;
  }
  MakeRoomForPending();
  log_.Write(L"Ausgabe ausstehend (" + output.reason + L"): " + Describe(output));
  const auto later = std::ranges::upper_bound(pending_, output.sequence, {}, &PendingOutput::sequence);
  pending_.insert(later, std::move(output));
  Save();
}

void DeliveryJournal::OutputWaiting(PendingOutput output) {
  output.reason = (L"wartet, bis " + FromAnsi(output.output) + L" abgeholt ist").substr(0, kMaxReason);
  next_sequence_ = std::max(next_sequence_, output.sequence + 1);
  const std::wstring line = KindText(output.kind) + L" aus " + FromAnsi(output.backup) + L" " + output.reason;
  const bool waited = std::ranges::find(waiting_, output.sequence) != waiting_.end();
  DropAppending(output.sequence);
  if (!waited) waiting_.push_back(output.sequence);
  const auto same = std::ranges::find(pending_, output.sequence, &PendingOutput::sequence);
  if (same != pending_.end()) {
    if (waited && *same == output) return;
    if (!waited || !SameFileName(same->output, output.output)) log_.Write(line);
    *same = std::move(output);
    Save();
    return;
  }
  MakeRoomForPending();
  log_.Write(line);
  const auto later = std::ranges::upper_bound(pending_, output.sequence, {}, &PendingOutput::sequence);
  pending_.insert(later, std::move(output));
  Save();
}

bool DeliveryJournal::WaitsBefore(std::uint64_t sequence, const std::string& output) const {
  return std::ranges::any_of(pending_, [&](const PendingOutput& p) {
    return p.sequence < sequence && std::ranges::find(waiting_, p.sequence) != waiting_.end() &&
           SameFileName(p.output, output);
  });
}

const PendingOutput* DeliveryJournal::FirstWaiting() const {
  for (const auto& p : pending_)
    if (std::ranges::find(waiting_, p.sequence) != waiting_.end()) return &p;
  return nullptr;
}

bool DeliveryJournal::Appending(std::uint64_t sequence, const std::string& temporary) {
  if (!IsPending(sequence)) return false;
  if (AppendingLine(sequence, temporary).size() > kMaxJournalLine) return false;
  DropAppending(sequence);
  if (!temporary.empty()) appending_.emplace_back(sequence, temporary);
  if (Save()) return true;
  DropAppending(sequence);
  return false;
}

std::string DeliveryJournal::AppendingOf(std::uint64_t sequence) const {
  for (const auto& [number, temporary] : appending_)
    if (number == sequence) return temporary;
  return {};
}

void DeliveryJournal::OutputWritten(std::uint64_t sequence, const std::string& output, Older older) {
  bool changed = false;
  const auto self = std::ranges::find(pending_, sequence, &PendingOutput::sequence);
  if (self != pending_.end()) {
    PendingOutput written = *self;
    written.output = output;
    // Owed and written at the first try is the ordinary delivery: no line.
    if (!self->reason.empty()) log_.Write(L"Ausstehende Ausgabe nachgeholt: " + Describe(written));
    pending_.erase(self);
    changed = true;
  }
  std::erase_if(pending_, [&](const PendingOutput& p) {
    if (older == Older::kStillOwed || p.sequence >= sequence || p.output.empty() ||
        !SameFileName(p.output, output))
      return false;
    log_.Write(L"Ausstehende Ausgabe verworfen, " + FromAnsi(output) + L" hält schon neuere Daten: " +
               Describe(p));
    changed = true;
    return true;
  });
  std::erase_if(origins_, [&](const auto& o) { return !IsPending(o.first); });
  if (changed) Save();
}

bool DeliveryJournal::IsPending(std::uint64_t sequence) const {
  return std::ranges::find(pending_, sequence, &PendingOutput::sequence) != pending_.end();
}

void DeliveryJournal::DropPending(std::uint64_t sequence, const std::wstring& why) {
  const auto it = std::ranges::find(pending_, sequence, &PendingOutput::sequence);
  if (it == pending_.end()) return;
  log_.Write(L"Ausstehende Ausgabe aufgegeben (" + why + L"): " + Describe(*it));
  pending_.erase(it);
  std::erase_if(origins_, [&](const auto& o) { return o.first == sequence; });
  Save();
}

}  // namespace tandor
