#include "preview_window.h"

#include <algorithm>
#include <utility>

#include "ansi.h"
#include "dpi.h"
#include "file_start.h"
#include "move_batch.h"
#include "newest_backup.h"
#include "open_dialog.h"
#include "window_place.h"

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
    : vcl::TForm(L"Vorschau", kPreviewCaption, {0, 0, 760, 624}, kPreviewStyle),
      owner_(owner),
      settings_(std::move(settings)) {
  // Owned, so it stays above the settings window and goes with it.
  if (owner_) SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner_));
  Realign();
  min_outer_ = {Width(), Height()};
  Button1.OnClick = [this] { Button1Click(); };
  Button2.OnClick = [this] { Close(); };
}

void TPreviewWindow::ShowNewestBackup() {
  const std::string& folder = settings_.backup_folder;
  const auto newest = NewestBackup(fs::FileNamesIn(folder));
  if (!newest) {
    Say(FromAnsi(folder),
        L"In „Sicherungspfad:“ liegt noch keine Sicherung. Mit „Andere Datei…“ "
        L"lässt sich eine andere Datei wählen.");
    return;
  }
  ShowFile(folder + *newest);
}

void TPreviewWindow::ShowFile(const std::string& path) {
  const auto start = fs::ReadFileStart(path, kPreviewBytes);
  if (!start) {
    Say(FromAnsi(path), L"Die Datei lässt sich nicht lesen.");
    return;
  }
  Fill(FromAnsi(path), MakeCsvPreview(start->bytes, start->whole, settings_.rows, settings_.format));
}

void TPreviewWindow::Say(const std::wstring& file, const std::wstring& why) {
  CsvPreview nothing;
  nothing.refusal = why;
  Fill(file, nothing);
}

void TPreviewWindow::Fill(const std::wstring& file, const CsvPreview& preview) {
  Datei.SetText(file);
  ErsteZeile.SetText(preview.first_line ? FromAnsi(*preview.first_line) : L"");
  std::vector<std::wstring> titles{L"Zeile", L"Länge"};
  for (const auto& field : preview.fields) titles.push_back(FromAnsi(field.name));
  Tabelle.SetColumns(titles);
  std::wstring raw = kRulerLabel + FromAnsi(preview.ruler);
  for (const auto& record : preview.records) {
    std::vector<std::wstring> cells{std::to_wstring(record.line), (record.length_differs ? L"! " : L"") +
                                                                      std::to_wstring(record.raw.size())};
    for (const auto& value : record.values) cells.push_back(FromAnsi(value));
    Tabelle.AddRow(cells);
    raw += L"\r\n" + LineLabel(record.line, record.length_differs) + FromAnsi(record.raw);
  }
  Tabelle.FitColumns();
  if (!preview.refusal.empty()) raw.clear();
  Datensaetze.SetText(raw);
  Csv.SetText(FromAnsi(preview.csv));
  if (!preview.refusal.empty()) {
    Zusammenfassung.SetText(preview.refusal);
    Hinweise.SetText(preview.refusal);
  } else {
    Zusammenfassung.SetText(preview.summary);
    Hinweise.SetText(preview.hints.empty() ? L"Keine." : Joined(preview.hints));
  }
  Stretch();
}

void TPreviewWindow::Button1Click() {
  const std::wstring current = Datei.Text();
  const size_t slash = current.find_last_of(L"\\/");
  const std::wstring folder =
      slash == std::wstring::npos ? FromAnsi(settings_.backup_folder) : current.substr(0, slash + 1);
  if (const auto chosen = vcl::ChooseFileToOpen(Handle(), L"Datei für die Vorschau", folder))
    ShowFile(ToAnsi(*chosen));
}

