/*
 * Shows the deliveries as table rows and runs the actions on the selected one. Fill merges
 * recorded events and backup files into rows_, which the table mirrors index for index; each
 * action looks its row up there and calls out through a port. Results and refusals end in the
 * status line. Recorded events reach the table through a short timer, while opening, rewriting and
 * giving up fill it directly.
 */
#include "history_window.h"

#include <cstdio>
#include <utility>

#include "ansi.h"
#include "application.h"
#include "file_start.h"
#include "file_system.h"
#include "naming.h"
#include "newest_backup.h"

namespace tandor {
namespace {

constexpr DWORD kHistoryStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

std::wstring TimeCell(const ClockReading& t) {
  wchar_t text[32];
  // Day 7, month 3 starts the cell with "07.03."; the full form has 19 characters and fits the
  // buffer with its terminator.
  std::swprintf(text, std::size(text), L"%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour,
                t.minute, t.second);
  return text;
}

std::wstring NumberCell(const std::optional<std::uint64_t>& n) {
  // An unknown number leaves the cell blank, while a known zero shows as "0".
  return n ? std::to_wstring(*n) : std::wstring();
}

std::string FileNameOf(const std::string& path) {
  // Either separator counts, whichever comes last: "C:\a/b.txt" gives "b.txt".
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  // Keeps the separator: "C:\out\a.csv" gives "C:\out\". A bare file name gives an empty string,
  // which Button2Click reports as no known folder.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A backup older than the history is known by its own name only.
std::wstring FileCell(const DeliveryRow& row) {
  return FromAnsi(row.remote.empty() ? FileNameOf(row.backup) : row.remote);
}

}  // namespace

std::vector<std::wstring> HistoryCells(const DeliveryRow& row) {
  // The order must match the column titles, which are set both in the constructor and in Fill.
  return {TimeCell(row.time),      row.terminal,         FileCell(row), NumberCell(row.size),
          NumberCell(row.records), FromAnsi(row.output), StateText(row)};
}

TVerlauf::TVerlauf(HistoryWindowPorts ports)
    : vcl::TForm(L"Verlauf", kHistoryCaption, {0, 0, 900, 402}, kHistoryStyle), ports_(std::move(ports)) {
  Tabelle.SetGrow({.x = 1, .y = 1});
  Status.SetGrow({.x = 1});
  Tabelle.SetColumns({L"Zeit", L"Terminal", L"Datei", L"Größe", L"Datensätze", L"Ausgabe", L"Stand"});
  Realign();
  Button1.OnClick = [this] { Button1Click(); };
  Button2.OnClick = [this] { Button2Click(); };
  Button3.OnClick = [this] { Button3Click(); };
  Button4.OnClick = [this] { Button4Click(); };
  Button6.OnClick = [this] { Button6Click(); };
  Ask = [this](const std::wstring& question) { return vcl::AskYesNo(Handle(), question); };
  Button5.OnClick = [this] { Hide(); };
  refill_.OnTimer = [this] {
    // Switched off first, so each start gives one fill. A hidden window is skipped because Open
    // fills it anyway.
    refill_.SetEnabled(false);
    if (Visible()) Fill();
  };
}

void TVerlauf::WndProc(vcl::TMessage& message) {
  // Closing hides it: the program goes on in the notification area.
  if (message.Msg == WM_CLOSE) {
    Hide();
    message.Result = 0;
    return;
  }
  TForm::WndProc(message);
}

void TVerlauf::Open() {
  Fill();
  if (!Visible()) Show();
  BringToFront();
}

void TVerlauf::Fill() {
  // The selection is remembered by its backup path, not its index: when a new delivery arrives on
  // top, the row at index 2 moves to 3 and stays selected.
  const int selected = Tabelle.SelectedRow();
  const std::string keep =
      selected >= 0 && static_cast<std::size_t>(selected) < rows_.size() ? rows_[selected].backup : "";
  const std::vector<HistoryLine> lines = ports_.lines ? ports_.lines() : std::vector<HistoryLine>{};
  std::vector<std::string> backups;
  if (ports_.backup_folder) {
    const std::string folder = ports_.backup_folder();
    if (!folder.empty()) backups = BackupPaths(folder, fs::FileNamesIn(BackupFolderOf(folder)));
  }
  rows_ = DeliveryRows(lines, backups, kMaxRows);
  // Starts the table over before the rows are added; no other call here removes the old ones.
  Tabelle.SetColumns({L"Zeit", L"Terminal", L"Datei", L"Größe", L"Datensätze", L"Ausgabe", L"Stand"});
  int reselect = -1;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    Tabelle.AddRow(HistoryCells(rows_[i]));
    // Rows without a backup path cannot be recognised again, so an empty path never matches.
    if (!keep.empty() && rows_[i].backup == keep) reselect = static_cast<int>(i);
  }
  Tabelle.FitColumns();
  // Still -1 when the delivery is no longer among the rows, for instance pushed out by the
  // kMaxRows limit.
  Tabelle.SelectRow(reselect);
}

void TVerlauf::HistoryChanged() {
  // A running timer is not restarted: ten events within its 250 ms lead to one fill, and a steady
  // stream cannot put it off.
  if (Visible() && !refill_.Enabled()) refill_.SetEnabled(true);
}

// The pointer leads into rows_ and is good until the next Fill, which replaces the vector. An
// action that may trigger one has to copy the row first.
const DeliveryRow* TVerlauf::Selected() {
  const int row = Tabelle.SelectedRow();
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
    Say(L"Bitte zuerst eine Lieferung in der Liste wählen.");
    return nullptr;
  }
  return &rows_[static_cast<std::size_t>(row)];
}

