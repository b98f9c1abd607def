/*
 * Carries one try of a delivery's output from the journal's entry to the finished file and reports
 * what came of it. TryOutput first settles what a cut-off try left behind, then picks writer and
 * file name, cuts the backup down to its new records where part of it went out before, and hands
 * the placing to PlaceOutput. JournalNotes passes the placing's progress to the journal, which is
 * the state all steps share. The order of notes matters: a temporary file noted as whole but
 * absent from the disk counts as renamed, so such a note is withdrawn before the file is deleted.
 */
#include "delivery_steps.h"

#include <algorithm>
#include <memory>

#include "ansi.h"
#include "conversion_options.h"
#include "exclusive_file.h"
#include "file_system.h"
#include "naming.h"
#include "placing.h"
#include "scratch_names.h"

namespace tandor {
namespace {

// The journal's notes of one try.
class JournalNotes final : public PlaceNotes {
 public:
  JournalNotes(DeliveryJournal& journal, std::uint64_t number) : journal_(journal), number_(number) {}
  bool Begins(const std::string& scratch, const std::string& output) override {
    return journal_.NoteScratch(number_, scratch, false, output);
  }
  bool Whole(const std::string& scratch, const std::string& output) override {
    return journal_.NoteScratch(number_, scratch, true, output);
  }
  // The empty path clears the noted temporary file, so that its absence is not taken for a
  // finished rename.
  bool Dropped() override { return journal_.NoteScratch(number_, {}, false); }

