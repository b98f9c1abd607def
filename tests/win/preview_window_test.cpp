// "Vorschau" on the real settings window: what it shows of a backup, cut by
// the grid as it stands, and that its CSV is the transfer's, byte for byte.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Unit1.h"
#include "started_window.h"
#include "ansi.h"
#include "application.h"
#include "fake_communication.h"
#include "fake_libraries.h"
#include "fake_loader.h"
#include "recording_messages.h"
#include "started_window.h"
#include "timer.h"

namespace tandor {
namespace {

namespace fsys = std::filesystem;

// Holds the real settings window over a backup folder of its own. SetUp fills the controls but
// does not call TakeSettings, so a preview works from the controls as they stand; a test that
// converts calls TakeSettings first.
class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().CancelTermination();
    previous_ = fsys::current_path();
    folder_ = fsys::temp_directory_path() / ("tandor_preview_" + std::to_string(GetCurrentProcessId()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an aborted run would still hold backups, and the preview picks the newest
    // it finds, so the test starts from nothing.
    fsys::remove_all(folder_);
    fsys::create_directories(folder_ / "backup");
    fsys::current_path(folder_);
    for (const char* name : {"Communication.dll", "TDProtocol.dll"}) std::ofstream(folder_ / name).put('\0');
    dorir.station = std::make_unique<Station>(&sink, &loader);
    ASSERT_TRUE(dorir.station->Started());
    TDorir& d = *dorir;
    d.Sicherungspfad.SetText(FromAnsi(Backups()));
    d.Format_aendern.SetChecked(true);
    // Item 0 names the CSV after the backup: with the empty suffix, 2026121600000001.txt becomes
    // 2026121600000001.csv beside it.
    d.DateiFormat.SetItemIndex(0);
    d.Suffix.SetText(L"");
    d.Dateiendung.SetText(L".csv");
  }
  void TearDown() override {
    dorir.reset();
    fsys::current_path(previous_);
    std::error_code ignored;
    fsys::remove_all(folder_, ignored);
    vcl::Application().CancelTermination();
  }
  // The backup folder as "Sicherungspfad:" holds it: with its separator.
  std::string Backups() const { return (folder_ / "backup").string() + "\\"; }
  std::string WriteBackup(const std::string& name, const std::string& bytes) const {
    const std::string path = Backups() + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The grid as loaded, then edited the way a user would, without OK.
  void LoadGrid(const std::vector<vcl::TKeyValue>& rows) { dorir->Feldlaengen.SetStrings(rows); }

  test::RecordingMessages sink;
  test::RecordingTerminal terminal;
  test::FakeCommunication communication;
  test::FakeLoader loader{&terminal, &communication};
  test::StartedWindow dorir;

 private:
  fsys::path previous_;
  fsys::path folder_;
};

// A file that cannot be opened gives an empty string, not an error, so a caller must check for
// that before comparing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The preview's CSV text against the file the transfer's conversion step
// writes from the same backup with the same controls.
TEST_F(PreviewTest, TheCsvShownIsTheConversionsBytesWithUnsavedGridEdits) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<vcl::TKeyValue> loaded;
    int edited_row;  // its length cell is changed to edited_length, -1 none; a row past the end is added
    const wchar_t* edited_length;
    const wchar_t* separator;
    bool quotes, header;
  };
  // In the first case the edit is what makes the cut fit: 13, 7 and 4 give 24 characters and Menge
  // "0005", while the loaded length 5 would give "  00". In the third, 4 and 2 cut "00001AB" into
  // "0000" and "1A" and leave the "B" over.
  const Case cases[] = {
      {"plain, an edited length",
       "KOPF\r\n4006381333931Stift  0005\r\n0012345678901Papier 0120\r\n",
       {{L"EAN", L"13"}, {L"Artikel", L"5"}, {L"Menge", L"4"}},
       1,
       L"7",
       L";",
       false,
       false},
      {"quotes, header, a tab separator, a row added",
       "KOPF\r\n4006381333931Kugelschreiber blau 12\r\n12\r\n",
       {{L"EAN", L"13"}, {L"Artikel", L"20"}},
       2,
       L"2",
       L"\t",
       true,
       true},
      {"bare LF, an empty separator, a short last line without a break",
       "KOPF\n00001AB\n00002C\n00003",
       {{L"Nr", L"5"}, {L"Code", L"2"}},
       0,
       L"4",
       L"",
       false,
       true},
      {"ANSI letters, a separator of two characters",
       "Kopf\r\nM\xfc"
       "ller  K\xf6"
       "ln\r\nSch\xe4"
       "fer Graz\r\n",
       {{L"Name", L"8"}, {L"Ort", L"4"}},
       -1,
       L"",
       L", ",
       true,
       false},
  };
  int stamp = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDorir& d = *dorir;
    char name[32];
    // Eight digits of date and eight of the counter make the 16-digit name a backup has. The
    // counter rises, so each round's file is the newest and the one the preview picks.
    std::snprintf(name, sizeof name, "20261216%08d.txt", ++stamp);
    const std::string backup = WriteBackup(name, c.file);
    LoadGrid(c.loaded);
    // Only the second case gets here: its row 2 equals the count of 2, so a row is added before
    // its cells are set. The -1 of the last case is below any count.
    if (c.edited_row >= d.Feldlaengen.RowCount()) {
      d.Feldlaengen.InsertRow(d.Feldlaengen.RowCount());
      d.Feldlaengen.SetCell(c.edited_row, 0, L"Neu");
    }
    if (c.edited_row >= 0) d.Feldlaengen.SetCell(c.edited_row, 1, c.edited_length);
    d.Trennzeichen.SetText(c.separator);
    d.Anfuehrzeichen.SetChecked(c.quotes);
    d.Felderbezeichner.SetChecked(c.header);

