// The main window at the display scales offices use: every caption whole, no
// control over another.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Unit1.h"
#include "started_window.h"
#include "application.h"
#include "ansi.h"
#include "fake_communication.h"
#include "fake_libraries.h"
#include "fake_loader.h"
#include "library_loader.h"
#include "registry_scratch.h"
#include "window_place.h"

namespace tandor {
namespace {

namespace fsys = std::filesystem;

struct QuietSink : MessageSink {
  void ShowMessage(const std::wstring&) override {}
};

// Builds the window at a chosen dpi, in a folder holding the library files,
// as on a first start: no size saved by an earlier run is restored. The
// screen is large enough for every scale unless a test says otherwise.
class DorirFitTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    const vcl::PlaceRect large{0, 0, 4000, 3000};
    vcl::SetWorkAreaForTesting(&large);
    vcl::Application().CancelTermination();
    previous_ = fsys::current_path();
    folder_ = fsys::temp_directory_path() / ("tandor_fit_" + std::to_string(GetCurrentProcessId()));
    fsys::create_directories(folder_);
    fsys::current_path(folder_);
    for (const char* name : {"Communication.dll", "TDProtocol.dll"}) std::ofstream(folder_ / name).put('\0');
  }
  void TearDown() override {
    vcl::SetWorkAreaForTesting(nullptr);
    vcl::SetDpiForTesting(0);
    fsys::current_path(previous_);
    std::error_code ignored;
    fsys::remove_all(folder_, ignored);
    vcl::Application().CancelTermination();
  }
  test::StartedWindow Build(int dpi) {
    vcl::SetDpiForTesting(dpi);
    test::StartedWindow dorir{std::make_unique<Station>(&sink_, &loader_)};
    dorir->DosDeviceExists = [](const std::string& name) { return name == "COM1" || name == "COM12"; };
    dorir->ComPort = L"COM12";
    return dorir;
  }
  // A place as an earlier run stored it.
  void StorePlace(int left, int top, int width, int height) {
    saved_geometry_.Set(L"Maximized", test::Dword(0), L"Dorir");
    saved_geometry_.Set(L"Left", test::Dword(static_cast<DWORD>(left)), L"Dorir");
    saved_geometry_.Set(L"Top", test::Dword(static_cast<DWORD>(top)), L"Dorir");
    saved_geometry_.Set(L"Width", test::Dword(static_cast<DWORD>(width)), L"Dorir");
    saved_geometry_.Set(L"Height", test::Dword(static_cast<DWORD>(height)), L"Dorir");
  }

 private:
  QuietSink sink_;
  // The libraries as loaded files would be; the layout never calls them.
  test::RecordingTerminal terminal_;
  test::FakeCommunication communication_;
  test::FakeLoader loader_{&terminal_, &communication_};
  const test::ScratchKey saved_geometry_{L"Software\\Ostwerk\\Tandor_CSV\\Forms"};
  fsys::path previous_;
  fsys::path folder_;
};

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::string Describe(HWND window) {
  wchar_t window_class[64]{};
  GetClassNameW(window, window_class, 64);
  const vcl::TControl* control = vcl::TControl::FromHandle(window);
  return ToAnsi((control ? control->Name() : std::wstring(window_class)) + L" \"" + WindowText(window) +
                L"\"");
}

// Measures in a window's own font. The width is what the text is drawn at:
// GDI's extent, or the unsmoothed glyphs' advances where wider (Wine's X11
// renderer draws those, a few pixels wider than the extent it reports).
class Measure {
 public:
  explicit Measure(HWND window) : dc_(CreateCompatibleDC(nullptr)) {
    old_ = SelectObject(dc_, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  }
  ~Measure() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;

  int Width(const std::wstring& text) const {
    SIZE extent{};
    GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &extent);
    int drawn = 0;
    constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    for (const wchar_t c : text) {
      GLYPHMETRICS metrics{};
      GetGlyphOutlineW(dc_, c, GGO_BITMAP, &metrics, 0, nullptr, &kIdentity);
      drawn += metrics.gmCellIncX;
    }
    return std::max(static_cast<int>(extent.cx), drawn);
  }
  int LineHeight() const {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc_, &metrics);
    return metrics.tmHeight;
  }
  // Lines within width as the button breaks them.
  int WrappedHeight(const std::wstring& text, int width) const {
    RECT r{0, 0, width, 0};
    DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_WORDBREAK);
    return r.bottom - r.top;
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

