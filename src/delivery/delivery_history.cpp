/*
 * Writes each delivery event as one quoted UTF-8 line, reads such lines back and folds them into
 * one row per backup. Record stamps an event, HistoryCsvLine turns it into text, and Append puts
 * it at the end of the current file, which moves to the older name at the size limit. Read goes
 * the other way, the older file first, through ParseHistoryText and the field parsers, so that
 * events come out in the order they were recorded. DeliveryRows depends on that order, because a
 * later event overrides what an earlier one said. Paths are ANSI bytes in memory and UTF-8 in the
 * file.
 */
#include "delivery_history.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>
#include <utility>

#include "ansi.h"
#include "file_system.h"
#include "naming.h"
#include "newest_backup.h"

namespace tandor {
namespace {

// HistoryHeader spells its separators out in a literal, so a change here has to be made there too.
constexpr char kSeparator = ';';
// Must agree with the names in HistoryHeader, the array in HistoryCsvLine and the indexes 0 to 11
// in ParseHistoryCsvLine. A line with another number of fields is refused, so a new column makes
// the lines already on disk unreadable.
constexpr std::size_t kFields = 12;
// Past this a line is not ours: a reader must not take a whole file as one.
constexpr std::size_t kMaxLine = 64 * 1024;

// In the order of HistoryEvent, whose value is the index both when writing and when parsing. The
// texts are also the file format: after a rewording, lines that hold the old word no longer parse
// and drop out of the history.
constexpr std::array<std::wstring_view, 8> kEventTexts{
    L"empfangen",         L"geschrieben", L"ausstehend", L"gewartet", L"Löschen fehlgeschlagen",
    L"erneut ausgegeben", L"verworfen",   L"gelöscht"};

// One event is one line: a control character (a line break in a system's
// error text) becomes a blank.
std::string Quoted(std::string_view field) {
  // Inner quotes are doubled and the whole field is wrapped: a"b;c becomes "a""b;c". A field
  // without quote or separator goes out bare.
  std::string out;
  bool quote = false;
  for (char c : field) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    if (c == '"') out += '"';
    if (c == '"' || c == kSeparator) quote = true;
    out += c;
  }
  return quote ? "\"" + out + "\"" : out;
}

std::string Number(const std::optional<std::uint64_t>& n) {
  // An absent number is an empty field, which ParseNumber turns back into nullopt; a known 0 is
  // written as "0" and stays distinct from it.
  return n ? std::to_string(*n) : std::string();
}

std::string TimeText(const ClockReading& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

std::optional<ClockReading> ParseTime(std::string_view text) {
  // What TimeText writes for a four-digit year: 14 digits and 5 separators make 19 characters. The
  // tables below give where each number starts and how wide it is, and a number that ends before
  // its full width refuses the whole time.
  if (text.size() != 19) return std::nullopt;
  int v[6] = {};
  const std::size_t starts[6] = {0, 5, 8, 11, 14, 17};
  const std::size_t widths[6] = {4, 2, 2, 2, 2, 2};
  for (int i = 0; i < 6; ++i) {
    const char* first = text.data() + starts[i];
    const auto [end, error] = std::from_chars(first, first + widths[i], v[i]);
    if (error != std::errc() || end != first + widths[i]) return std::nullopt;
  }
  return ClockReading{v[0], v[1], v[2], v[3], v[4], v[5]};
}

std::optional<std::uint64_t> ParseNumber(std::string_view text) {
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The number has to fill the field: "12a", an empty text and a value beyond 64 bits all give
  // nullopt.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// The fields of one line, quotes undone; nullopt where a quote is left open.
std::optional<std::vector<std::string>> SplitFields(std::string_view line) {
  // Starts with one field, so n separators outside quotes give n + 1 fields and an empty line
  // gives one empty field. For example a;"b;""c" splits into a and b;"c.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == kSeparator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  if (quoted) return std::nullopt;
  return fields;
}

std::string Ansi(const std::string& utf8) {
  return ToAnsi(FromUtf8(utf8));
}

std::string LowerPath(std::string path) {
  // Serves only as the key that matches backups without case; the rows keep the spelling they were
  // given.
  for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return path;
}

// A backup's stamp as a time: year, month, day, month again, hour, minute, second.
ClockReading StampTime(std::string_view name) {
  // There is no length check here: the name must have at least 16 characters, and both callers
  // pass the last 20, 16 for the stamp and 4 for ".txt". Positions 8 and 9 repeat the month and
  // are skipped. Letters in place of digits leave a part at 0.
  const auto digits = [&](std::size_t at, std::size_t n) {
    int v = 0;
    std::from_chars(name.data() + at, name.data() + at + n, v);
    return v;
  };
  return {digits(0, 4), digits(4, 2), digits(6, 2), digits(10, 2), digits(12, 2), digits(14, 2)};
}

auto TimeKey(const ClockReading& t) {
  // Arrays compare element by element from the front, so with the year first the key orders as
  // time does.
  return std::array<int, 6>{t.year, t.month, t.day, t.hour, t.minute, t.second};
}

}  // namespace

std::wstring_view HistoryEventText(HistoryEvent event) {
  return kEventTexts[static_cast<std::size_t>(event)];
}

std::string DigestPrefix(const FileDigest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  // Eight bytes give 16 digits, the high half of each byte first: 0x3F becomes "3f".
  for (std::size_t i = 0; i < 8 && i < digest.sha256.size(); ++i) {
    text += kHex[digest.sha256[i] >> 4];
    text += kHex[digest.sha256[i] & 0xF];
  }
  return text;
}

std::string HistoryHeader() {
  return ToUtf8(
      L"Nr;Zeit;Ereignis;Terminal;Datei auf dem Terminal;Größe;SHA-256;Sicherung;Ausgabe;Datensätze;"
      L"Werte gekürzt;Grund");
}

std::string HistoryCsvLine(const HistoryLine& l) {
  const std::string fields[kFields] = {std::to_string(l.number),
                                       TimeText(l.time),
                                       ToUtf8(HistoryEventText(l.event)),
                                       ToUtf8(l.terminal),
                                       AnsiToUtf8(l.remote),
                                       Number(l.size),
                                       l.digest,
                                       AnsiToUtf8(l.backup),
                                       AnsiToUtf8(l.output),
                                       Number(l.records),
                                       Number(l.cut_values),
                                       ToUtf8(l.reason)};
  std::string line;
  for (std::size_t i = 0; i < kFields; ++i) {
    if (i > 0) line += kSeparator;
    line += Quoted(fields[i]);
  }
  return line;
}

std::optional<HistoryLine> ParseHistoryCsvLine(std::string_view text) {
  if (text.size() > kMaxLine) return std::nullopt;
  const auto fields = SplitFields(text);
  if (!fields || fields->size() != kFields) return std::nullopt;
  const auto& f = *fields;
  HistoryLine line;
  const auto number = ParseNumber(f[0]);
  const auto time = ParseTime(f[1]);
  // Number, time and event are required, since a line without them cannot be placed. Size, records
  // and cut values are lenient: an unreadable one just becomes absent.
  if (!number || !time) return std::nullopt;
  line.number = *number;
  line.time = *time;
  const std::wstring event = FromUtf8(f[2]);
  const auto known = std::find(kEventTexts.begin(), kEventTexts.end(), event);
  if (known == kEventTexts.end()) return std::nullopt;
  line.event = static_cast<HistoryEvent>(known - kEventTexts.begin());
  line.terminal = FromUtf8(f[3]);
  line.remote = Ansi(f[4]);
  line.size = ParseNumber(f[5]);
  line.digest = f[6];
  line.backup = Ansi(f[7]);
  line.output = Ansi(f[8]);
  line.records = ParseNumber(f[9]);
  line.cut_values = ParseNumber(f[10]);
  line.reason = FromUtf8(f[11]);
  return line;
}

std::vector<HistoryLine> ParseHistoryText(std::string_view text) {
  constexpr std::string_view kMark = LogFile::kByteOrderMark;
  if (text.substr(0, kMark.size()) == kMark) text.remove_prefix(kMark.size());
  std::vector<HistoryLine> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // No line end: the last line was cut by a hard end.
    if (end == std::string_view::npos) break;
    std::string_view line = text.substr(start, end - start);
    // Append ends its lines with "\r\n"; a "\r" left here would end up in the last field, the
    // reason.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The header needs no case of its own: its "Nr" is no number, so it is dropped like any
    // foreign line.
    if (auto parsed = ParseHistoryCsvLine(line)) lines.push_back(std::move(*parsed));
    start = end + 1;
  }
  return lines;
}

DeliveryHistory::DeliveryHistory(std::filesystem::path folder, Clock clock, std::uintmax_t size_limit)
    : folder_(std::move(folder)),
      path_(folder_.empty() ? std::filesystem::path() : folder_ / kFileName),
      older_path_(folder_.empty() ? std::filesystem::path() : folder_ / kOlderFileName),
      clock_(std::move(clock)),
      size_limit_(size_limit) {}

void DeliveryHistory::Record(HistoryLine line) {
  try {
    if (clock_) line.time = clock_();
    if (!folder_.empty()) Append(HistoryCsvLine(line) + "\r\n");
  } catch (...) {
    // A witness, never a cause: an event that cannot be written is dropped.
  }
  // Called even if the line was dropped or there is no folder, so a listener must not take it as
  // proof of a new line in the file.
  if (OnRecorded) OnRecorded();
}

void DeliveryHistory::Append(const std::string& line) {
  std::error_code error;
  if (!fs::MakeFolders(folder_)) return;
  std::uintmax_t size = std::filesystem::file_size(path_, error);
  // Mostly the first event, with no file yet: size 0 leads to the mark and the header below.
  if (error) size = 0;
  // With a limit of 1000, a file of 950 bytes and a line of 80 make 1030, so the file moves first
  // and the line opens a new one. If the move fails, size keeps its value and the file grows past
  // the limit rather than losing the event.
  if (size > 0 && size + line.size() > size_limit_ && fs::MoveReplacing(path_, older_path_)) size = 0;
  std::string text;
  if (size == 0) {
    text = std::string(LogFile::kByteOrderMark) + HistoryHeader() + "\r\n";
  } else {
    // A line torn by a hard end must not swallow the next one.
    std::ifstream in(path_, std::ios::binary);
    // Preset to a line end, so that a file whose last byte cannot be read gets no extra line
    // break.
    char last = '\n';
    if (in.seekg(-1, std::ios::end)) in.get(last);
    if (last != '\n') text = "\r\n";
  }
  text += line;
  fs::AppendDurably(path_.string(), text);
}

std::uint64_t DeliveryHistory::HighestNumber() const {
  std::uint64_t highest = 0;
  for (const HistoryLine& line : Read()) highest = std::max(highest, line.number);
  return highest;
}

std::vector<HistoryLine> DeliveryHistory::Read() const {
  std::vector<HistoryLine> lines;
  if (folder_.empty()) return lines;
  // The older file first keeps the events in time order across the move. A missing file is
  // skipped, and each is parsed by itself, so a torn end in one does not touch the other.
  for (const auto& path : {older_path_, path_}) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    auto part = ParseHistoryText(text);
    lines.insert(lines.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  return lines;
}

std::wstring StateText(const DeliveryRow& row) {
  switch (row.state) {
    case DeliveryState::kReceived:
      return L"empfangen";
    case DeliveryState::kWritten:
      return L"geschrieben";
    case DeliveryState::kPending:
      return row.reason.empty() ? L"ausstehend" : L"ausstehend: " + row.reason;
    case DeliveryState::kWaiting:
      return L"wartet";
    case DeliveryState::kDeleteFailed:
      return L"Löschen fehlgeschlagen";
    case DeliveryState::kWithoutHistory:
      return L"ohne Verlauf";
    case DeliveryState::kDiscarded:
      return L"verworfen";
  }
  // Reached only for a value outside the enumeration.
  return {};
}

std::vector<DeliveryRow> DeliveryRows(const std::vector<HistoryLine>& lines,
                                      const std::vector<std::string>& backups, std::size_t max_rows) {
  std::vector<DeliveryRow> rows;
  // Holds indexes, not pointers, because rows moves its elements as it grows.
  std::map<std::string, std::size_t> by_backup;
  for (const HistoryLine& line : lines) {
    const std::string key = LowerPath(line.backup);
    auto [at, fresh] = by_backup.try_emplace(key, rows.size());
    if (fresh) {
      DeliveryRow row;
      row.time = line.time;
      // First met when written again: it came when its backup was made.
      if (line.event != HistoryEvent::kReceived && line.backup.size() >= 20 &&
          IsBackupName(std::string_view(line.backup).substr(line.backup.size() - 20)))
        row.time = StampTime(std::string_view(line.backup).substr(line.backup.size() - 20));
      row.backup = line.backup;
      rows.push_back(std::move(row));
    }
    DeliveryRow& row = rows[at->second];
    row.number = line.number;
    // An empty field in a later line says nothing new, so it must not wipe what an earlier event
    // told.
    if (!line.terminal.empty()) row.terminal = line.terminal;
    if (!line.remote.empty()) row.remote = line.remote;
    if (line.size) row.size = line.size;
    if (!line.output.empty()) row.output = line.output;
    switch (line.event) {
      case HistoryEvent::kReceived:
        break;
      case HistoryEvent::kWritten:
      case HistoryEvent::kRewritten:
        if (line.records) row.records = line.records;
        // A delete that failed stays failed: the file is still on the terminal.
        if (row.state != DeliveryState::kDeleteFailed) row.state = DeliveryState::kWritten;
        row.reason.clear();
        break;
      case HistoryEvent::kPending:
        row.state = DeliveryState::kPending;
        row.reason = line.reason;
        break;
      case HistoryEvent::kWaiting:
        row.state = DeliveryState::kWaiting;
        row.reason = line.reason;
        break;
      case HistoryEvent::kDeleted:
        // Lifts just the failed delete. Written, delete failed and written again still shows the
        // failure; the deleted event after that brings the row back to written. A pending or
        // discarded output keeps its state.
        if (row.state == DeliveryState::kDeleteFailed) row.state = DeliveryState::kWritten;
        break;
      case HistoryEvent::kDiscarded:
        row.state = DeliveryState::kDiscarded;
        row.reason = line.reason;
        break;
      case HistoryEvent::kDeleteFailed:
        // What the output does says more while it is not written.
        if (row.state == DeliveryState::kReceived || row.state == DeliveryState::kWritten)
          row.state = DeliveryState::kDeleteFailed;
        break;
    }
  }
  for (const std::string& backup : backups) {
    if (by_backup.contains(LowerPath(backup))) continue;
    // The name ends in its stamp and ".txt", whatever prefix comes before.
    if (backup.size() < 20) continue;
    DeliveryRow row;
    // The size is left open until the list is cut. The row's number stays 0, so within the same
    // second it sorts behind the numbered deliveries.
    row.time = StampTime(std::string_view(backup).substr(backup.size() - 20));
    row.backup = backup;
    row.state = DeliveryState::kWithoutHistory;
    rows.push_back(std::move(row));
  }
  // Newest first; within one second the later delivery first.
  std::stable_sort(rows.begin(), rows.end(), [](const DeliveryRow& a, const DeliveryRow& b) {
    if (TimeKey(a.time) != TimeKey(b.time)) return TimeKey(a.time) > TimeKey(b.time);
    return a.number > b.number;
  });
  if (rows.size() > max_rows) rows.resize(max_rows);
  // Asked only for the rows shown: a folder may hold years of backups.
  for (DeliveryRow& row : rows)
    if (row.state == DeliveryState::kWithoutHistory) row.size = fs::FileSize(row.backup);
  return rows;
}

}  // namespace tandor
