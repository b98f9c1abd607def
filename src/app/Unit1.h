#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls.h"
#include "device_work.h"
#include "message_sink.h"
#include "form.h"
#include "history_window.h"
#include "more_settings_window.h"
#include "handles.h"
#include "preview_window.h"
#include "settings_store.h"
#include "timer.h"
#include "tray_hint.h"
#include "tray_icon.h"
#include "value_list_editor.h"

namespace tandor {

class TFormPosReg;

// The tray icon's pictures, size pixels square: the two it alternates
// between, then the warning it holds while failures wait to be looked at. At
// 32, the grid they are designed on, every pixel is whole.
inline constexpr std::size_t kTrayPictureCount = 3;
inline constexpr std::size_t kTrayAlternating = 2;
inline constexpr std::size_t kTrayWarningPicture = 2;
std::vector<vcl::UniqueIcon> TrayPictures(int size = 32);

// The one window: main window, settings window and owner of the tray icon.
// Its controls, and More for the settings without one, are the settings'
// only store; the layers below read the snapshot the start-up code makes of
// them (Snapshot) at start and whenever the settings window closes, and takes
// the values of "Weitere Einstellungen" when that window's "OK" saves them.
// The design's operations are one-line calls into the work layer, which the
// start-up code attaches.
class TDorir : public vcl::TForm, public SettingsFields {
 public:
  // messages shows the window's own boxes.
  explicit TDorir(MessageSink& messages);
  ~TDorir() override;

  // Once the work layer is built; until then the operations do nothing.
  void Attach(DeviceWork* work) { device_ = work; }
  // Start-up: the stored settings into the controls, then the window's rules.
  void LoadStoredSettings();
  // Every setting as the controls hold it now, with the interface the
  // window's rules last took over.
  SettingsSnapshot Snapshot();

  // Tray menu and buttons.
  void Einstellungen1Click();
  void Protokoll1Click();
  // "Verlauf" of the tray menu, and Button7 of the settings window: the
  // deliveries, modeless, filled anew on every opening.
  void Verlauf1Click();
  void Button7Click();
  // The window once it has been opened, nullptr before.
  TVerlauf* HistoryWindow() { return verlauf_.get(); }
  // An event of a delivery has been recorded.
  void HistoryRecorded();
  void Beenden1Click();
  void FormCloseQuery(bool& can_close);
  void Button3Click();
  // "Vorschau": the newest backup cut by the fields as they stand, modally.
  void Button5Click();
  // "Weitere Einstellungen…": that window, modally; its "OK" saves its values
  // at once and puts them into effect (OnMoreSettingsTaken).
  void Button6Click();
  // The window filled with the values as they are now, not yet shown.
  std::unique_ptr<TWeitereEinstellungen> MakeMoreSettings();
  // The preview filled from the controls as they are now, not yet shown.
  std::unique_ptr<TPreviewWindow> MakePreview();

  // The cycle.
  void Timer1Timer();
  void Button2Click();
  void RegisterWlanListener();
  void OpenTextChannel();
  void DeviceWindowProc(vcl::TMessage& message);
  // Yes until the first tick has hidden the window; nothing sets it back.
  bool FirstTick() const { return !device_ || device_->FirstTick(); }

  // The device transfer and the conversion it runs.
  // terminal names it in the log ("USB 0", "COM5", "WLAN").
  void TransferFromDevice(Handle32 handle, const std::wstring& terminal = {});
  bool ConvertToCsv(const std::string& local_data_file_name);

  // The settings window's rules.
  void Format_aendernClick();
  void DateiFormatClick();
  void LockupClick();
  void Interface_AuswahlClick();
  void ListBox1Click();
  void FillComPortList();
  // Under "Ausgabe-Pfad:" and "Sicherungspfad:": what the files will be
  // called where the field names an existing folder without "\\" at its end.
  void ShowFolderHints();

  // SettingsFields: the controls, and ComPort.
  std::wstring Text(SettingField field) override;
  void SetText(SettingField field, const std::wstring& text) override;
  bool Checked(SettingField field) override;
  void SetChecked(SettingField field, bool checked) override;
  int ItemIndex(SettingField field) override;
  void SetItemIndex(SettingField field, int index) override;