RECT Client(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return r;
}

RECT OnScreen(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// Shown whenever the form is: its own style and its parents' say so.
bool ShownWithForm(HWND window, HWND form) {
  for (HWND w = window; w && w != form; w = GetParent(w))
    if (!(GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE)) return false;
  return true;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

std::vector<HWND> ShownControls(HWND form) {
  std::vector<HWND> all;
  EnumChildWindows(form, &CollectChild, reinterpret_cast<LPARAM>(&all));
  std::vector<HWND> shown;
  for (HWND w : all)
    if (ShownWithForm(w, form)) shown.push_back(w);
  return shown;
}

bool IsClass(HWND window, const wchar_t* name) {
  wchar_t window_class[64]{};
  GetClassNameW(window, window_class, 64);
  return lstrcmpiW(window_class, name) == 0;
}

// Every caption's text, in the control's own font, inside its client area.
void ExpectCaptionFits(HWND window, int dpi) {
  SCOPED_TRACE(Describe(window));
  const RECT client = Client(window);
  const Measure measure(window);
  const std::wstring text = WindowText(window);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  const int glyph = GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi) + GetSystemMetricsForDpi(SM_CXEDGE, dpi);
  if (IsClass(window, WC_HEADERW)) {
    const int count = Header_GetItemCount(window);
    for (int i = 0; i < count; ++i) {
      wchar_t title[128]{};
      HDITEMW item{};
      item.mask = HDI_TEXT;
      item.pszText = title;
      item.cchTextMax = 127;
      Header_GetItem(window, i, &item);
      RECT r{};
      Header_GetItemRect(window, i, &r);
      EXPECT_LE(measure.Width(title), r.right - r.left) << ToAnsi(title);
      EXPECT_LE(measure.LineHeight(), r.bottom - r.top) << ToAnsi(title);
    }
    return;
  }
  if (text.empty()) return;
  if (IsClass(window, L"Static")) {
    if ((style & SS_TYPEMASK) == SS_LEFT) {
      // Wraps at blanks: fits when its lines fit the height.
      EXPECT_LE(measure.WrappedHeight(text, client.right), client.bottom);
      return;
    }
    EXPECT_LE(measure.Width(text), client.right);
    EXPECT_LE(measure.LineHeight(), client.bottom);
    return;
  }
  if (!IsClass(window, L"Button")) return;
  switch (style & BS_TYPEMASK) {
    case BS_GROUPBOX:
      EXPECT_LE(measure.Width(text), client.right);
      break;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      if (style & BS_MULTILINE) {
        // Designed to wrap: fits when every word fits a line and the lines
        // fit the height.
        size_t start = 0;
        while (start < text.size()) {
          const size_t end = std::min(text.find(L' ', start), text.size());
          EXPECT_LE(glyph + measure.Width(text.substr(start, end - start)), client.right);
          start = end + 1;
        }
        EXPECT_LE(measure.WrappedHeight(text, client.right - glyph), client.bottom);
      } else {
        EXPECT_LE(glyph + measure.Width(text), client.right);
        EXPECT_LE(measure.LineHeight(), client.bottom);
      }
      break;
    default:
      EXPECT_LE(measure.Width(text), client.right);
      EXPECT_LE(measure.LineHeight(), client.bottom);
      break;
  }
}

bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Every shown control: its caption whole, inside its container (a container
// grows with what it holds), and covering no other.
void ExpectWholeAndApart(const std::vector<HWND>& shown, int dpi) {
  for (HWND window : shown) {
    ExpectCaptionFits(window, dpi);
    RECT parent = Client(GetParent(window));
    MapWindowPoints(GetParent(window), nullptr, reinterpret_cast<POINT*>(&parent), 2);
    EXPECT_TRUE(Contains(parent, OnScreen(window))) << Describe(window) << " passes its container's edge";
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const RECT a = OnScreen(shown[i]);
      const RECT b = OnScreen(shown[j]);
      RECT both{};
      if (!IntersectRect(&both, &a, &b) || Contains(a, b) || Contains(b, a)) continue;
      ADD_FAILURE() << Describe(shown[i]) << " and " << Describe(shown[j]) << " overlap";
    }
  }
}

class DorirFitAtDpi : public DorirFitTest {};

// The interface choice decides which of the controls sharing a place show.
TEST_P(DorirFitAtDpi, EveryCaptionFitsAndNoControlCoversAnother) {
  const int dpi = GetParam();
  const auto dorir = Build(dpi);
  const HWND form = dorir->Handle();
  ASSERT_EQ(dorir->Dpi(), dpi);
  for (const int choice : {0, 1, 2}) {
    SCOPED_TRACE(::testing::Message() << dpi << " dpi, interface " << choice);
    dorir->Interface_Auswahl.SetItemIndex(choice);
    ExpectWholeAndApart(ShownControls(form), dpi);
  }
}

// Where a caption's text is drawn, on the screen: a label's from its left
// edge, a check box's or radio button's after its glyph and centred in its
// height, a group box's in its top line. Empty for a control without one.
RECT TextOnScreen(HWND window, int dpi) {
  const std::wstring text = WindowText(window);
  if (text.empty()) return {};
  const Measure measure(window);
  const RECT client = Client(window);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  RECT r{};
  if (IsClass(window, L"Static")) {
    const bool wraps = (style & SS_TYPEMASK) == SS_LEFT;
    r = {0, 0, std::min<LONG>(client.right, measure.Width(text)),
         wraps ? measure.WrappedHeight(text, client.right) : measure.LineHeight()};
  } else if (IsClass(window, L"Button")) {
    const int glyph = GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi) + GetSystemMetricsForDpi(SM_CXEDGE, dpi);
    switch (style & BS_TYPEMASK) {
      case BS_GROUPBOX:
        r = {0, 0, measure.Width(text) + vcl::Scale(8, dpi), measure.LineHeight()};
        break;
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON: {
        const bool wraps = style & BS_MULTILINE;
        const LONG height = wraps ? measure.WrappedHeight(text, client.right - glyph) : measure.LineHeight();
        const LONG top = std::max<LONG>(0, (client.bottom - height) / 2);
        r = {glyph, top, wraps ? client.right : glyph + measure.Width(text), top + height};
        break;
      }
      default:
        return {};
    }
  } else {
    return {};
  }
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool IsWithin(HWND window, HWND ancestor) {
  for (HWND w = window; w; w = GetParent(w))
    if (w == ancestor) return true;
  return false;
}

// No caption runs into a neighbour: on its line it keeps at least a few
// pixels from any other caption or control beside it (an edit's frame, a
// button's edge), and it covers nothing above or below.
void ExpectCaptionsApart(const std::vector<HWND>& shown, int dpi) {
  const LONG gap = vcl::Scale(4, dpi);
  for (HWND window : shown) {
    const RECT text = TextOnScreen(window, dpi);
    if (IsRectEmpty(&text)) continue;
    for (HWND other : shown) {
      if (other == window || IsWithin(window, other) || IsWithin(other, window)) continue;
      RECT neighbour = TextOnScreen(other, dpi);
      // What shows no text of its own (an edit, a list, a frame) is in the way as a whole.
      if (IsRectEmpty(&neighbour)) neighbour = OnScreen(other);
      // Side by side: the horizontal gap counts; above or below: only overlap.
      const bool same_line = text.top < neighbour.bottom && neighbour.top < text.bottom;
      RECT widened = text;
      if (same_line) InflateRect(&widened, gap, 0);
      RECT both{};
      if (IntersectRect(&both, &widened, &neighbour)) {
        const LONG apart = std::max(neighbour.left - text.right, text.left - neighbour.right);
        ADD_FAILURE() << Describe(window) << " runs into " << Describe(other) << ": " << apart
                      << " px apart, at least " << gap << " wanted";
      }
    }
  }
}

// A panel draws its sunken edge along its client area: what it holds stays
// inside that edge, so the frame is never cut.
void ExpectPanelsHoldTheirChildren(const std::vector<HWND>& shown, int dpi) {
  const int edge = GetSystemMetricsForDpi(SM_CXBORDER, dpi);
  for (HWND panel : shown) {
    if (!IsClass(panel, vcl::kPanelClass)) continue;
    RECT inside = Client(panel);
    InflateRect(&inside, -edge, -edge);
    MapWindowPoints(panel, nullptr, reinterpret_cast<POINT*>(&inside), 2);
    for (HWND child : shown) {
      if (GetParent(child) != panel) continue;
      const RECT r = OnScreen(child);
      EXPECT_TRUE(Contains(inside, r))
          << Describe(child) << " covers the edge of " << Describe(panel) << ": " << r.left - inside.left
          << "," << r.top - inside.top << " to " << inside.right - r.right << "," << inside.bottom - r.bottom;
    }
  }
}

// Below the lowest control only the usual margin stays empty.
void ExpectNoEmptyBandBelow(HWND form, const std::vector<HWND>& shown, int dpi) {
  LONG lowest = 0;
  for (HWND window : shown) {
    if (GetParent(window) != form) continue;
    RECT r = OnScreen(window);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
    lowest = std::max(lowest, r.bottom);
  }
  EXPECT_LE(Client(form).bottom - lowest, vcl::Scale(8, dpi)) << "empty below the lowest control";
}

TEST_P(DorirFitAtDpi, CaptionsKeepApartPanelsHoldTheirContentAndNoBandStaysEmpty) {
  const int dpi = GetParam();
  const auto dorir = Build(dpi);
  const HWND form = dorir->Handle();
  ASSERT_EQ(dorir->Dpi(), dpi);
  for (const int choice : {0, 1, 2}) {
    SCOPED_TRACE(::testing::Message() << dpi << " dpi, interface " << choice);
    dorir->Interface_Auswahl.SetItemIndex(choice);
    // The hints under the folder fields show on every other turn.
    const std::wstring folder = choice == 1 ? fsys::current_path().wstring() : L"";
    dorir->Ausgabepfad.SetText(folder);
    dorir->Sicherungspfad.SetText(folder);
    ASSERT_EQ(dorir->Label17.Text().empty(), folder.empty());
    ExpectWholeAndApart(ShownControls(form), dpi);
    const std::vector<HWND> shown = ShownControls(form);
    ExpectCaptionsApart(shown, dpi);
    ExpectPanelsHoldTheirChildren(shown, dpi);
    ExpectNoEmptyBandBelow(form, shown, dpi);
  }
}

// The preview, filled from a backup: its captions whole, its parts apart, and
// a field's title in the table never cut.
TEST_P(DorirFitAtDpi, ThePreviewsCaptionsFitAndNoPartCoversAnother) {
  const int dpi = GetParam();
  vcl::SetDpiForTesting(dpi);
  const fsys::path backups = fsys::current_path() / "backups";
  fsys::create_directories(backups);
  std::ofstream(backups / "2026121610000000.txt", std::ios::binary)
      << "Inventur\r\n0012345678901Kugelschreiber blau 0005\r\n400638133393Kurz 3\r\n";
  TPreviewWindow preview(
      nullptr,
      {backups.string() + "\\", {{L"EAN", L"13"}, {L"Artikelbezeichnung", L"20"}, {L"Menge", L"4"}}, {}});
  preview.ShowNewestBackup();
  ASSERT_EQ(preview.Dpi(), dpi);
  ASSERT_EQ(preview.Tabelle.RowCount(), 2);
  ExpectWholeAndApart(ShownControls(preview.Handle()), dpi);
  // Made larger, the views take the room and stay apart.
  SetWindowPos(preview.Handle(), nullptr, 0, 0, preview.Width() + 200, preview.Height() + 150,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT table = OnScreen(preview.Tabelle.Handle());
  const RECT records = OnScreen(preview.Datensaetze.Handle());
  const RECT csv = OnScreen(preview.Csv.Handle());
  EXPECT_GT(table.bottom - table.top, vcl::Scale(170, dpi));
  EXPECT_LE(table.bottom, records.top);
  EXPECT_LE(records.bottom, csv.top);
  EXPECT_TRUE(Contains(OnScreen(preview.Handle()), OnScreen(preview.Button2.Handle())));
}

// The preview's views end at one right edge, whatever the fit rule pushed, and
// share what the window gains when it is made larger.
TEST_P(DorirFitAtDpi, ThePreviewsViewsEndAtOneRightEdgeAndTakeTheRoom) {
  const int dpi = GetParam();
  vcl::SetDpiForTesting(dpi);
  const fsys::path backups = fsys::current_path() / "backups";
  fsys::create_directories(backups);
  std::ofstream(backups / "2026121610000000.txt", std::ios::binary)
      << "Inventur\r\n0012345678901Kugelschreiber blau 0005\r\n";
  TPreviewWindow preview(nullptr, {backups.string() + "\\", {{L"EAN", L"13"}, {L"Artikel", L"20"}}, {}});
  preview.ShowNewestBackup();
  ASSERT_EQ(preview.Dpi(), dpi);
  // Larger than the test screen, too: the system keeps a window within it.
  preview.WindowProc = [&preview](vcl::TMessage& m) {
    preview.DefaultWindowProc(m);
    if (m.Msg == WM_GETMINMAXINFO) reinterpret_cast<MINMAXINFO*>(m.LParam)->ptMaxTrackSize = {20000, 20000};
  };
  const vcl::TControl* views[] = {&preview.Datei,       &preview.ErsteZeile, &preview.Tabelle,
                                  &preview.Datensaetze, &preview.Csv,        &preview.Hinweise};
  const auto expect_lined_up = [&](const char* when) {
    SCOPED_TRACE(when);
    const LONG right = views[0]->BoundsInParent().right;
    EXPECT_LE(right, Client(preview.Handle()).right);
    for (const vcl::TControl* view : views)
      EXPECT_NEAR(view->BoundsInParent().right, right, 1) << ToAnsi(view->Name());
  };
  expect_lined_up("as opened");
  std::vector<RECT> before;
  for (const vcl::TControl* view : views) before.push_back(view->BoundsInParent());
  const int wider = 200;
  const int taller = 150;
  SetWindowPos(preview.Handle(), nullptr, 0, 0, preview.Width() + wider, preview.Height() + taller,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  expect_lined_up("made larger");
  int height_taken = 0;
  for (size_t i = 0; i < std::size(views); ++i) {
    SCOPED_TRACE(ToAnsi(views[i]->Name()));
    const RECT now = views[i]->BoundsInParent();
    EXPECT_EQ(now.right - now.left, before[i].right - before[i].left + wider);
    const int grown = (now.bottom - now.top) - (before[i].bottom - before[i].top);
    const bool big =
        views[i] == &preview.Tabelle || views[i] == &preview.Datensaetze || views[i] == &preview.Csv;
    EXPECT_EQ(grown > 0, big);
    height_taken += grown;
  }
  EXPECT_EQ(height_taken, taller);
  EXPECT_TRUE(Contains(OnScreen(preview.Handle()), OnScreen(preview.Button2.Handle())));
}

// "Weitere Einstellungen" by the same rule: every caption whole and apart,
// each radio button inside its group.
TEST_P(DorirFitAtDpi, TheMoreSettingsWindowsCaptionsFitAndKeepApart) {
  const int dpi = GetParam();
  const auto dorir = Build(dpi);
  const auto more = dorir->MakeMoreSettings();
  ASSERT_EQ(more->Dpi(), dpi);
  const std::vector<HWND> shown = ShownControls(more->Handle());
  ASSERT_GE(shown.size(), 21u) << "label, field, check box, two buttons, five groups and their eleven items";
  ExpectWholeAndApart(shown, dpi);
  ExpectCaptionsApart(shown, dpi);
}

INSTANTIATE_TEST_SUITE_P(DisplayScales, DorirFitAtDpi, ::testing::Values(96, 120, 144, 192),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

std::map<std::wstring, RECT> PlacesInParents(const TDorir& dorir) {
  std::map<std::wstring, RECT> places;
  const vcl::TControl* controls[] = {&dorir.Label1,      &dorir.Datei_loeschen, &dorir.Panel2,
                                     &dorir.Lockup,      &dorir.Meldungen,      &dorir.Panel3,
                                     &dorir.Label10,     &dorir.Panel1,         &dorir.Anfuehrzeichen,
                                     &dorir.DateiFormat, &dorir.Feldlaengen,    &dorir.Modus};
  for (const vcl::TControl* control : controls) places[control->Name()] = control->BoundsInParent();
  return places;
}

TEST_F(DorirFitTest, AChangeOfScaleLaysTheWindowOutAgainAtTheSuggestedRectangle) {
  RECT built_at_144{};
  std::map<std::wstring, RECT> places_at_144;
  {
    const auto dorir = Build(144);
    places_at_144 = PlacesInParents(*dorir);
    built_at_144 = OnScreen(dorir->Handle());
  }
  const auto dorir = Build(96);
  RECT suggested = built_at_144;
  OffsetRect(&suggested, 40 - suggested.left, 30 - suggested.top);
  SendMessageW(dorir->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(dorir->Dpi(), 144);
  const RECT now = OnScreen(dorir->Handle());
  EXPECT_TRUE(EqualRect(&now, &suggested));
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dorir->Label1.Handle(), WM_GETFONT, 0, 0)), sizeof(font),
             &font);
  EXPECT_EQ(font.lfHeight, -MulDiv(11, 144, 96));
  for (const auto& [name, place] : PlacesInParents(*dorir)) {
    const RECT& expected = places_at_144.at(name);
    EXPECT_TRUE(EqualRect(&place, &expected)) << ToAnsi(name);
  }
}

RECT WorkAreaOf(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

POINT MinTrackSize(HWND window) {
  MINMAXINFO info{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info.ptMinTrackSize;
}

// Every control shown lies in the client area: nothing is cut.
void ExpectWhole(const TDorir& dorir) {
  RECT client = Client(dorir.Handle());
  MapWindowPoints(dorir.Handle(), nullptr, reinterpret_cast<POINT*>(&client), 2);
  for (HWND window : ShownControls(dorir.Handle()))
    EXPECT_TRUE(Contains(client, OnScreen(window))) << Describe(window) << " is cut";
}

// The test screen is Wine's, 1024x768 without a taskbar: a place stored on a
// monitor that is gone, or a size stored at another scale, opens whole on it.
TEST_F(DorirFitTest, AStoredPlaceOpensOnScreenAndNeverBelowTheLayout) {
  vcl::SetWorkAreaForTesting(nullptr);
  struct Case {
    const char* what;
    int dpi;
    int left, top, width, height;
  };
  const Case cases[] = {
      {"at 3000,2500, a monitor gone", 96, 3000, 2500, 700, 750},
      {"300x200 at 100 %", 96, 40, 30, 300, 200},
      {"300x200 at 150 %", 144, 40, 30, 300, 200},
      {"at 3000,2500, 300x200 at 150 %", 144, 3000, 2500, 300, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StorePlace(c.left, c.top, c.width, c.height);
    const auto dorir = Build(c.dpi);
    const HWND form = dorir->Handle();
    const RECT work = WorkAreaOf(form);
    const RECT r = OnScreen(form);
    const SIZE need = dorir->LayoutNeed();
    EXPECT_GE(r.right - r.left, need.cx);
    EXPECT_GE(r.bottom - r.top, need.cy);
    // The title bar is inside, and the rest as far as it fits.
    EXPECT_GE(r.left, work.left);
    EXPECT_EQ(r.top, std::clamp<LONG>(r.top, work.top, std::max(work.top, work.bottom - need.cy)));
    if (need.cx <= work.right - work.left) {
      EXPECT_LE(r.right, work.right);
    }
    if (need.cy <= work.bottom - work.top) {
      EXPECT_LE(r.bottom, work.bottom);
    }
    EXPECT_EQ(MinTrackSize(form).x, need.cx);
    EXPECT_EQ(MinTrackSize(form).y, need.cy);
    ExpectWhole(*dorir);
    // The stored values are read as today: the stored place stays as it was.
    EXPECT_EQ(test::ReadNumber(L"Software\\Ostwerk\\Tandor_CSV\\Forms\\Dorir", L"Width"),
              static_cast<DWORD>(c.width));
  }
}

// The layout's need is what the window can be sized to, no less, at every scale.
TEST_P(DorirFitAtDpi, TheLeastTrackingSizeIsTheLayoutsNeed) {
  const auto dorir = Build(GetParam());
  const HWND form = dorir->Handle();
  const SIZE need = dorir->LayoutNeed();
  const SIZE designed = vcl::OuterSizeForDpi(
      vcl::Scale(kFormDesign.Width, GetParam()), vcl::Scale(kFormDesign.Height, GetParam()),
      static_cast<DWORD>(GetWindowLongW(form, GWL_STYLE)), 0, GetParam());
  EXPECT_GE(need.cx, designed.cx);
  EXPECT_GE(need.cy, designed.cy);
  EXPECT_EQ(MinTrackSize(form).x, need.cx);
  EXPECT_EQ(MinTrackSize(form).y, need.cy);
  SetWindowPos(form, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  const RECT r = OnScreen(form);
  EXPECT_EQ(r.right - r.left, need.cx);
  EXPECT_EQ(r.bottom - r.top, need.cy);
  ExpectWhole(*dorir);
}

// The field grid's columns take its width at every scale: no horizontal
// scroll bar, the length column whole.
TEST_P(DorirFitAtDpi, TheFieldGridsColumnsFillItsWidth) {
  const auto dorir = Build(GetParam());
  const vcl::TValueListEditor& grid = dorir->Feldlaengen;
  EXPECT_FALSE(GetWindowLongW(grid.Handle(), GWL_STYLE) & WS_HSCROLL);
  EXPECT_EQ(grid.ColumnWidth(0) + grid.ColumnWidth(1), Client(grid.Handle()).right);
  EXPECT_GT(grid.ColumnWidth(0), grid.ColumnWidth(1));
}

// On a work area lower than the layout the grid gives up height, down to
// four visible rows; below that the window's top stays on screen.
TEST_F(DorirFitTest, ALowWorkAreaTakesHeightFromTheGrid) {
  StorePlace(3000, 2500, 300, 200);
  const int full_need = Build(96)->LayoutNeed().cy;
  int rows_shown = 0;
  {
    const auto whole = Build(96);
    rows_shown = ListView_GetCountPerPage(whole->Feldlaengen.Handle());
  }
  ASSERT_GT(rows_shown, 4);
  struct Case {
    const char* what;
    int work_height;
    bool fits;
  };
  const Case cases[] = {
      {"a little lower", full_need - 12, true},
      {"far lower", 500, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const vcl::PlaceRect work{100, 50, 1466, 50 + c.work_height};
    vcl::SetWorkAreaForTesting(&work);
    const auto dorir = Build(96);
    const HWND form = dorir->Handle();
    const RECT r = OnScreen(form);
    EXPECT_GT(dorir->HeightGivenUp(), 0);
    EXPECT_EQ(dorir->LayoutNeed().cy, full_need - dorir->HeightGivenUp());
    EXPECT_EQ(r.top, work.top);
    EXPECT_GE(r.left, work.left);
    EXPECT_LE(r.right, work.right);
    EXPECT_EQ(r.bottom <= work.bottom, c.fits);
    if (c.fits) {
      EXPECT_EQ(r.bottom, work.bottom);
    }
    const int rows = ListView_GetCountPerPage(dorir->Feldlaengen.Handle());
    EXPECT_GE(rows, 4);
    EXPECT_LT(rows, rows_shown);
    if (!c.fits) {
      EXPECT_EQ(rows, 4);
    }
    EXPECT_EQ(MinTrackSize(form).y, dorir->LayoutNeed().cy);
    ExpectWhole(*dorir);
  }
}

}  // namespace
}  // namespace tandor
