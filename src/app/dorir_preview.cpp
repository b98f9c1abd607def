#include "Unit1.h"
#include "ansi.h"
#include "conversion_options.h"

namespace tandor {

std::unique_ptr<TPreviewWindow> TDorir::MakePreview() {
  // A cell still being typed in counts as the grid stands.
  if (Feldlaengen.Editing()) Feldlaengen.EndEdit(true);
  // The conversion's own reading of the settings: the preview cuts as it will.
  const CsvOptions options = ConversionOf(Snapshot());
  auto preview = std::make_unique<TPreviewWindow>(
      Handle(), PreviewSettings{ToAnsi(Text(SettingField::Sicherungspfad)), options.layout, options.format,
                                options.output});
  preview->ShowNewestBackup();
  return preview;
}

void TDorir::Button5Click() {
  // The settings window is modal already: its loop has stopped the timer.
  MakePreview()->ShowModalOverOwner();
}

}  // namespace tandor