  // The window's own boxes: they answer what the user just did, so they stay
  // boxes while failures go to the notification area.
  MessageSink& Messages() { return answers_; }
  // After a transfer the tooltip names the file and when it came.
  void ShowLastTransfer(const std::string& file);
  // A state that stops the collection, in the tooltip until it ends (empty).
  void ShowAttention(const std::wstring& text);
  // A failure that came as a notice: the icon holds its warning picture and
  // the tooltip names the newest failure until VerlaufOpened.
  void ShowWarning(const std::wstring& newest);
  // "Verlauf" is open: the user sees what happened, the warning ends.
  void VerlaufOpened();
  bool WarningShown() const { return !warning_.empty(); }
  // The activity log's file, opened by "Protokoll"; empty when there is none.
  std::wstring LogFileName;
  // Opens a file with the program the system associates with it.
  std::function<bool(const std::wstring& file)> OpenDocument;
  // Whether the system knows a DOS device of this name (COM1, ...).
  std::function<bool(const std::string& name)> DosDeviceExists;
  // The settings window has closed, whichever button closed it.
  std::function<void()> OnSettingsClosed;
  // "Weitere Einstellungen" took new values into More: they are in effect
  // now, while the other edits of the settings window wait for it to close.
  std::function<void()> OnMoreSettingsTaken;
  // The history "Verlauf" shows; none shows only the backups.
  DeliveryHistory* History = nullptr;
  // Every time "Verlauf" is opened.
  std::function<void()> OnVerlaufOpened;

  TFormPosReg* Store = nullptr;
  std::wstring SettingsKey;
  std::wstring ComPort;
  std::int32_t InterfaceKind = 0;
  // The store of the settings edited in "Weitere Einstellungen" (the settings
  // without a control here, kMoreSettingFields): only those fields are used.
  SettingsSnapshot More;

 private:
  // The control that holds a setting: one of the three, or none (ComPort and
  // Feldlaengen have their own rules; the others without one live in More).
  struct SettingControl {
    SettingField field;
    vcl::TEdit* edit = nullptr;
    vcl::TCheckBox* check_box = nullptr;
    vcl::TRadioGroup* radio_group = nullptr;
  };
  const SettingControl& ControlOf(SettingField field) const;
  // The tooltip: a stopping state first, then the warning, else the last transfer.
  void ShowHint();

  class Answers final : public MessageSink {
   public:
    explicit Answers(MessageSink& boxes) : boxes_(boxes) {}
    void ShowMessage(const std::wstring& text) override { boxes_.ShowText(text); }
    void ShowText(const std::wstring& text) override { boxes_.ShowText(text); }

   private:
    MessageSink& boxes_;
  };

  MessageSink& messages_;
  Answers answers_{messages_};
  DeviceWork* device_ = nullptr;
  std::wstring transfer_hint_{kTrayHint};
  std::wstring attention_;
  std::wstring warning_;
  std::unique_ptr<TVerlauf> verlauf_;