void TVerlauf::Say(const std::wstring& text) {
  Status.SetText(text);
}

void TVerlauf::Button1Click() {
  const DeliveryRow* row = Selected();
  if (!row) return;
  if (row->output.empty()) return Say(L"Zu dieser Lieferung ist keine Ausgabe bekannt.");
  if (!fs::FileExists(row->output))
    return Say(L"Die Ausgabe " + FromAnsi(row->output) +
               L" ist nicht mehr da. „Erneut ausgeben“ schreibt sie neu.");
  // A missing port is reported like a failed opening, so the user gets an answer either way.
  if (!ports_.open_document || !ports_.open_document(FromAnsi(row->output)))
    return Say(L"Die Ausgabe " + FromAnsi(row->output) + L" ließ sich nicht öffnen.");
  Say(L"Geöffnet: " + FromAnsi(row->output));
}

void TVerlauf::Button2Click() {
  const DeliveryRow* row = Selected();
  if (!row) return;
  // The output's folder, where the data went; the backup's where none is known.
  const std::string folder = FolderOf(row->output.empty() ? row->backup : row->output);
  if (folder.empty()) return Say(L"Zu dieser Lieferung ist kein Ordner bekannt.");
  if (!ports_.open_document || !ports_.open_document(FromAnsi(folder)))
    return Say(L"Der Ordner " + FromAnsi(folder) + L" ließ sich nicht öffnen.");
  Say(L"Geöffnet: " + FromAnsi(folder));
}

void TVerlauf::Button3Click() {
  const DeliveryRow* row = Selected();
  if (!row) return;
  if (!fs::FileExists(row->backup)) return Say(L"Die Sicherungskopie " + FromAnsi(row->backup) + L" fehlt.");
  // Clears the previous action's message, since the preview itself reports nothing here.
  Say(L"");
  if (ports_.preview) ports_.preview(Handle(), row->backup);
}

void TVerlauf::Button4Click() {
  const DeliveryRow* row = Selected();
  if (!row) return;
  if (!ports_.write_again) return Say(L"Erneut ausgeben ist jetzt nicht möglich.");
  // A copy: the history may change (and the rows with it) while it runs.
  const DeliveryRow chosen = *row;
  const RewriteOutcome outcome = ports_.write_again(chosen);
  // Filled before the result is reported, so the list already shows the new state. From here on
  // row must not be used, only chosen.
  Fill();
  if (outcome.written) return Say(L"Erneut ausgegeben: " + FromAnsi(outcome.output));
  // No failure: written once the import has taken the file.
  if (outcome.waiting) return Say(L"Erneut ausgeben " + outcome.reason);
  Say(L"Nicht erneut ausgegeben: " + outcome.reason);
}

void TVerlauf::Button6Click() {
  const DeliveryRow* row = Selected();
  if (!row) return;
  // Giving up applies to an output still owed; in any other state the user is told so and no
  // question is asked.
  if (row->state != DeliveryState::kPending && row->state != DeliveryState::kWaiting)
    return Say(L"Diese Lieferung ist nicht ausstehend: es gibt nichts zu verwerfen.");
  // A copy: the history may be filled anew while the question is open.
  const DeliveryRow chosen = *row;
  const std::wstring file = FileCell(chosen);
  // An old message would otherwise stand beside the question and remain after a "Nein".
  Say(L"");
  // Without an Ask callback the answer counts as no, so nothing is given up unconfirmed.
  if (!Ask || !Ask(L"Die Ausgabe von " + file + L" wird nicht mehr versucht. Die Daten bleiben in der " +
                   L"Sicherungskopie " + FromAnsi(chosen.backup) + L".\n\nVerwerfen?"))
    return;
  if (!ports_.give_up) return Say(L"Verwerfen ist jetzt nicht möglich.");
  std::wstring why;
  const bool given_up = ports_.give_up(chosen, why);
  Fill();
  // Uses file and chosen, both taken before the fill.
  if (given_up) return Say(L"Verworfen: " + file + L"; die Daten bleiben in " + FromAnsi(chosen.backup));
  Say(L"Nicht verworfen: " + why);
}

}  // namespace tandor
