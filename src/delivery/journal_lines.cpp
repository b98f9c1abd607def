/*
 * Writes one journal event as one line ending in a checksum, and reads such a line back. Reading
 * goes from the outside in: the checksum is cut off and compared first, and only then is the line
 * split and its fields decoded by event type. The writer and the reader must agree on the word,
 * the count and the order of the fields, so a change to one needs the same change in the other.
 * The header line has no checksum and is read separately, for its version.
 */
#include "journal_lines.h"

#include <charconv>
#include <cstdio>
#include <system_error>
#include <vector>

#include "ansi.h"
#include "journal_fields.h"
#include "crc32.h"

namespace tandor {
namespace {

using journal::Escaped;
using journal::FromHex;
using journal::Hex;
using journal::Number;
using journal::Unescaped;

bool Wide(std::string_view field, std::wstring& out) {
  std::string utf8;
  if (!Unescaped(field, utf8)) return false;
  out = FromUtf8(utf8);
  return true;
}

// Cut before escaping, so no %XX is split. Only reasons and terminal names go through here; paths
// are escaped whole, as a shortened path would name another file.
std::string Narrow(const std::wstring& text) {
  return Escaped(ToUtf8(text.substr(0, kMaxJournalTextChars)));
}

// Only the exact texts "0" and "1" count; an empty field or "01" makes the line unreadable.
bool Flag(std::string_view text, bool& value) {
  if (text != "0" && text != "1") return false;
  value = text == "1";
  return true;
}

// The position of a name is the numeric value of its DeliveryStage, and StageOf turns it back the
// same way. Reordering the names would change what existing journals mean; a further name also
// needs the loop bound in StageOf raised.
constexpr std::string_view kStageNames[] = {"ausstehend", "wartet", "fehlgeschlagen", "geschrieben",
                                            "verworfen"};

std::string_view StageName(DeliveryStage stage) {
  return kStageNames[static_cast<int>(stage)];
}

bool StageOf(std::string_view name, DeliveryStage& stage) {
  for (int i = 0; i < 5; ++i) {
    if (kStageNames[i] == name) {
      stage = static_cast<DeliveryStage>(i);
      return true;
    }
  }
  return false;
}

std::string Flag(bool value) {
  return value ? "1" : "0";
}

std::string Fields(const JournalEvent& e) {
  const std::string n = std::to_string(e.number);
  switch (e.type) {
    case JournalEvent::Type::kNumber:
      return "nummer\t" + n;
    case JournalEvent::Type::kDelivery: {
      // The number written comes from the record itself; e.number is not used for this type.
      const Delivery& d = e.delivery;
      return "lieferung\t" + std::to_string(d.number) + "\t" +
             (d.kind == OutputKind::kCsv ? "csv" : "kopie") + "\t" + Escaped(d.backup) + "\t" +
             Escaped(d.output) + "\t" + Narrow(d.terminal) + "\t" + Escaped(d.remote) + "\t" +
             std::to_string(d.digest.size) + "\t" + Hex(d.digest.sha256) + "\t" + std::to_string(d.skip) +
             "\t" + std::to_string(d.follows) + "\t" + Flag(d.delete_wanted) + "\t" + Flag(d.deleted) + "\t" +
             std::string(StageName(d.stage)) + "\t" + Narrow(d.reason) + "\t" + Escaped(d.scratch) + "\t" +
             Flag(d.scratch_whole);
    }
    case JournalEvent::Type::kStage:
      return "stand\t" + n + "\t" + std::string(StageName(e.stage)) + "\t" + Escaped(e.output) + "\t" +
             Narrow(e.text);
    case JournalEvent::Type::kDeleted:
      return "geloescht\t" + n;
    case JournalEvent::Type::kMoved:
      return "ort\t" + n + "\t" + Narrow(e.text);
    case JournalEvent::Type::kScratch:
      return "temporaer\t" + n + "\t" + Escaped(e.path) + "\t" + Flag(e.whole) + "\t" + Escaped(e.output);
  }
  return {};
}

// The event word and sixteen values, in the order Fields writes them. The test that an owed output
// has its backup stands last because it asks the record, which must be filled by then.
bool ReadDelivery(const std::vector<std::string_view>& f, Delivery& d) {
  if (f.size() != 17) return false;
  if (!Number(f[1], d.number) || d.number == 0) return false;
  if (f[2] == "csv")
    d.kind = OutputKind::kCsv;
  else if (f[2] == "kopie")
    d.kind = OutputKind::kCopy;
  else
    return false;
  // Only an output still owed needs its backup; an old journal's failed
  // deletes are kept without one.
  return Unescaped(f[3], d.backup) && Unescaped(f[4], d.output) && Wide(f[5], d.terminal) &&
         Unescaped(f[6], d.remote) && Number(f[7], d.digest.size) && FromHex(f[8], d.digest.sha256) &&
         Number(f[9], d.skip) && Number(f[10], d.follows) && Flag(f[11], d.delete_wanted) &&
         Flag(f[12], d.deleted) && StageOf(f[13], d.stage) && Wide(f[14], d.reason) &&
         Unescaped(f[15], d.scratch) && Flag(f[16], d.scratch_whole) &&
         (!d.backup.empty() || !d.OutputOwed());
}

}  // namespace

std::string JournalLine(const JournalEvent& event) {
  std::string line = Fields(event);
  char check[16];
  // The checksum covers the text before its tab, not the tab itself. It is always eight digits,
  // padded with zeros, because the reader checks that length.
  std::snprintf(check, sizeof check, "\t%08x\n", static_cast<unsigned>(Crc32(line)));
  return line + check;
}

std::optional<JournalEvent> ParseJournalLine(std::string_view line) {
  // A CR inside a field is written %0D, so one at the end can only belong to the line end. Left in
  // place, it would spoil the length test below.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t tab = line.rfind('\t');
  // The last tab starts the checksum: one tab and eight digits make 9. A line cut short by an
  // interrupted write usually fails here or at the comparison below.
  if (tab == std::string_view::npos || line.size() - tab != 9) return std::nullopt;
  std::uint32_t check = 0;
  const std::string_view hex = line.substr(tab + 1);
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), check, 16);
  if (error != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
  line = line.substr(0, tab);
  if (Crc32(line) != check) return std::nullopt;
  const auto f = journal::Fields(line);
  JournalEvent e;
  const std::string_view type = f[0];
  // Number 0 is never valid. Delivery lines do not use this result, since ReadDelivery makes the
  // same test on its own record.
  const bool numbered = f.size() >= 2 && Number(f[1], e.number) && e.number > 0;
  if (type == "nummer" && f.size() == 2 && numbered) {
    e.type = JournalEvent::Type::kNumber;
  } else if (type == "lieferung") {
    e.type = JournalEvent::Type::kDelivery;
    // skip may equal the file's size but not exceed it: with a size of 100, 100 passes and 101
    // makes the line unreadable.
    if (!ReadDelivery(f, e.delivery) || e.delivery.skip > e.delivery.digest.size) return std::nullopt;
    e.number = e.delivery.number;
  } else if (type == "stand" && f.size() == 5 && numbered) {
    e.type = JournalEvent::Type::kStage;
    if (!StageOf(f[2], e.stage) || !Unescaped(f[3], e.output) || !Wide(f[4], e.text)) return std::nullopt;
  } else if (type == "geloescht" && f.size() == 2 && numbered) {
    e.type = JournalEvent::Type::kDeleted;
  } else if (type == "ort" && f.size() == 3 && numbered) {
    e.type = JournalEvent::Type::kMoved;
    if (!Wide(f[2], e.text)) return std::nullopt;
  } else if (type == "temporaer" && f.size() == 5 && numbered) {
    e.type = JournalEvent::Type::kScratch;
    if (!Unescaped(f[2], e.path) || !Flag(f[3], e.whole) || !Unescaped(f[4], e.output)) return std::nullopt;
  } else {
    // An unknown word, a wrong number of fields or a bad number ends here, even though the
    // checksum matched.
    return std::nullopt;
  }
  return e;
}

std::optional<int> JournalVersion(std::string_view header) {
  if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
  constexpr std::string_view kPrefix = "Tandor_CSV Lieferjournal ";
  if (!header.starts_with(kPrefix)) return std::nullopt;
  header.remove_prefix(kPrefix.size());
  int version = 0;
  const auto [end, error] = std::from_chars(header.data(), header.data() + header.size(), version);
  // Nothing may follow the number, and it must be at least 1. A version above kJournalVersion is
  // still returned, so the caller can tell a newer journal from a foreign text.
  if (error != std::errc() || end != header.data() + header.size() || version < 1) return std::nullopt;
  return version;
}

}  // namespace tandor
