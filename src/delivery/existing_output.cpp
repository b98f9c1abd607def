#include "existing_output.h"

#include "ansi.h"
#include "append_file.h"
#include "file_system.h"
#include "scope_exit.h"

namespace tandor {
namespace {

// The conversion's lines for the part it writes, told afterwards about the
// file they went into.
class PartLog final : public ActivityLog {
 public:
  void Write(const std::wstring& line) override { lines.push_back(line); }
  std::vector<std::wstring> lines;
};

std::wstring Renamed(std::wstring line, const std::wstring& part, const std::wstring& output) {
  if (const auto at = line.find(part); at != std::wstring::npos) line.replace(at, part.size(), output);
  if (const auto at = line.find(L" geschrieben:"); at != std::wstring::npos)
    line.replace(at, 13, L" angehängt:");
  return line;
}

}  // namespace

ExistingFile ExistingRule(OutputKind kind, const CsvOptions& options) {
  if (kind == OutputKind::kCsv && options.naming.date_format == 0) return ExistingFile::kReplace;
  return options.existing;
}

std::string AppendPartOf(const std::string& output) {
  return output + ".teil";
}

void DropAppendPart(const std::string& output) {
  const std::string part = AppendPartOf(output);
  if (fs::FileExists(part)) fs::RemoveFile(part);
}

OutputTry AppendOutput(const TransferPorts& p, const CsvOptions& options, const PendingOutput& entry,
                       const std::string& output) {
  OutputTry result;
  result.output = output;
  result.older = DeliveryJournal::Older::kStillOwed;
  // The CSV's new lines go to a file of their own first, by the one
  // conversion there is; the copy adds its backup as it is.
  const std::string part = AppendPartOf(output);
  std::string addition = entry.backup;
  PartLog part_log;
  if (entry.kind == OutputKind::kCsv) {
    CsvOptions next = options;
    next.format.continues = true;
    next.write_to = part;
    const CsvOutcome csv = p.convert(entry.backup, next, part_log);
    if (!csv.written) {
      result.reason = csv.reason;
      result.refusal = csv.refusal;
      return result;
    }
    result.records = csv.records;
    result.cut_values = csv.cut_values;
    addition = part;
  }
  const ScopeExit drop_part([&] {
    if (entry.kind == OutputKind::kCsv) fs::RemoveFile(part);
  });
  const auto temporary = WriteAppended(output, addition, result.reason);
  if (!temporary) return result;
  // Written down before the rename: after a hard end the journal knows an
  // append may be done already and never adds the same lines twice.
  if (!p.journal.Appending(entry.sequence, *temporary)) {
    fs::RemoveFile(*temporary);
    result.reason = L"das Lieferjournal kann nicht geschrieben werden";
    return result;
  }
  if (!fs::MoveReplacing(*temporary, output)) {
    result.reason = FromAnsi(output) + L" nicht zu ersetzen: " + fs::LastErrorText();
    // Taken back in the journal first: a missing temporary means done.
    if (p.journal.Appending(entry.sequence, {})) fs::RemoveFile(*temporary);
    return result;
  }
  if (entry.kind == OutputKind::kCsv) {
    for (const auto& line : part_log.lines) p.log.Write(Renamed(line, FromAnsi(part), FromAnsi(output)));
  } else {
    const auto size = fs::FileSize(entry.backup);
    p.log.Write(L"An " + FromAnsi(output) + L" angehängt: " +
                (size ? std::to_wstring(*size) + L" Bytes" : std::wstring(L"Größe unbekannt")) + L" aus " +
                FromAnsi(entry.backup));
  }
  p.log.Delivered(output);
  result.written = true;
  return result;
}

bool FinishedAppend(const TransferPorts& p, const PendingOutput& entry) {
  const std::string temporary = p.journal.AppendingOf(entry.sequence);
  if (temporary.empty()) return false;
  if (fs::FileExists(temporary)) {
    // The hard end came before the rename: the output holds the old data.
    if (p.journal.Appending(entry.sequence, {})) fs::RemoveFile(temporary);
    return false;
  }
  p.log.Write(L"Angehängt vor dem letzten Ende: " + FromAnsi(entry.output));
  p.journal.OutputWritten(entry.sequence, entry.output, DeliveryJournal::Older::kStillOwed);
  return true;
}

std::wstring WaitingHint(const std::string& file) {
  const std::size_t slash = file.find_last_of("\\/");
  return L"Ausgabe wartet, bis " + FromAnsi(slash == std::string::npos ? file : file.substr(slash + 1)) +
         L" abgeholt ist";
}

}  // namespace tandor