void TPreviewWindow::ShowModalOverOwner() {
  // Over the owner's middle, then onto its monitor, whole where it fits.
  RECT over{};
  if (owner_ && GetWindowRect(owner_, &over)) {
    const int left = (over.left + over.right - Width()) / 2;
    const int top = (over.top + over.bottom - Height()) / 2;
    SetWindowPos(Handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const vcl::PlaceRect applied{Left(), Top(), Left() + Width(), Top() + Height()};
  const vcl::WindowPlace place = vcl::PlaceOnNearestMonitor(
      applied, {static_cast<int>(min_outer_.cx), static_cast<int>(min_outer_.cy), 0});
  SetWindowPos(Handle(), nullptr, place.rect.left, place.rect.top, place.rect.Width(), place.rect.Height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
  struct Disabled {
    HWND owner;
    explicit Disabled(HWND w) : owner(w) {
      if (owner) EnableWindow(owner, FALSE);
    }
    ~Disabled() {
      if (!owner) return;
      EnableWindow(owner, TRUE);
      SetForegroundWindow(owner);
    }
    Disabled(const Disabled&) = delete;
    Disabled& operator=(const Disabled&) = delete;
  } disabled{owner_};
  ShowModal();
}

void TPreviewWindow::WndProc(vcl::TMessage& m) {
  vcl::TForm::WndProc(m);
  switch (m.Msg) {
    case WM_SIZE:
      if (m.WParam != SIZE_MINIMIZED) Stretch();
      break;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
      info->ptMinTrackSize.x = std::max(info->ptMinTrackSize.x, min_outer_.cx);
      info->ptMinTrackSize.y = std::max(info->ptMinTrackSize.y, min_outer_.cy);
      break;
    }
    case WM_DPICHANGED:
      min_outer_ = {0, 0};
      Stretch();
      break;
    default:
      break;
  }
}

SIZE TPreviewWindow::Need() const {
  SIZE need{};
  const int margin = vcl::Scale(8, Dpi());
  for (const vcl::TControl* control : std::initializer_list<const vcl::TControl*>{
           &Button1, &Zusammenfassung, &ErsteZeile, &Tabelle, &Datensaetze, &Csv, &Hinweise, &Button2}) {
    const RECT r = control->BoundsInParent();
    need.cx = std::max<LONG>(need.cx, r.right + margin);
    need.cy = std::max<LONG>(need.cy, r.bottom + margin);
  }
  return need;
}

void TPreviewWindow::Stretch() {
  if (stretching_) return;
  stretching_ = true;
  // The fit rule first; then what the window has beyond its need goes to the
  // views: the width to all, the height in thirds to the three big ones.
  Realign();
  if (min_outer_.cx == 0) min_outer_ = {Width(), Height()};
  const SIZE need = Need();
  const SIZE client = ClientSize();
  const LONG dx = std::max<LONG>(0, client.cx - need.cx);
  const LONG dy = std::max<LONG>(0, client.cy - need.cy);
  const LONG third = dy / 3;
  const LONG shifts[] = {0, third, 2 * third, dy};  // table, records, csv, what is below
  struct Slot {
    const vcl::TControl* control;
    int row;      // whose shift moves it down
    bool wider;   // takes dx
    bool right;   // moves right by dx
    bool taller;  // takes its row's share of dy
  };
  const Slot slots[] = {
      {&Datei, 0, true, false, false},
      {&Button1, 0, false, true, false},
      {&Zusammenfassung, 0, true, false, false},
      {&ErsteZeile, 0, true, false, false},
      {&Tabelle, 0, true, false, true},
      {&Label3, 1, false, false, false},
      {&Datensaetze, 1, true, false, true},
      {&Label4, 2, false, false, false},
      {&Csv, 2, true, false, true},
      {&Label5, 3, false, false, false},
      {&Hinweise, 3, true, false, false},
      {&Button2, 3, false, true, false},
  };
  {
    vcl::TMoveBatch batch;
    for (const Slot& slot : slots) {
      RECT r = slot.control->BoundsInParent();
      const LONG down = shifts[slot.row];
      const LONG grow = slot.taller ? shifts[slot.row + 1] - down : 0;
      OffsetRect(&r, slot.right ? dx : 0, down);
      if (slot.wider) r.right += dx;
      r.bottom += grow;
      batch.Move(slot.control->Handle(), r);
    }
  }
  stretching_ = false;
}

}  // namespace tandor
