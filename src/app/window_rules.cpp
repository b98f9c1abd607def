/*
 * Keeps the controls of the settings window in step with one another: which are enabled or shown,
 * which ports are listed and what the folder hints say. Click handlers read the control that was
 * changed and set those depending on it. The interface choice and the port list also write
 * InterfaceKind and ComPort, and ComPort in turn decides which row is selected when the list is
 * filled again.
 */
#include "Unit1.h"
#include "ansi.h"
#include "naming.h"

namespace tandor {
namespace {

void SetEnabled(std::initializer_list<vcl::TControl*> controls, bool enabled) {
  for (vcl::TControl* control : controls) control->SetEnabled(enabled);
}

void SetVisible(std::initializer_list<vcl::TControl*> controls, bool visible) {
  for (vcl::TControl* control : controls) control->SetVisible(visible);
}

// What a folder field's text makes of the files' names, where it names an
// existing folder but lacks the separator that would put them inside it.
std::wstring FolderHint(const std::wstring& folder, const std::wstring& example_name) {
  // The file name is simply appended to the folder text: "C:\Out" and "a.txt" would give
  // "C:\Outa.txt". A text that is empty or already ends in a separator needs no hint.
  if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/') return {};
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  return L"Ohne \\ am Ende heißen die Dateien " + folder + example_name + L"; mit \\ liegen sie im Ordner.";
}

void SetTextIfChanged(vcl::TLabel& label, const std::wstring& text) {
  // A label's new text lays the window out again: only when it changes.
  if (label.Text() != text) label.SetText(text);
}

}  // namespace

void TDorir::ShowFolderHints() {
  const std::wstring copied = FromAnsi(RemoteDataFileName(Source_Datei.Text()));
  SetTextIfChanged(Label16, FolderHint(Ausgabepfad.Text(), copied.empty() ? L"<Dateiname>" : copied));
  SetTextIfChanged(Label17, FolderHint(Sicherungspfad.Text(), L"2026….txt"));
}

void TDorir::Format_aendernClick() {
  if (!Format_aendern.Checked()) {
    SetEnabled({&Anfuehrzeichen, &Trennzeichen, &Label6, &Label11, &Feldlaengen, &Felderbezeichner,
                &DateiFormat, &Label12, &Suffix, &Label14, &Dateiendung, &Label15, &Dateiname, &Button5},
               false);
    return;
  }
  SetEnabled({&Anfuehrzeichen, &Trennzeichen, &Label6, &Label11, &Feldlaengen, &Felderbezeichner,
              &DateiFormat, &Label12, &Button5},
             true);
  // Suffix, extension and fixed name were left out above because they depend on the chosen format;
  // this call settles them.
  DateiFormatClick();
}

void TDorir::DateiFormatClick() {
  // Every index other than 1, including -1 for no choice, enables the extension and suffix instead
  // of the fixed name.
  const bool fixed_name = DateiFormat.ItemIndex() == 1;
  SetEnabled({&Dateiendung, &Suffix, &Label12, &Label14}, !fixed_name);
  SetEnabled({&Dateiname, &Label15}, fixed_name);
}

void TDorir::LockupClick() {
  SetEnabled({&Lockup_Datei, &Lockup_Geraet, &Label8, &Label7, &Export_Datei, &CSV_Datei, &Label4, &Label5},
             Lockup.Checked());
}

void TDorir::Interface_AuswahlClick() {
  InterfaceKind = Interface_Auswahl.ItemIndex();
  switch (InterfaceKind) {
    case 0:
    case 2:
      SetVisible({&Label13, &Wlan_port}, InterfaceKind == 2);
      ListBox1.SetVisible(false);
      // Only the selection is cleared. ComPort keeps its value, so switching back to case 1 can
      // select it again.
      ListBox1.SetItemIndex(-1);
      SetEnabled({&Label9, &Label10}, false);
      break;
    case 1: {
      SetVisible({&Label13, &Wlan_port}, false);
      ListBox1.SetVisible(true);
      // Filling clears the list, so the row for ComPort can only be searched for afterwards.
      FillComPortList();
      SetEnabled({&Label9, &Label10}, true);
      int selected = -1;
      for (int i = 0; i < ListBox1.Count() && selected < 0; ++i)
        if (ListBox1.Item(i) == ComPort) selected = i;
      // When ComPort is not among the rows, nothing is selected, yet the label still shows the
      // stored name.
      ListBox1.SetItemIndex(selected);
      Label10.SetText(ComPort);
      break;
    }
    default:
      break;
  }
}

void TDorir::ListBox1Click() {
  const int index = ListBox1.ItemIndex();
  if (index < 0) return;
  ComPort = ListBox1.Item(index);
  Label10.SetText(ComPort);
}

void TDorir::FillComPortList() {
  ListBox1.Clear();
  for (int n = 1; n <= 254; ++n) {
    const std::string name = "COM" + std::to_string(n);
    if (DosDeviceExists && DosDeviceExists(name)) ListBox1.Add(FromAnsi(name));
  }
  // A fill that finds ports makes the list usable again after one that found none.
  const bool found = ListBox1.Count() > 0;
  // The count was taken before this placeholder went in; the disabled list keeps a click from
  // choosing it as a port.
  if (!found) ListBox1.Add(L"----");
  ListBox1.SetEnabled(found);
}

}  // namespace tandor
