/*
 * Turns the content of a version 2 journal into text and reads the text of versions 1 and 2 back.
 * The first word of each line after the header selects how its fields are read. Order matters: an
 * append line counts only after the pending line with its number, so the writer puts it behind
 * them. The closing line carries the counts of received and pending entries, by which the reader
 * notices lost lines. The reader gathers the numbers of unreadable lines and goes on with the
 * rest.
 */
#include "journal_format_v2.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <utility>

#include "ansi.h"
#include "journal_fields.h"

namespace tandor::v2 {
namespace {

using journal::Escaped;
using journal::FromHex;
using journal::Hex;
using journal::Number;
using journal::Unescaped;

constexpr std::string_view kHeader = "Tandor_CSV Lieferjournal 2";
constexpr std::string_view kHeaderVersion1 = "Tandor_CSV Lieferjournal 1";
constexpr std::size_t kMaxReason = 500;

// Six fields without an origin, ten with one; ReadPending tells the two forms apart by that count
// alone. The reason is cut before it is escaped, so the cut cannot fall inside a %XX. The paths
// are written whole, since a shortened one would name another file.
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

// nullptr where the number has no origin, which makes PendingLine write the short form. The
// pointer goes into content and holds only while content.origins is unchanged.
const DeliveryOrigin* OriginOf(const JournalContent& content, std::uint64_t sequence) {
  for (const auto& [number, origin] : content.origins)
    if (number == sequence) return &origin;
  return nullptr;
}

// With four fields r.terminal stays empty. On false r may be half filled, so the caller drops it.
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
  // Number 0 is refused, and so is an empty backup, because the output can only be tried again
  // from that copy. An empty output path is accepted: it may be unknown.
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
    // Read into a local first, so origin is set only when all four of its fields are good.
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
  // An append whose pending entry is no longer there is left out; the reader would report its line
  // as bad.
  for (const auto& [sequence, temporary] : content.appending)
    if (std::ranges::find(content.pending, sequence, &PendingOutput::sequence) != content.pending.end())
      text += AppendingLine(sequence, temporary);
  // With three received and two pending entries the fields after "ende" are 3 and 2. If one of
  // those lines is lost, the reader reports this line instead, unless it has already recorded a
  // bad one.
  text += "ende\t" + std::to_string(content.received.size()) + "\t" + std::to_string(content.pending.size()) +
          "\n";
  return text;
}

std::string JournalText(const std::vector<ReceivedDelivery>& received,
                        const std::vector<PendingOutput>& pending, std::uint64_t next_sequence) {
  // Without origins each pending line has the short form, and no append lines are written.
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
    // The last line may lack its line end; then the whole rest is taken and the loop stops.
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
    const auto f = journal::Fields(line);
    // The first readable number wins. A second such line falls through to the last branch and is
    // reported, while one with a bad number leaves have_next false, so a later line can still
    // supply it.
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
      if (content.received.size() == kMaxEntries || !ReadReceived(f, r)) {
        bad();
        continue;
      }
      content.received.push_back(std::move(r));
    } else if (f[0] == "ausstehend") {
      PendingOutput p;
      std::optional<DeliveryOrigin> origin;
      // A full list or a number already read makes the line bad, so of two lines with number 5 the
      // first stays.
      if (content.pending.size() == kMaxEntries || !ReadPending(f, p, origin) ||
          std::ranges::find(content.pending, p.sequence, &PendingOutput::sequence) != content.pending.end()) {
        bad();
        continue;
      }
      // With 7 as the highest pending number and no "naechste" line, next_sequence ends as 8; a
      // "naechste" of 12 stays 12.
      highest = std::max(highest, p.sequence);
      // This has to come before p is moved into the list below.
      if (origin) content.origins.emplace_back(p.sequence, std::move(*origin));
      // Keeps pending in delivery order whatever the order of the lines: 5 and then 2 are held as
      // 2, 5.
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
  // Only an empty text gets here without a line; a header alone is a valid journal with no
  // entries.
  if (number == 0) return std::nullopt;
  // Numbers already given must never come again.
  content.next_sequence = std::max(content.next_sequence, highest + 1);
  return content;
}

}  // namespace tandor::v2