    // The preview comes before TakeSettings, while the edit is still only in the grid. Swapped,
    // the two steps would no longer show that the preview reads unsaved edits.
    const auto preview = d.MakePreview();
    EXPECT_EQ(preview->Datei.Text(), FromAnsi(backup));
    dorir.TakeSettings();  // as the settings window's close does
    ASSERT_TRUE(d.ConvertToCsv(backup));
    const std::string written = ReadAll(Backups() + std::string(name, 16) + ".csv");
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(preview->Csv.Text(), FromAnsi(written));
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(PreviewTest, TheTableMarksOtherLengthsAndTheWindowSaysWhatExcelAndTheBlankCutDo) {
  WriteBackup("2026121610000000.txt",
              "Inventur 16.12.\r\n"
              "0012345678901Kugelschreiber blau 0005\r\n"
              "4006381333931Heft                0012\r\n"
              "400638133393Kurz 3\r\n");
  LoadGrid({{L"EAN", L"13"}, {L"Artikel", L"20"}, {L"Menge", L"4"}});
  const auto preview = dorir->MakePreview();
  const TPreviewWindow& p = *preview;

  // The first line is shown, marked as the one the conversion skips.
  EXPECT_EQ(p.ErsteZeile.Text(), L"Inventur 16.12.");
  EXPECT_NE(p.Label2.Text().find(L"nicht übernommen"), std::wstring::npos);

  // The fields start at column 2: column 0 holds the line in the file and column 1 begins with "!"
  // where the length is different, hence three fields and five columns.
  ASSERT_EQ(p.Tabelle.ColumnCount(), 5);
  EXPECT_EQ(p.Tabelle.ColumnTitle(2), L"EAN");
  EXPECT_EQ(p.Tabelle.ColumnTitle(4), L"Menge");
  ASSERT_EQ(p.Tabelle.RowCount(), 3);
  const wchar_t* lines[] = {L"2", L"3", L"4"};
  const bool marked[] = {false, false, true};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(p.Tabelle.Cell(row, 0), lines[row]);
    EXPECT_EQ(p.Tabelle.Cell(row, 1).starts_with(L"!"), marked[row]) << ToAnsi(p.Tabelle.Cell(row, 1));
  }
  EXPECT_EQ(p.Tabelle.Cell(0, 2), L"0012345678901");
  // The value ends at its first blank, so " blau" is lost; the hint checked below tells the user
  // so.
  EXPECT_EQ(p.Tabelle.Cell(0, 3), L"Kugelschreiber");
  EXPECT_EQ(p.Tabelle.Cell(1, 4), L"0012");

  const std::wstring summary = p.Zusammenfassung.Text();
  EXPECT_NE(summary.find(L"3 Datensätze"), std::wstring::npos) << ToAnsi(summary);
  EXPECT_NE(summary.find(L"37"), std::wstring::npos) << ToAnsi(summary);
  EXPECT_NE(summary.find(L"1 Datensatz hat eine andere Länge (Zeile 4)"), std::wstring::npos)
      << ToAnsi(summary);

  const std::wstring hints = p.Hinweise.Text();
  EXPECT_NE(hints.find(L"„Kugelschreiber blau“ wird zu „Kugelschreiber“"), std::wstring::npos)
      << ToAnsi(hints);
  EXPECT_NE(hints.find(L"Spalte „EAN“: Excel entfernt beim Öffnen der CSV-Datei die führenden Nullen"),
            std::wstring::npos)
      << ToAnsi(hints);
  EXPECT_NE(
      hints.find(L"Spalte „EAN“: Excel zeigt beim Öffnen der CSV-Datei Zahlen mit 12 bis 15 Stellen als "
                 L"„4,00638E+12“"),
      std::wstring::npos)
      << ToAnsi(hints);

