#pragma once
#include <windows.h>

#include <string>

#include "control.h"
#include "handles.h"

namespace tandor::vcl {

struct TTextViewOptions {
  bool multi_line = true;
  // Long lines of a multi-line view break at the view's edge instead of scrolling.
  bool wrap = false;
  // A fixed-pitch font, so that columns of characters line up.
  bool fixed_pitch = false;
};

// A read-only edit for showing text the user may select and copy but not
// change; multi-line ones scroll both ways and hold any length of text.
class TTextView : public TControl {
 public:
  TTextView(TContainer& parent, std::wstring name, TBounds bounds, TTextViewOptions options = {});
  ~TTextView() override;
  void ApplyDpi(TTextMeasure& measure) override;

 private:
  void ApplyFont(int dpi);

  TTextViewOptions options_;
  UniqueFont fixed_font_;
};

}  // namespace tandor::vcl
