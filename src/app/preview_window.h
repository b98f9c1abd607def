#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "controls.h"
#include "csv_conversion.h"
#include "csv_preview.h"
#include "form.h"
#include "layout_text.h"
#include "list_table.h"
#include "text_view.h"

namespace tandor {

// What the settings window holds at the moment the preview opens.
struct PreviewSettings {
  std::string backup_folder;    // "Sicherungspfad:" as typed
  std::vector<LayoutRow> rows;  // the grid as it stands, unsaved edits included
  CsvFormat format;
  OutputFormat output = OutputFormat::kCsv;
};

// "Vorschau": a file cut by the fields as they stand, the output the
// transfer would write from it (the CSV in its charset, or the workbook as
// Excel shows it), and what is wrong with either, in words. It reads the
// start of the file shared and writes nothing.
class TPreviewWindow : public vcl::TForm {
 public:
  // owner is kept disabled while the preview shows modally.
  TPreviewWindow(HWND owner, PreviewSettings settings);

  // The newest backup in the backup folder, or a word that there is none.
  void ShowNewestBackup();
  void ShowFile(const std::string& path);
  // Modal until closed; the owner takes no input meanwhile.
  void ShowModalOverOwner();
  // "Andere Datei…": the system's open dialog.
  void Button1Click();

  vcl::TLabel Label1{*this, L"Label1", {8, 12, 34, 13}, L"Datei:"};
  vcl::TTextView Datei{*this, L"Datei", {48, 8, 704, 21}, {.multi_line = false}};
  vcl::TLabel Zusammenfassung{*this, L"Zusammenfassung", {8, 36, 744, 13}, L"", true};
  vcl::TLabel Label2{*this, L"Label2", {8, 62, 190, 13}, std::wstring(kSkippedLineLabel) + L":"};
  vcl::TTextView ErsteZeile{
      *this, L"ErsteZeile", {204, 58, 548, 21}, {.multi_line = false, .fixed_pitch = true}};
  vcl::TListTable Tabelle{*this, L"Tabelle", {8, 86, 744, 170}};
  vcl::TLabel Label3{*this, L"Label3", {8, 264, 300, 13}, L"Datensätze unter dem Lineal der Felder:"};
  vcl::TTextView Datensaetze{*this, L"Datensaetze", {8, 280, 744, 120}, {.fixed_pitch = true}};
  vcl::TLabel Label4{*this, L"Label4", {8, 406, 300, 13}, L"CSV, wie sie geschrieben wird:"};
  // Fixed pitch, so that the workbook's columns line up.
  vcl::TTextView Csv{*this, L"Csv", {8, 422, 744, 100}, {.fixed_pitch = true}};
  vcl::TLabel Label5{*this, L"Label5", {8, 528, 100, 13}, L"Hinweise:"};
  vcl::TTextView Hinweise{*this, L"Hinweise", {8, 544, 744, 72}, {.wrap = true}};
  // Below the views, so these all end at the window's right margin.
  vcl::TButton Button1{*this, L"Button1", {8, 624, 92, 25}, L"Andere Datei…"};
  vcl::TButton Button2{*this, L"Button2", {672, 624, 80, 25}, L"Schließen"};

 private:
  void Fill(const std::wstring& file, const CsvPreview& preview);
  void Say(const std::wstring& file, const std::wstring& why);

  HWND owner_;
  PreviewSettings settings_;
};

inline constexpr wchar_t kPreviewCaption[] = L"Vorschau";

}  // namespace tandor