 public:
  // Components, in creation order (a panel before what it holds).
  vcl::TLabel Label1{*this, L"Label1", {8, 12, 109, 13}, L"Datei mit Pfad in Tandor:"};
  vcl::TEdit Source_Datei{*this, L"Source_Datei", {8, 26, 353, 21}};
  vcl::TLabel Label2{*this, L"Label2", {8, 53, 72, 13}, L"Ausgabe-Pfad:"};
  vcl::TEdit Ausgabepfad{*this, L"Ausgabepfad", {8, 66, 353, 21}};
  // Under a folder field: what the files will be called where it lacks its "\\".
  vcl::TLabel Label16{*this, L"Label16", {8, 89, 353, 26}, L"", true};
  vcl::TLabel Label3{*this, L"Label3", {8, 119, 78, 13}, L"Sicherungspfad:"};
  vcl::TEdit Sicherungspfad{*this, L"Sicherungspfad", {8, 135, 353, 21}};
  vcl::TLabel Label17{*this, L"Label17", {8, 158, 353, 26}, L"", true};
  vcl::TCheckBox Datei_loeschen{
      *this, L"Datei_loeschen", {8, 188, 185, 17}, L"Datei nach Übertragung löschen.", true};
  vcl::TButton Button3{*this, L"Button3", {384, 24, 75, 25}, L"OK"};
  vcl::TButton Button4{*this, L"Button4", {384, 55, 75, 25}, L"Beenden"};
  vcl::TButton Button2{*this, L"Button2", {384, 117, 75, 27}, L"Button2"};
  vcl::TPanel Panel2{*this, L"Panel2", {8, 212, 362, 192}};
  vcl::TCheckBox Lockup{Panel2, L"Lockup", {9, 2, 137, 17}, L"Lockup-Datei übertragen"};
  vcl::TLabel Label8{Panel2, L"Label8", {9, 27, 116, 13}, L"Dateipfad Lockup-Datei:"};
  vcl::TEdit Lockup_Datei{Panel2, L"Lockup_Datei", {8, 43, 345, 21}};
  vcl::TLabel Label7{Panel2, L"Label7", {8, 69, 124, 13}, L"Gerätepfad Lockup-Datei:"};
  vcl::TEdit Lockup_Geraet{Panel2, L"Lockup_Geraet", {9, 85, 345, 21}};
  vcl::TLabel Label4{Panel2, L"Label4", {9, 111, 52, 13}, L"CSV-Datei:"};
  vcl::TEdit CSV_Datei{Panel2, L"CSV_Datei", {8, 126, 345, 21}};
  vcl::TLabel Label5{Panel2, L"Label5", {9, 153, 65, 13}, L"Export-Datei:"};
  vcl::TEdit Export_Datei{Panel2, L"Export_Datei", {8, 167, 346, 21}};
  vcl::TRadioGroup Interface_Auswahl{
      *this, L"Interface_Auswahl", {373, 163, 86, 89}, L"", {L"USB", L"Bluetooth", L"WLAN"}};
  vcl::TPanel Panel3{*this, L"Panel3", {376, 255, 82, 42}};
  vcl::TCheckBox Meldungen{Panel3, L"Meldungen", {6, 2, 73, 38}, L"Text Meldungen", true, true};
  vcl::TLabel Label9{*this, L"Label9", {376, 304, 56, 13}, L"COM-Port:"};
  vcl::TLabel Label10{*this, L"Label10", {438, 304, 25, 13}, L"- - - -"};
  vcl::TLabel Label13{*this, L"Label13", {376, 323, 57, 13}, L"WLAN-Port:"};
  vcl::TListBox ListBox1{*this, L"ListBox1", {376, 323, 83, 89}, 13};
  vcl::TEdit Wlan_port{*this, L"Wlan_port", {376, 342, 65, 21}};
  vcl::TCheckBox Format_aendern{*this, L"Format_aendern", {17, 410, 137, 17}, L"Format verändern", true};
  vcl::TPanel Panel1{*this, L"Panel1", {8, 433, 362, 256}};
  vcl::TLabel Label6{Panel1, L"Label6", {10, 3, 78, 13}, L"Trennzeichen:"};
  vcl::TEdit Trennzeichen{Panel1, L"Trennzeichen", {13, 19, 33, 21}, L";"};
  vcl::TLabel Label12{Panel1, L"Label12", {100, 3, 32, 13}, L"Suffix:"};
  vcl::TEdit Suffix{Panel1, L"Suffix", {100, 19, 64, 21}};
  vcl::TLabel Label14{Panel1, L"Label14", {176, 3, 69, 13}, L"Datei-Endung:"};
  vcl::TEdit Dateiendung{Panel1, L"Dateiendung", {176, 19, 65, 21}};
  vcl::TLabel Label15{Panel1, L"Label15", {265, 3, 55, 13}, L"Dateiname:"};
  vcl::TEdit Dateiname{Panel1, L"Dateiname", {264, 22, 89, 21}};
  vcl::TCheckBox Anfuehrzeichen{Panel1, L"Anfuehrzeichen", {15, 54, 137, 17}, L"Mit Anführungszeichen"};
  vcl::TCheckBox Felderbezeichner{Panel1, L"Felderbezeichner", {14, 77, 137, 17}, L"Header Feldbezeichner"};
  vcl::TRadioGroup DateiFormat{
      Panel1, L"DateiFormat", {158, 62, 188, 53}, L"    Datei-Format:", {L"Datum-Uhrzeit", L"Dateiname"}, 2};
  vcl::TLabel Label11{Panel1, L"Label11", {10, 100, 85, 13}, L"Felder definieren:"};
  vcl::TValueListEditor Feldlaengen{
      Panel1, L"Feldlaengen", {10, 118, 336, 130}, L"Feldbezeichner", L"Feldlänge"};
  vcl::TRadioGroup Modus{
      *this, L"Modus", {373, 418, 102, 89}, L"", {L"Überschreiben", L"Addieren", L"Subtrahieren"}};
  // Beside the field grid: "Vorschau" in the column of the buttons, the
  // other beside it.
  vcl::TButton Button5{*this, L"Button5", {384, 520, 75, 25}, L"Vorschau"};
  vcl::TButton Button6{*this, L"Button6", {465, 520, 128, 25}, L"Weitere Einstellungen…"};
  vcl::TButton Button7{*this, L"Button7", {384, 551, 75, 25}, L"Verlauf"};

