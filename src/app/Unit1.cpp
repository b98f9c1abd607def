#include "Unit1.h"

#include <algorithm>

#include "Formposreg.h"
#include "ansi.h"
#include "file_system.h"
#include "form_place.h"
#include "layout_grid.h"
#include "layout_text.h"
#include "machine_defaults.h"
#include "open_log.h"
#include "process_log.h"
#include "scope_exit.h"
#include "tray_hint.h"

namespace tandor {

namespace {

// Only success counts; the target text is thrown away. The call also returns 0 when the buffer is
// too small for the target, hence the generous 5000 characters.
bool QueryDosDevice(const std::string& name) {
  std::string target(5000, '\0');
  return QueryDosDeviceA(name.c_str(), target.data(), static_cast<DWORD>(target.size())) != 0;
}

}  // namespace

TDorir::TDorir(MessageSink& messages)
    : vcl::TForm(L"Dorir", kFormCaption, kFormDesign, kFormStyle), messages_(messages) {
  // The field grid takes the height the window gains.
  Feldlaengen.SetGrow({.y = 1});
  Realign();
  TrayIcon1.SetAlternating(kTrayAlternating);
  DosDeviceExists = &QueryDosDevice;
  OpenDocument = &OpenWithAssociatedProgramOrNotepad;
  Button2.SetVisible(false);
  Label10.SetFontColor(RGB(255, 0, 0));
  Button3.OnClick = [this] { Button3Click(); };
  Button4.OnClick = [this] { Beenden1Click(); };
  Button2.OnClick = [this] { Button2Click(); };
  Button5.OnClick = [this] { Button5Click(); };
  Button6.OnClick = [this] { Button6Click(); };
  Button7.OnClick = [this] { Button7Click(); };
  for (vcl::TEdit* edit : {&Source_Datei, &Ausgabepfad, &Sicherungspfad})
    edit->OnChange = [this] { ShowFolderHints(); };
  Lockup.OnClick = [this] { LockupClick(); };
  Interface_Auswahl.OnClick = [this] { Interface_AuswahlClick(); };
  ListBox1.OnClick = [this] { ListBox1Click(); };
  Format_aendern.OnClick = [this] { Format_aendernClick(); };
  DateiFormat.OnClick = [this] { DateiFormatClick(); };
  Timer1.OnTimer = [this] { Timer1Timer(); };
  OnCloseQuery = [this](bool& can_close) { FormCloseQuery(can_close); };
  WindowProc = [this](vcl::TMessage& message) { DeviceWindowProc(message); };
}

TDorir::~TDorir() {
  // The window outlives the members a replaced procedure would use.
  WindowProc = [this](vcl::TMessage& message) { DefaultWindowProc(message); };
}

// SettingsKey has to be set before the machine defaults are copied, and the copy has to come
// before LoadSettings, which would otherwise miss those values on a first start.
void TDorir::LoadStoredSettings() {
  Store = TFormPosReg::Instance();
  SettingsKey = std::wstring(kSettingsKey);
  FormPlace place(*this);
  Store->LoadFormPos(std::wstring(kFormsKey), place);
  KeepOnScreen();
  // A user's first start after a per-machine installation takes its settings.
  CopyMachineDefaults(SettingsKey);
  LoadSettings(*Store, SettingsKey, *this);
  // The click handlers are called by hand so that the window's rules are applied to the values
  // just loaded.
  Format_aendernClick();
  LockupClick();
  Timer1.SetInterval(1000);
  Timer1.SetEnabled(true);
  // Taken over before Interface_AuswahlClick runs, so the handler starts with the loaded interface
  // and not the initial 0.
  InterfaceKind = Interface_Auswahl.ItemIndex();
  Interface_AuswahlClick();
  ShowFolderHints();
}

SettingsSnapshot TDorir::Snapshot() {
  SettingsSnapshot snapshot = ReadSnapshot(*this);
  // The radio group may already show another choice: with 2 selected there and InterfaceKind still
  // 0, the snapshot says 0.
  snapshot.Interface_Auswahl = InterfaceKind;
  return snapshot;
}

void TDorir::Einstellungen1Click() {
  // Already on the screen (before the first tick, or as the settings window):
  // showing it modally again is refused, so only bring it forward and leave
  // the timer as it is.
  if (Visible()) {
    BringToFront();
    return;
  }
  Timer1.SetEnabled(false);
  // A folder may have come or gone since the fields were typed.
  ShowFolderHints();
  // Runs when ShowModal returns or throws. The callback comes before the timer restarts, so the
  // next tick finds the new settings in effect.
  const ScopeExit restart([this] {
    // Whichever button closed it, what it holds now is in effect.
    if (OnSettingsClosed) OnSettingsClosed();
    Timer1.SetEnabled(true);
  });
  ShowModal();
}

void TDorir::Protokoll1Click() {
  // An empty name is treated like a missing file, and a directory of that name does not count as a
  // log either.
  const DWORD attributes =
      LogFileName.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(LogFileName.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    Messages().ShowMessage(L"Noch kein Protokoll vorhanden.");
    return;
  }
  if (OpenDocument) OpenDocument(LogFileName);
}

void TDorir::ShowLastTransfer(const std::string& file) {
  const std::size_t slash = file.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  transfer_hint_ = LastTransferHint(LocalClock(), FromAnsi(name));
  ShowHint();
}

void TDorir::ShowAttention(const std::wstring& text) {
  attention_ = text;
  ShowHint();
}

void TDorir::ShowWarning(const std::wstring& newest) {
  warning_ = newest.empty() ? L"Fehler" : newest;
  TrayIcon1.HoldPicture(kTrayWarningPicture);
  ShowHint();
}

void TDorir::VerlaufOpened() {
  if (warning_.empty()) return;
  warning_.clear();
  TrayIcon1.HoldPicture(std::nullopt);
  ShowHint();
}

void TDorir::ShowHint() {
  const std::wstring& state = !attention_.empty() ? attention_ : warning_;
  if (state.empty()) {
    TrayIcon1.SetHint(transfer_hint_);
    return;
  }
  const std::wstring hint = std::wstring(kTrayHint) + L"\n" + state;
  TrayIcon1.SetHint(hint.substr(0, kTrayHintRoom));
}

void TDorir::Beenden1Click() {
  Close();
}

void TDorir::FormCloseQuery(bool& can_close) {
  if (Store) Store->SaveFormPos(std::wstring(kFormsKey), FormPlace(*this));
  can_close = true;
}

// Unlike "Beenden", this writes the settings to the store before closing.
void TDorir::Button3Click() {
  if (Store) SaveSettings(*Store, SettingsKey, *this);
  Close();
}

std::unique_ptr<TWeitereEinstellungen> TDorir::MakeMoreSettings() {
  return std::make_unique<TWeitereEinstellungen>(
      Handle(), Messages(), More, OutputChoice{Format_aendern.Checked(), DateiFormat.ItemIndex() == 1});
}

void TDorir::Button6Click() {
  const auto taken = MakeMoreSettings()->ShowModalOverOwner();
  if (!taken) return;
  CopyMoreSettings(*taken, More);
  if (Store) SaveSettings(*Store, SettingsKey, *this, kMoreSettingFields);
  if (OnMoreSettingsTaken) OnMoreSettingsTaken();
}

const TDorir::SettingControl& TDorir::ControlOf(SettingField field) const {
  // The result is dereferenced without a check for the end, so every SettingField passed in needs
  // its row in controls_.
  return *std::find_if(controls_.begin(), controls_.end(),
                       [field](const SettingControl& control) { return control.field == field; });
}

// A setting without a text field, such as a check box, gives an empty string.
std::wstring TDorir::Text(SettingField field) {
  if (field == SettingField::ComPort) return ComPort;
  if (field == SettingField::Feldlaengen) return FormatLayoutText(ToLayoutRows(Feldlaengen.Strings()));
  vcl::TEdit* edit = ControlOf(field).edit;
  return edit ? edit->Text() : std::wstring();
}

void TDorir::SetText(SettingField field, const std::wstring& text) {
  if (field == SettingField::ComPort) {
    ComPort = text;
  } else if (field == SettingField::Feldlaengen) {
    Feldlaengen.SetStrings(ToGridRows(ParseLayoutText(text)));
  } else if (vcl::TEdit* edit = ControlOf(field).edit) {
    edit->SetText(text);
  }
}

bool TDorir::Checked(SettingField field) {
  if (const auto member = Info(field).yes_no; member && !ControlOf(field).check_box) return More.*member;
  vcl::TCheckBox* box = ControlOf(field).check_box;
  return box && box->Checked();
}

void TDorir::SetChecked(SettingField field, bool checked) {
  if (const auto member = Info(field).yes_no; member && !ControlOf(field).check_box) More.*member = checked;
  if (vcl::TCheckBox* box = ControlOf(field).check_box) box->SetChecked(checked);
}

int TDorir::ItemIndex(SettingField field) {
  if (const auto member = Info(field).number; member && !ControlOf(field).radio_group) return More.*member;
  vcl::TRadioGroup* group = ControlOf(field).radio_group;
  return group ? group->ItemIndex() : -1;
}

void TDorir::SetItemIndex(SettingField field, int index) {
  if (const auto member = Info(field).number; member && !ControlOf(field).radio_group) More.*member = index;
  if (vcl::TRadioGroup* group = ControlOf(field).radio_group) group->SetItemIndex(index);
}

}  // namespace tandor
