/*
 * Keeps two lists in memory, received deliveries and pending outputs, and rewrites the journal
 * file through Save whenever a call changes either of them. Load passes the file's text to
 * ParseJournal, which accepts just the form JournalText builds; a file it refuses goes to SetAside
 * and the lists start empty. Sequence numbers tie an output to its delivery, and the pending list
 * stays sorted by them. Load belongs before the other calls, since it discards whatever the lists
 * hold.
 */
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

namespace tandor {
namespace {

// ParseJournal compares the whole first line with this text, so changing it makes journals already
// on disk unreadable and has them set aside.
constexpr std::string_view kHeader = "Tandor_CSV Lieferjournal 1";
// Far above what this program writes: a path of a few hundred bytes, three
// times that escaped, and a reason cut to kMaxReason.
constexpr std::size_t kMaxLine = 8192;
// Two full lists of 64 entries plus the header, "naechste" and "ende" lines make 131 lines, so the
// limit is 131 * 8192 = 1073152 bytes.
constexpr std::size_t kMaxFile = (2 * DeliveryJournal::kMaxEntries + 3) * kMaxLine;
// Counted in wide characters, before the conversion to UTF-8 and the escaping lengthen the text.
constexpr std::size_t kMaxReason = 500;

// Fields are separated by tabs; a control byte or % inside one is written %XX.
std::string Escaped(std::string_view field) {
  // "50%" followed by a tab becomes "50%25%09". Bytes from 0x80 up pass unchanged, so ANSI and
  // UTF-8 text survive as they are.
  std::string out;
  out.reserve(field.size());
  for (const char ch : field) {
    // Where char is signed, a byte such as 0xE4 would be negative and count as a control byte
    // without this cast.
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

// Takes both cases because Escaped writes capital digits and Hex small ones; -1 marks any other
// character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes Escaped. After false, out holds just the part decoded so far and must not be used.
bool Unescaped(std::string_view field, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    // Both digits must lie inside the field: "%41" passes with i + 2 = 2 below size 3, while "%4"
    // is refused.
    if (i + 2 >= field.size()) return false;
    const int high = HexValue(field[i + 1]);
    const int low = HexValue(field[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// The result has at least one element, even for an empty line, so f[0] may be read unchecked. A
// trailing tab yields an empty last field, which keeps the field count right when the last value
// is empty. The views point into line's text and live no longer than it.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// The whole field must be decimal digits: "12x" fails because the parse stops early, and a sign, a
// blank or a value beyond 64 bits fails too.
bool Number(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Two digits for each byte, with a leading zero where needed (10 gives "0a"), since FromHex relies
// on the fixed width.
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
  // The exact length keeps the index 2 * i + 1 below inside the text.
  if (text.size() != 2 * digest.size()) return false;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    digest[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

// Windows names: the same file whatever the case of its ASCII letters.
bool SameName(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Eight digits, a hyphen and six digits: the names sort by time and hold no character Windows
// forbids in a file name.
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

}  // namespace

// The order of the lines is part of the format: ParseJournal wants "naechste" before the entries,
// the received ones before the pending ones, and "ende" last.
std::string JournalText(const std::vector<ReceivedDelivery>& received,
                        const std::vector<PendingOutput>& pending, std::uint64_t next_sequence) {
  std::string text(kHeader);
  text += "\nnaechste\t" + std::to_string(next_sequence) + "\n";
  for (const auto& r : received) {
    text += "empfangen\t" + std::to_string(r.digest.size) + "\t" + Hex(r.digest.sha256) + "\t" +
            Escaped(r.remote_path) + "\n";
  }
  for (const auto& p : pending) {
    text += "ausstehend\t" + std::to_string(p.sequence) + "\t" +
            (p.kind == OutputKind::kCsv ? "csv" : "kopie") + "\t" + Escaped(p.backup) + "\t" +
            Escaped(p.output) + "\t" + Escaped(ToUtf8(p.reason.substr(0, kMaxReason))) + "\n";
  }
  // The counts let the parser notice a file that lost whole lines but still ends cleanly.
  text += "ende\t" + std::to_string(received.size()) + "\t" + std::to_string(pending.size()) + "\n";
  return text;
}

// On an early false the lists may still hold the entries read so far, so a caller must discard
// them, as Load does through SetAside.
bool ParseJournal(std::string_view text, std::vector<ReceivedDelivery>& received,
                  std::vector<PendingOutput>& pending, std::uint64_t& next_sequence) {
  received.clear();
  pending.clear();
  next_sequence = 1;
  bool have_next = false;
  bool ended = false;
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos || end > kMaxLine) return false;  // cut off, or not ours
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    // Nothing may follow the "ende" line, not even an empty line.
    if (ended) return false;
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    const auto f = Fields(line);
    // Accepted once and ahead of the entries, because each pending number is checked against it.
    if (f[0] == "naechste" && f.size() == 2 && !have_next && received.empty() && pending.empty()) {
      if (!Number(f[1], next_sequence) || next_sequence == 0) return false;
      have_next = true;
    } else if (f[0] == "empfangen" && f.size() == 4 && have_next && pending.empty()) {
      ReceivedDelivery r;
      if (received.size() == DeliveryJournal::kMaxEntries || !Number(f[1], r.digest.size) ||
          !FromHex(f[2], r.digest.sha256) || !Unescaped(f[3], r.remote_path))
        return false;
      received.push_back(std::move(r));
    } else if (f[0] == "ausstehend" && f.size() == 6 && have_next) {
      PendingOutput p;
      std::string reason;
      // Numbers must rise strictly and stay below next_sequence. With next_sequence 8, the numbers
      // 3 and 5 pass, while 5 after 5, or 8, refuses the file. OutputFailed relies on this order
      // for its insertion and for finding the oldest entry at the front.
      if (pending.size() == DeliveryJournal::kMaxEntries || !Number(f[1], p.sequence) ||
          p.sequence >= next_sequence || (!pending.empty() && p.sequence <= pending.back().sequence) ||
          !Unescaped(f[3], p.backup) || p.backup.empty() || !Unescaped(f[4], p.output) ||
          !Unescaped(f[5], reason))
        return false;
      if (f[2] == "csv")
        p.kind = OutputKind::kCsv;
      else if (f[2] == "kopie")
        p.kind = OutputKind::kCopy;
      else
        return false;
      p.reason = FromUtf8(reason);
      pending.push_back(std::move(p));
    } else if (f[0] == "ende" && f.size() == 3 && have_next) {
      std::uint64_t received_count = 0;
      std::uint64_t pending_count = 0;
      if (!Number(f[1], received_count) || !Number(f[2], pending_count) ||
          received_count != received.size() || pending_count != pending.size())
        return false;
      ended = true;
    } else {
      return false;
    }
  }
  // Reached without "ende" by an empty text or one that stops after a complete line.
  if (!ended) {
    received.clear();
    pending.clear();
    next_sequence = 1;
  }
  return ended;
}

DeliveryJournal::DeliveryJournal(std::filesystem::path file, ActivityLog& log, Clock clock)
    : file_(std::move(file)), log_(log), clock_(std::move(clock)) {}

void DeliveryJournal::Load() {
  received_.clear();
  pending_.clear();
  next_sequence_ = 1;
  if (file_.empty()) return;
  try {
    std::error_code error;
    const auto status = std::filesystem::status(file_, error);
    if (!std::filesystem::exists(status)) return;
    if (!std::filesystem::is_regular_file(status)) return SetAside(L"keine Datei");
    const std::uintmax_t size = std::filesystem::file_size(file_, error);
    if (error) return SetAside(L"nicht lesbar");
    // Checked before the text is allocated, so that a huge file under this name costs no memory.
    if (size > kMaxFile) return SetAside(L"zu groß");
    std::ifstream in(file_, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size())))
      return SetAside(L"nicht lesbar");
    if (!ParseJournal(text, received_, pending_, next_sequence_))
      return SetAside(L"beschädigt oder unbekannt");
    if (!received_.empty() || !pending_.empty()) {
      log_.Write(L"Lieferjournal gelesen: " + std::to_wstring(received_.size()) +
                 L" nicht gelöschte Lieferungen, " + std::to_wstring(pending_.size()) +
                 L" ausstehende Ausgaben");
    }
  } catch (...) {
    received_.clear();
    pending_.clear();
    next_sequence_ = 1;
    log_.Write(L"Lieferjournal " + file_.wstring() + L" nicht lesbar; es beginnt leer");
  }
}

// Moving the file away keeps its content from being overwritten by the next Save. The journal
// starts empty whether or not the move succeeds.
void DeliveryJournal::SetAside(const std::wstring& why) {
  received_.clear();
  pending_.clear();
  next_sequence_ = 1;
  std::filesystem::path aside = file_;
  aside += L".defekt-" + Stamp(clock_ ? clock_() : ClockReading{});
  if (fs::MoveReplacing(file_, aside)) {
    log_.Write(L"Lieferjournal " + file_.wstring() + L" " + why + L", beiseitegelegt als " + aside.wstring() +
               L"; es beginnt leer");
  } else {
    log_.Write(L"Lieferjournal " + file_.wstring() + L" " + why + L" und nicht beiseitezulegen (" +
               fs::LastErrorText() + L"); es beginnt leer");
  }
}

// Writes the complete state, not a change. A failure is just logged: the lists in memory stay
// valid, and the next Save writes everything again.
void DeliveryJournal::Save() {
  if (file_.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  if (!fs::WriteFileDurably(file_, JournalText(received_, pending_, next_sequence_))) {
    log_.Write(L"Lieferjournal " + file_.wstring() + L" konnte nicht geschrieben werden: " +
               fs::LastErrorText());
  }
}

bool DeliveryJournal::Received(const std::string& remote_path, const FileDigest& digest) const {
  return std::ranges::find(received_, ReceivedDelivery{remote_path, digest}) != received_.end();
}

void DeliveryJournal::RememberReceived(const std::string& remote_path, const FileDigest& digest) {
  if (Received(remote_path, digest)) return;
  // Room is made before adding, because ParseJournal refuses a file with more than kMaxEntries
  // entries and all of them would be lost at the next Load.
  if (received_.size() == kMaxEntries) {
    const ReceivedDelivery& oldest = received_.front();
    log_.Write(L"Lieferjournal voll: die älteste nicht gelöschte Lieferung wird vergessen: " +
               FromAnsi(oldest.remote_path) + L", " + std::to_wstring(oldest.digest.size) + L" Bytes");
    received_.erase(received_.begin());
  }
  received_.push_back({remote_path, digest});
  Save();
}

void DeliveryJournal::ForgetReceived(const std::string& remote_path, const FileDigest& digest) {
  if (std::erase(received_, ReceivedDelivery{remote_path, digest}) > 0) Save();
}

std::uint64_t DeliveryJournal::NextDelivery() {
  // Only pending outputs keep a number across a restart, and the file keeps
  // the next one above them; a number taken here needs no write of its own.
  return next_sequence_++;
}

void DeliveryJournal::OutputFailed(PendingOutput output) {
  // Cut before the comparison below, since the stored reason is cut too; a long reason would
  // otherwise look changed at every retry.
  output.reason = output.reason.substr(0, kMaxReason);
  // Keeps next_sequence_ above every pending number, as ParseJournal demands: with next_sequence_
  // 5, a failed delivery 7 raises it to 8.
  next_sequence_ = std::max(next_sequence_, output.sequence + 1);
  const auto same = std::ranges::find(pending_, output.sequence, &PendingOutput::sequence);
  if (same != pending_.end()) {
    // A retry that fails in the same way costs neither a log line nor a write.
    if (*same == output) return;
    if (same->reason != output.reason)
      log_.Write(L"Ausgabe weiter ausstehend (" + output.reason + L"): " + Describe(output));
    *same = std::move(output);
    Save();
    return;
  }
  if (pending_.size() == kMaxEntries) {
    log_.Write(
        L"Lieferjournal voll: die älteste ausstehende Ausgabe wird aufgegeben, ihre Daten bleiben in der "
        L"Sicherungskopie: " +
        Describe(pending_.front()));
    pending_.erase(pending_.begin());
  }
  log_.Write(L"Ausgabe ausstehend (" + output.reason + L"): " + Describe(output));
  // A retried older delivery can fail after newer ones: with 3 and 7 pending, 5 goes between them.
  const auto later = std::ranges::upper_bound(pending_, output.sequence, {}, &PendingOutput::sequence);
  pending_.insert(later, std::move(output));
  Save();
}

void DeliveryJournal::OutputWritten(std::uint64_t sequence, const std::string& output) {
  bool changed = false;
  const auto self = std::ranges::find(pending_, sequence, &PendingOutput::sequence);
  if (self != pending_.end()) {
    // The log line must name the file really written, which may differ from the name noted at the
    // failure, as a retry uses the current settings.
    PendingOutput written = *self;
    written.output = output;
    log_.Write(L"Ausstehende Ausgabe nachgeholt: " + Describe(written));
    pending_.erase(self);
    changed = true;
  }
  // When delivery 7 is written to a.csv, a pending 4 for A.CSV is dropped, for it would overwrite
  // newer data, while a pending 9 stays. An entry without a name stays as well, since it cannot be
  // matched.
  std::erase_if(pending_, [&](const PendingOutput& p) {
    if (p.sequence >= sequence || p.output.empty() || !SameName(p.output, output)) return false;
    log_.Write(L"Ausstehende Ausgabe verworfen, " + FromAnsi(output) + L" hält schon neuere Daten: " +
               Describe(p));
    changed = true;
    return true;
  });
  if (changed) Save();
}

bool DeliveryJournal::IsPending(std::uint64_t sequence) const {
  return std::ranges::find(pending_, sequence, &PendingOutput::sequence) != pending_.end();
}

// An unknown number changes nothing. The line is logged before the erase, which invalidates the
// iterator.
void DeliveryJournal::DropPending(std::uint64_t sequence, const std::wstring& why) {
  const auto it = std::ranges::find(pending_, sequence, &PendingOutput::sequence);
  if (it == pending_.end()) return;
  log_.Write(L"Ausstehende Ausgabe aufgegeben (" + why + L"): " + Describe(*it));
  pending_.erase(it);
  Save();
}

}  // namespace tandor