  vcl::TTimer Timer1{10000, false};
  vcl::TPopupMenu PopupMenu1{{{L"Einstellungen1", L"Einstellungen", [this] { Einstellungen1Click(); }},
                              {L"Verlauf1", L"Verlauf", [this] { Verlauf1Click(); }},
                              {L"Protokoll1", L"Protokoll", [this] { Protokoll1Click(); }},
                              {L"Beenden1", L"Beenden", [this] { Beenden1Click(); }}}};
  vcl::TTrayIcon TrayIcon1{L"Tandor CSV", &TrayPictures, PopupMenu1};

 private:
  // The one table from setting to control, in the order of SettingField.
  const std::array<SettingControl, kSettings.size()> controls_{{
      {SettingField::ComPort},
      {SettingField::Source_Datei, &Source_Datei},
      {SettingField::CSV_Datei, &CSV_Datei},
      {SettingField::Ausgabepfad, &Ausgabepfad},
      {SettingField::Sicherungspfad, &Sicherungspfad},
      {SettingField::Export_Datei, &Export_Datei},
      {SettingField::Feldlaengen},
      {SettingField::Trennzeichen, &Trennzeichen},
      {SettingField::Dateiendung, &Dateiendung},
      {SettingField::Dateiname, &Dateiname},
      {SettingField::Wlan_port, &Wlan_port},
      {SettingField::Suffix, &Suffix},
      {SettingField::Datei_loeschen, nullptr, &Datei_loeschen},
      {SettingField::Anfuehrzeichen, nullptr, &Anfuehrzeichen},
      {SettingField::Format_aendern, nullptr, &Format_aendern},
      {SettingField::Felderbezeichner, nullptr, &Felderbezeichner},
      {SettingField::Lockup, nullptr, &Lockup},
      {SettingField::DateiFormat, nullptr, nullptr, &DateiFormat},
      {SettingField::Modus, nullptr, nullptr, &Modus},
      {SettingField::Interface_Auswahl, nullptr, nullptr, &Interface_Auswahl},
      {SettingField::Meldungen, nullptr, &Meldungen},
      {SettingField::Lockup_Datei, &Lockup_Datei},
      {SettingField::Lockup_Geraet, &Lockup_Geraet},
      {SettingField::Sicherung_Tage},
      {SettingField::Ausgabeformat},
      {SettingField::Zeichensatz},
      {SettingField::Vorhandene_Datei},
      {SettingField::Leerzeichen},
      {SettingField::CSV_Ordner},
      {SettingField::Hinweise_Infobereich},
  }};
};

inline constexpr wchar_t kFormCaption[] = L"Korvel Serie";
// The client area at 96 dpi: the controls and the usual margin below them.
inline constexpr vcl::TBounds kFormDesign{0, 0, 602, 697};
// No system menu, hence no title-bar buttons at all.
inline constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME;

}  // namespace tandor
