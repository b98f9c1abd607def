#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "controls.h"
#include "delivery_history.h"
#include "form.h"
#include "list_table.h"
#include "timer.h"
#include "transfer.h"

namespace tandor {

// What the window works with; each may be empty.
struct HistoryWindowPorts {
  // The events recorded so far.
  std::function<std::vector<HistoryLine>()> lines;
  // "Sicherungspfad:" in effect now, whose backups without history are listed.
  std::function<std::string()> backup_folder;
  // "Erneut ausgeben" of one delivery.
  std::function<RewriteOutcome(const DeliveryRow& row)> write_again;
  // "Verwerfen…" of its owed output: true once given up, else why says why not.
  std::function<bool(const DeliveryRow& row, std::wstring& why)> give_up;
  // Opens a file or a folder with the program the system associates with it.
  std::function<bool(const std::wstring& file)> open_document;
  // "Vorschau" on a backup, modally over owner.
  std::function<void(HWND owner, const std::string& backup)> preview;
};

// "Verlauf": the newest deliveries, newest first, with what became of them,
// and what can be done again with the selected one. Modeless: closing hides
// it. A failure of an action shows in its status line, never as a box.
class TVerlauf : public vcl::TForm {
 public:
  static constexpr std::size_t kMaxRows = 500;

  explicit TVerlauf(HistoryWindowPorts ports);

  // Shown and filled anew; brought forward where it is on the screen already.
  void Open();
  // Reads the history and the backup folder anew, keeping the selected delivery.
  void Fill();
  // A delivery came in: filled again shortly after, once, while it shows.
  void HistoryChanged();
  const std::vector<DeliveryRow>& Rows() const { return rows_; }

  // "Ausgabe öffnen", "Ordner öffnen", "Vorschau", "Erneut ausgeben", "Verwerfen…".
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button6Click();

  // The question before an output is given up; true for "Ja". The system's
  // box over this window unless a test answers instead.
  std::function<bool(const std::wstring& question)> Ask;

  vcl::TListTable Tabelle{*this, L"Tabelle", {8, 8, 884, 320}};
  vcl::TButton Button1{*this, L"Button1", {8, 336, 100, 25}, L"Ausgabe öffnen"};
  vcl::TButton Button2{*this, L"Button2", {116, 336, 100, 25}, L"Ordner öffnen"};
  vcl::TButton Button3{*this, L"Button3", {224, 336, 80, 25}, L"Vorschau"};
  vcl::TButton Button4{*this, L"Button4", {312, 336, 100, 25}, L"Erneut ausgeben"};
  // Before Button5: the tab order is the order of creation.
  vcl::TButton Button6{*this, L"Button6", {420, 336, 80, 25}, L"Verwerfen…"};
  vcl::TButton Button5{*this, L"Button5", {812, 336, 80, 25}, L"Schließen"};
  // What the last action did, or why it failed.
  vcl::TLabel Status{*this, L"Status", {8, 368, 884, 26}, L"", true};

 protected:
  void WndProc(vcl::TMessage& message) override;

 private:
  // The selected delivery; nullptr with a word in the status line when none.
  const DeliveryRow* Selected();
  void Say(const std::wstring& text);

  HistoryWindowPorts ports_;
  std::vector<DeliveryRow> rows_;
  vcl::TTimer refill_{250, false};
};

inline constexpr wchar_t kHistoryCaption[] = L"Verlauf";

// A row's cells: Zeit, Terminal, Datei, Größe, Datensätze, Ausgabe, Stand.
std::vector<std::wstring> HistoryCells(const DeliveryRow& row);

}  // namespace tandor