  // The records under the ruler, each field's start marked above its first character.
  const std::wstring raw = p.Datensaetze.Text();
  // The ruler is the first line and the first record the second; the 2 steps over the CR LF
  // between them. Both lines have the same offset, so a field's position found in the record is
  // where its mark must stand in the ruler.
  const std::wstring ruler = raw.substr(0, raw.find(L"\r\n"));
  const std::wstring first =
      raw.substr(ruler.size() + 2, raw.find(L"\r\n", ruler.size() + 2) - ruler.size() - 2);
  const size_t ean = first.find(L"0012345678901");
  const size_t article = first.find(L"Kugelschreiber");
  // substr throws for a start past the end, so a value that is not found must stop the test here.
  ASSERT_NE(ean, std::wstring::npos);
  ASSERT_NE(article, std::wstring::npos);
  EXPECT_EQ(ruler.substr(ean, 4), L"|EAN");
  EXPECT_EQ(ruler.substr(article, 8), L"|Artikel");
  EXPECT_TRUE(sink.shown.empty());
}

// "Leerzeichen" 1 and "Zeichensatz" 1: the table holds the trimmed values,
// and the output view the written file's text, read past its byte-order mark.
TEST_F(PreviewTest, TheOutputViewShowsTheUtf8FileDecodedAndTheTableTheTrimmedValues) {
  // The cut is 6, 14 and 4: "    12", "Müller Groß   " and "Köln". The literal is split after \xe4
  // because the "f" that follows is a hex digit and would be read into the escape.
  const std::string backup = WriteBackup("2026121610000000.txt",
                                         "Inventur M\xe4rz\r\n"
                                         "    12M\xfcller Gro\xdf   K\xf6ln\r\n"
                                         "     3Sch\xe4"
                                         "fer       Graz\r\n");
  LoadGrid({{L"Menge", L"6"}, {L"Name", L"14"}, {L"Ort", L"4"}});
  TDorir& d = *dorir;
  d.Felderbezeichner.SetChecked(true);
  d.Trennzeichen.SetText(L";");
  // With 1, blanks at both ends go and those within stay, so "Müller Groß" remains whole, unlike
  // the cut at the first blank in the test above.
  d.More.Leerzeichen = 1;
  d.More.Zeichensatz = 1;
  const auto preview = d.MakePreview();
  EXPECT_EQ(preview->Tabelle.Cell(0, 2), L"12");
  EXPECT_EQ(preview->Tabelle.Cell(0, 3), L"Müller Groß");
  EXPECT_EQ(preview->Label4.Text(), L"CSV in UTF-8 mit BOM, wie sie geschrieben wird:");
  dorir.TakeSettings();
  ASSERT_TRUE(d.ConvertToCsv(backup));
  const std::string written = ReadAll(Backups() + "2026121610000000.csv");
  ASSERT_TRUE(written.starts_with("\xEF\xBB\xBF"));
  EXPECT_EQ(written.substr(3),
            "Menge;Name;Ort\r\n12;M\xc3\xbcller Gro\xc3\x9f;K\xc3\xb6ln\r\n3;Sch\xc3\xa4"
            "fer;Graz\r\n");
  EXPECT_EQ(preview->Csv.Text(), FromUtf8(written.substr(3)));
  EXPECT_TRUE(sink.shown.empty());
}

// "Ausgabeformat" 1: the rows as Excel shows the workbook, no quotes or
// separators, and hints that say what the workbook keeps.
TEST_F(PreviewTest, TheWorkbookIsShownAsExcelShowsIt) {
  WriteBackup("2026121610000000.txt",
              "Inventur\r\n"
              "0012345678901Heft  0005\r\n"
              "4006381333931Stift 12  \r\n");
  LoadGrid({{L"EAN", L"13"}, {L"Artikel", L"6"}, {L"Menge", L"4"}});
  TDorir& d = *dorir;
  d.Felderbezeichner.SetChecked(true);
  // Switched on, yet the expected text has no quotes: the option does not reach the workbook view.
  d.Anfuehrzeichen.SetChecked(true);
  d.More.Ausgabeformat = 1;
  const auto preview = d.MakePreview();
  EXPECT_EQ(preview->Label4.Text(), L"Arbeitsmappe, wie Excel sie zeigt (jede Zelle als Text):");
  // Cells are padded to the widest of their column, 13 for EAN and 7 for the title Artikel, and
  // the last column is not padded. "0005" keeps its zeros while "12  " loses its trailing blanks.
  EXPECT_EQ(preview->Csv.Text(),
            L"EAN           | Artikel | Menge\r\n"
            L"0012345678901 | Heft    | 0005\r\n"
            L"4006381333931 | Stift   | 12\r\n");
  const std::wstring hints = preview->Hinweise.Text();
  EXPECT_NE(hints.find(L"Spalte „EAN“: Die Arbeitsmappe behält die führenden Nullen"), std::wstring::npos)
      << ToUtf8(hints);
  EXPECT_NE(hints.find(L"Spalte „EAN“: Die Arbeitsmappe behält alle Stellen der Zahlen"), std::wstring::npos)
      << ToUtf8(hints);
  EXPECT_EQ(hints.find(L"Excel entfernt"), std::wstring::npos) << ToUtf8(hints);
}

TEST_F(PreviewTest, ALayoutTheConversionRefusesIsExplainedInTheWindowWithItsRow) {
  WriteBackup("2026121610000000.txt", "KOPF\r\nABC12\r\n");
  LoadGrid({{L"Code", L"3"}, {L"Menge", L"2"}});
  // Grid rows count from 0 and the message from 1, so row 1 is reported as "Zeile 2".
  dorir->Feldlaengen.SetCell(1, 1, L"zwei");
  const auto preview = dorir->MakePreview();
  const std::wstring why = L"Zeile 2 („Menge“): Die Feldlänge „zwei“ ist keine ganze Zahl";
  EXPECT_NE(preview->Zusammenfassung.Text().find(why), std::wstring::npos)
      << ToAnsi(preview->Zusammenfassung.Text());
  EXPECT_NE(preview->Hinweise.Text().find(why), std::wstring::npos);
  // One bad length stops the whole cut: no row is shown, although Code alone could be read.
  EXPECT_EQ(preview->Tabelle.RowCount(), 0);
  EXPECT_EQ(preview->Csv.Text(), L"");
  EXPECT_TRUE(sink.shown.empty());  // in the window, never a box
}

TEST_F(PreviewTest, TheNewestBackupIsShownAndOtherFilesArePassedOver) {
  LoadGrid({{L"Code", L"3"}});
  {
    const auto preview = dorir->MakePreview();
    EXPECT_NE(preview->Zusammenfassung.Text().find(L"noch keine Sicherung"), std::wstring::npos);
  }
  WriteBackup("2026121609595999.txt", "K\r\nALT\r\n");
  // The digits in the name decide: 2026121610000000 is later than 2026121609595999. None of the
  // files below counts: one is no .txt, one has "_a" after a later number, and "zzzz" sorts last
  // but has no digits.
  const std::string newest = WriteBackup("2026121610000000.txt", "K\r\nNEU\r\n");
  WriteBackup("2026121610000000.csv", "K\r\nCSV\r\n");
  WriteBackup("2026121611000000_a.txt", "K\r\nSUF\r\n");
  WriteBackup("zzzz.txt", "K\r\nZZZ\r\n");
  const auto preview = dorir->MakePreview();
  EXPECT_EQ(preview->Datei.Text(), FromAnsi(newest));
  ASSERT_EQ(preview->Tabelle.RowCount(), 1);
  EXPECT_EQ(preview->Tabelle.Cell(0, 2), L"NEU");
}

// Clicked in the settings window, the preview shows modally over it: the
// settings window takes no input until the preview is closed.
TEST_F(PreviewTest, VorschauShowsModallyAndTheSettingsWindowWaitsForIt) {
  WriteBackup("2026121610000000.txt", "K\r\nABC\r\n");
  LoadGrid({{L"Code", L"3"}});
  TDorir& d = *dorir;
  bool seen = false;
  bool owner_enabled = true;
  // Click does not return while the preview is open, so the checks run from a timer that the modal
  // loop dispatches. Its handler tries again every 20 ms until the window is there and visible.
  vcl::TTimer closer(20, true);
  closer.OnTimer = [&] {
    const HWND preview = FindWindowW(L"TandorForm", L"Vorschau");
    if (!preview || !IsWindowVisible(preview)) return;
    closer.SetEnabled(false);
    seen = true;
    // Read now, since the owner is enabled again by the time Click returns.
    owner_enabled = IsWindowEnabled(d.Handle()) != FALSE;
    // Posted, not sent: the handler finishes before the modal loop takes the close.
    PostMessageW(preview, WM_CLOSE, 0, 0);
  };
  d.Button5.Click();
  EXPECT_TRUE(seen);
  EXPECT_FALSE(owner_enabled);
  EXPECT_TRUE(IsWindowEnabled(d.Handle()));
  EXPECT_FALSE(vcl::Application().Terminated());
}

}  // namespace
}  // namespace tandor