 private:
  DeliveryJournal& journal_;
  std::uint64_t number_;
};

// The new records behind an earlier delivery's bytes, under the file's first
// line, which the conversion skips and the copy keeps.
bool WriteNewRecords(const std::string& backup, std::uint64_t skip, const std::string& to, std::wstring& why,
                     std::uint64_t& records) {
  const auto bytes = fs::ReadFileExclusive(backup);
  // A skip beyond the end would make substr throw below. A skip equal to the size passes and
  // yields the first line alone with 0 records.
  if (!bytes || bytes->size < skip) {
    why = L"Sicherungskopie " + FromAnsi(backup) + L" nicht lesbar";
    return false;
  }
  const std::string_view all(bytes->data.get(), bytes->size);
  // Moves first_end past the line break, with \r\n taken as one. For "Kopf\r\nA\r\nB\r\n" it goes
  // from 4 over 5 to 6; with skip 9 the result is "Kopf\r\nB\r\n" and records is 1.
  std::size_t first_end = all.find_first_of("\r\n");
  if (first_end == std::string_view::npos) first_end = all.size();
  if (first_end < all.size() && all[first_end] == '\r' && first_end + 1 < all.size() &&
      all[first_end + 1] == '\n')
    ++first_end;
  if (first_end < all.size()) ++first_end;
  const std::string_view added = all.substr(static_cast<std::size_t>(skip));
  records = static_cast<std::uint64_t>(std::count(added.begin(), added.end(), '\n'));
  // A last record without a line break counts too.
  if (!added.empty() && added.back() != '\n') ++records;
  auto out = fs::ExclusiveOutputFile::Create(to);
  // The min keeps bytes from being written twice when skip ends inside the first line: with
  // first_end 6 and skip 4, bytes 0 to 3 are followed by everything from 4 on.
  const bool ok = out && out->Write(all.substr(0, std::min<std::size_t>(first_end, skip))) &&
                  out->Write(all.substr(static_cast<std::size_t>(skip))) && out->Close();
  if (!ok) {
    // The error text is taken before the closing and deleting below, which could replace the last
    // error. No partial file is left for a later step to read.
    why = FromAnsi(to) + L" nicht anzulegen: " + fs::LastErrorText();
    out.reset();
    fs::RemoveFile(to);
  }
  return ok;
}

}  // namespace

// Shows the bare name, after the last slash of either kind: "C:\out\a.csv" gives "a.csv".
std::wstring WaitingHint(const std::string& file) {
  const std::size_t slash = file.find_last_of("\\/");
  return L"Ausgabe wartet, bis " + FromAnsi(slash == std::string::npos ? file : file.substr(slash + 1)) +
         L" abgeholt ist";
}

// The size is read from the disk at the time of the call; the output is the journal's, which
// callers overwrite when they know a newer one.
HistoryLine DeliverySteps::Facts(const Delivery& d, HistoryEvent event) const {
  HistoryLine line;
  line.event = event;
  line.number = d.number;
  line.backup = d.backup;
  line.output = d.output;
  line.size = fs::FileSize(d.backup);
  line.terminal = d.terminal;
  line.remote = d.remote;
  if (d.digest != FileDigest{}) line.digest = DigestPrefix(d.digest);
  return line;
}

void DeliverySteps::Tell(HistoryLine line) const {
  if (history_) history_->Record(std::move(line));
}

// An outcome means the try ends here; nullopt means nothing is left over and the output is to be
// written anew.
std::optional<OutputOutcome> DeliverySteps::SettleCutOffTry(const Delivery& d) {
  if (d.scratch.empty()) return std::nullopt;
  // Copied because d may be the journal's own entry, whose scratch the note below clears before
  // the file is removed.
  const std::string scratch = d.scratch;
  if (d.scratch_whole && !fs::FileExists(scratch)) {
    // Renamed before the hard end: written, and nothing of it may go out again.
    RemoveScratch(scratch);
    OutputOutcome outcome;
    outcome.state = OutputOutcome::State::kWritten;
    outcome.output = d.output;
    HistoryLine line = Facts(d, HistoryEvent::kWritten);
    line.output = d.output;
    Tell(std::move(line));
    log_.Write(L"Ausgabe vor dem letzten Ende fertig geworden: " + FromAnsi(d.output));
    log_.Delivered(d.output);
    // Comes after the last use of d, since a written delivery may leave the journal. If the note
    // fails, the old one stands and the next try settles it again.
    if (!journal_.MarkWritten(d.number, d.output)) {
      outcome.state = OutputOutcome::State::kPending;
      outcome.reason = L"das Lieferjournal kann nicht geschrieben werden";
    }
    return outcome;
  }
  // Cut off before its rename: the output holds what it held before. A
  // whole one is taken back in the journal before it goes, or its absence
  // would read as renamed.
  if (d.scratch_whole && !journal_.NoteScratch(d.number, {}, false)) {
    // The state stays at its default, kPending, and the temporary file stays in place, matching
    // the note.
    OutputOutcome outcome;
    outcome.reason = L"das Lieferjournal kann nicht geschrieben werden";
    return outcome;
  }
  RemoveScratch(scratch);
  return std::nullopt;
}

// Gives up older outputs owed to the same file, which would otherwise put old data over new. After
// 7 is written, a waiting 5 goes and a waiting 9 stays.
void DeliverySteps::Superseded(std::uint64_t number, const std::string& output) {
  // Numbers are gathered first because GiveUp can take entries out of the map being walked.
  std::vector<std::uint64_t> older;
  for (const auto& [n, d] : journal_.Deliveries())
    if (n < number && d.OutputOwed() && !d.output.empty() && SameFileName(d.output, output))
      older.push_back(n);
  for (const std::uint64_t n : older) {
    const std::wstring why = L"verworfen: " + FromAnsi(output) + L" hält schon neuere Daten";
    // Built before GiveUp, after which Find may no longer know the delivery; told only once the
    // giving up is durable.
    HistoryLine line = Facts(*journal_.Find(n), HistoryEvent::kPending);
    line.reason = why;
    if (journal_.GiveUp(
            n, why, L"Ausstehende Ausgabe verworfen, " + FromAnsi(output) + L" hält schon neuere Daten: "))
      Tell(std::move(line));
  }
}

OutputOutcome DeliverySteps::TryOutput(std::uint64_t number, const SettingsSnapshot& s, HistoryEvent written,
                                       bool first_try) {
  OutputOutcome outcome;
  const Delivery* found = journal_.Find(number);
  if (!found || !found->OutputOwed()) {
    outcome.state = OutputOutcome::State::kWritten;
    outcome.news = false;
    return outcome;
  }
  if (auto settled = SettleCutOffTry(*found)) return *settled;
  // A copy, read afresh after the settling: the notes below change the entry, while the news
  // checks need the stage and reason from before this try.
  const Delivery d = *journal_.Find(number);
  const auto writer = MakeOutputWriter(d.kind, s, convert_);
  outcome.output = writer->FinalName(d.backup);
  const ExistingFile rule = ExistingRule(*writer, s);
  const auto pending = [&](std::wstring reason) {
    outcome.state = OutputOutcome::State::kPending;
    outcome.reason = std::move(reason);
    // Repeating a failure is no news, even if the new reason only adds text to the old: "X fehlt"
    // followed by "X fehlt: Y" stays quiet.
    outcome.news =
        !(d.stage == DeliveryStage::kFailed && outcome.reason.substr(0, d.reason.size()) == d.reason);
    if (first_try)
      log_.Write(d.kind == OutputKind::kCopy
                     ? L"Kopieren nach " + FromAnsi(outcome.output) + L" fehlgeschlagen: " + outcome.reason
                     : Noun(ConversionOf(s)) + FromAnsi(outcome.output) + L" nicht erstellt: " +
                           outcome.reason);
    journal_.MarkFailed(number, outcome.output, outcome.reason);
    return outcome;
  };
  const auto waiting = [&] {
    outcome.state = OutputOutcome::State::kWaiting;
    outcome.reason = L"wartet, bis " + FromAnsi(outcome.output) + L" abgeholt ist";
    // News only when the waiting begins or its file name changes.
    outcome.news = d.stage != DeliveryStage::kWaiting || !SameFileName(d.output, outcome.output);
    journal_.MarkWaiting(number, outcome.output);
    return outcome;
  };
  if (!fs::FileExists(d.backup)) return pending(L"die Sicherungskopie fehlt");
  // In delivery order: behind an older one that waits for the same name.
  if (rule != ExistingFile::kReplace && journal_.WaitsBefore(number, outcome.output)) return waiting();

  std::string source = d.backup;
  std::string new_records;
  std::uint64_t added_records = 0;
  if (d.skip > 0) {
    // The source's name derives from the writer's scratch name, which is journaled before the file
    // is created, so a hard end leaves a trace of it.
    new_records = ScratchSourceOf(writer->ScratchName(outcome.output));
    std::wstring why;
    if (!journal_.NoteScratch(number, writer->ScratchName(outcome.output), false, outcome.output))
      return pending(L"das Lieferjournal kann nicht geschrieben werden");
    if (!WriteNewRecords(d.backup, d.skip, new_records, why, added_records)) return pending(why);
    source = new_records;
  }
  JournalNotes notes(journal_, number);
  const Placed placed = PlaceOutput(*writer, rule, source, d.backup, notes, log_);
  // Goes whatever the result; the next try builds it again from the backup.
  if (!new_records.empty() && fs::FileExists(new_records)) fs::RemoveFile(new_records);
  // Taken over before waiting or pending run, as both journal outcome.output.
  outcome.output = placed.output;
  outcome.records = placed.part.records;
  if (placed.result == Placed::Result::kWaiting) return waiting();
  if (placed.result == Placed::Result::kFailed) {
    outcome.refusal = placed.part.refusal;
    return pending(placed.reason);
  }
  // Told before the journal's note: a hard end in between tells it once
  // more at the next start, never not at all.
  HistoryLine line = Facts(d, written);
  line.output = placed.output;
  line.records = placed.part.records;
  line.cut_values = placed.part.cut_values;
  if (d.skip > 0)
    line.reason = L"nur neue Datensätze: " + std::to_wstring(placed.part.records.value_or(added_records));
  Tell(std::move(line));
  outcome.state = OutputOutcome::State::kWritten;
  // Older outputs are given up only once this one is durably noted as written.
  if (!journal_.MarkWritten(number, placed.output)) return outcome;
  if (rule == ExistingFile::kReplace && writer->ReusesName()) Superseded(number, placed.output);
  return outcome;
}

}  // namespace tandor
