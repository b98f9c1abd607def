/*
 * Shows one file as the transfer would cut it, in a window over the settings window. The
 * constructor only lays out and wires the controls, so the views hold no file until
 * ShowNewestBackup or ShowFile runs. ShowFile reads the start of the file and has MakeCsvPreview
 * turn it into a CsvPreview, which Fill spreads over the views. Failures take the same path: Say
 * wraps the reason in an otherwise empty preview, so nothing of an earlier file is left beside it.
 */
#include "preview_window.h"

#include <utility>

#include "ansi.h"
#include "file_start.h"
#include "naming.h"
#include "newest_backup.h"
#include "open_dialog.h"

namespace tandor {
namespace {

constexpr DWORD kPreviewStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX;

// A line number as wide as the ruler's label, so the records stay under it.
constexpr wchar_t kRulerLabel[] = L"Zeile ";
std::wstring LineLabel(std::uint64_t line, bool differs) {
  std::wstring number = std::to_wstring(line);
  const size_t width = std::size(kRulerLabel) - 2;  // a blank follows
  if (number.size() < width) number.insert(0, width - number.size(), L' ');
  return number + (differs ? L"!" : L" ");
}

std::wstring Joined(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (const auto& line : lines) text += (text.empty() ? L"" : L"\r\n") + line;
  return text;
}

}  // namespace

TPreviewWindow::TPreviewWindow(HWND owner, PreviewSettings settings)
    : vcl::TForm(L"Vorschau", kPreviewCaption, {0, 0, 760, 657}, kPreviewStyle),
      owner_(owner),
      settings_(std::move(settings)) {
  // Owned, so it stays above the settings window and goes with it.
  if (owner_) SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner_));
  // The width to every view, the height to the three big ones.
  for (vcl::TControl* view :
       std::initializer_list<vcl::TControl*>{&Datei, &Zusammenfassung, &ErsteZeile, &Hinweise})
    view->SetGrow({.x = 1});
  for (vcl::TControl* view : std::initializer_list<vcl::TControl*>{&Tabelle, &Datensaetze, &Csv})
    view->SetGrow({.x = 1, .y = 1});
  Realign();
  Button1.OnClick = [this] { Button1Click(); };
  Button2.OnClick = [this] { Close(); };
  CancelButton = &Button2;
}

void TPreviewWindow::ShowNewestBackup() {
  // Where the transfer really puts them: without its separator at the end
  // "Sicherungspfad:" is the start of the names in the folder above.
  const std::string& setting = settings_.backup_folder;
  const auto newest = NewestBackupPath(setting, fs::FileNamesIn(BackupFolderOf(setting)));
  if (!newest) {
    Say(FromAnsi(setting),
        L"In „Sicherungspfad:“ liegt noch keine Sicherung. Mit „Andere Datei…“ "
        L"lässt sich eine andere Datei wählen.");
    return;
  }
  ShowFile(*newest);
}

void TPreviewWindow::ShowFile(const std::string& path) {
  const auto start = fs::ReadFileStart(path, kPreviewBytes);
  if (!start) {
    Say(FromAnsi(path), L"Die Datei lässt sich nicht lesen.");
    return;
  }
  Fill(FromAnsi(path),
       MakeCsvPreview(start->bytes, start->whole, settings_.rows, settings_.format, settings_.output));
}

// The output label is set here because Fill copies it in either case; left empty it would blank
// Label4.
void TPreviewWindow::Say(const std::wstring& file, const std::wstring& why) {
  CsvPreview nothing;
  nothing.refusal = why;
  nothing.output_label = OutputLabel(settings_.format, settings_.output);
  Fill(file, nothing);
}

void TPreviewWindow::Fill(const std::wstring& file, const CsvPreview& preview) {
  Datei.SetText(file);
  ErsteZeile.SetText(preview.first_line ? FromAnsi(*preview.first_line) : L"");
  // Two fixed columns come before the fields, so the cells of each row below must be built in the
  // same order.
  std::vector<std::wstring> titles{L"Zeile", L"Länge"};
  for (const auto& field : preview.fields) titles.push_back(FromAnsi(field.name));
  Tabelle.SetColumns(titles);
  std::wstring raw = kRulerLabel + FromAnsi(preview.ruler);
  for (const auto& record : preview.records) {
    // Counts the bytes of the raw record: one of 78 whose length differs shows as "! 78".
    std::vector<std::wstring> cells{std::to_wstring(record.line), (record.length_differs ? L"! " : L"") +
                                                                      std::to_wstring(record.raw.size())};
    for (const auto& value : record.values) cells.push_back(FromAnsi(value));
    Tabelle.AddRow(cells);
    raw += L"\r\n" + LineLabel(record.line, record.length_differs) + FromAnsi(record.raw);
  }
  Tabelle.FitColumns();
  // The text already starts with the ruler's label, so without this a refusal would leave a lone
  // "Zeile " standing.
  if (!preview.refusal.empty()) raw.clear();
  Datensaetze.SetText(raw);
  Label4.SetText(preview.output_label);
  Csv.SetText(preview.output_text);
  if (!preview.refusal.empty()) {
    Zusammenfassung.SetText(preview.refusal);
    Hinweise.SetText(preview.refusal);
  } else {
    Zusammenfassung.SetText(preview.summary);
    Hinweise.SetText(preview.hints.empty() ? L"Keine." : Joined(preview.hints));
  }
  Realign();
}

void TPreviewWindow::Button1Click() {
  const std::wstring current = Datei.Text();
  const size_t slash = current.find_last_of(L"\\/");
  // Starts in the folder of what "Datei" shows, the separator included: "C:\Daten\a.txt" gives
  // "C:\Daten\". After Say that may be the backup setting itself; with no separator in it, the
  // backup folder is used. When nothing is chosen, the preview stays as it is.
  const std::wstring folder = slash == std::wstring::npos ? FromAnsi(BackupFolderOf(settings_.backup_folder))
                                                          : current.substr(0, slash + 1);
  if (const auto chosen = vcl::ChooseFileToOpen(Handle(), L"Datei für die Vorschau", folder))
    ShowFile(ToAnsi(*chosen));
}

void TPreviewWindow::ShowModalOverOwner() {
  ShowModalOver(owner_);
}

}  // namespace tandor
