#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "control.h"

namespace tandor::vcl {

using TNotifyEvent = std::function<void()>;

// A label grows to its text as the classic one does (AutoSize), so a wider
// font does not cut it; it never shrinks below its design size. A new text
// asks the form for a new layout pass.
class TLabel : public TControl {
 public:
  TLabel(TContainer& parent, std::wstring name, TBounds bounds, const std::wstring& caption,
         bool word_wrap = false);
  void SetText(const std::wstring& text) override;
  SIZE FitSize(TTextMeasure& measure) const override;
  // CLR_INVALID: the system's text colour.
  void SetFontColor(COLORREF color);
  COLORREF FontColor() const { return color_; }

 protected:
  bool Reflected(TMessage& message) override;

 private:
  COLORREF color_ = CLR_INVALID;
  bool word_wrap_;
};

class TEdit : public TControl {
 public:
  TEdit(TContainer& parent, std::wstring name, TBounds bounds, const std::wstring& text = L"");
  // The text changed, by the user or by SetText.
  TNotifyEvent OnChange;

 protected:
  bool Reflected(TMessage& message) override;
};

class TButton : public TControl {
 public:
  TButton(TContainer& parent, std::wstring name, TBounds bounds, const std::wstring& caption);
  SIZE FitSize(TTextMeasure& measure) const override;
  // What a user's click does.
  void Click();
  TNotifyEvent OnClick;

 protected:
  bool Reflected(TMessage& message) override;
};

// Checked is read from and written to the window. OnClick comes for a user's
// click and, as in the classic toolkit, for SetChecked when it changes the state.
class TCheckBox : public TControl {
 public:
  TCheckBox(TContainer& parent, std::wstring name, TBounds bounds, const std::wstring& caption,
            bool checked = false, bool word_wrap = false);
  bool Checked() const;
  void SetChecked(bool checked);
  // Glyph, gap and text; a word-wrapped caption fits as wrapped lines.
  SIZE FitSize(TTextMeasure& measure) const override;
  TNotifyEvent OnClick;

 protected:
  bool Reflected(TMessage& message) override;
};

// A group box with radio buttons in columns. ItemIndex -1 means none chosen.
// OnClick comes when the chosen item changes to an item, by the user or by
// SetItemIndex. Columns share the width equally, as in the classic toolkit,
// until an item needs more: then each column is as wide as its widest item.
// An item can be switched off on its own; it stays off while the group is
// enabled and disabled again.
class TRadioGroup : public TControl {
 public:
  TRadioGroup(TContainer& parent, std::wstring name, TBounds bounds, const std::wstring& caption,
              std::vector<std::wstring> items, int columns = 1, int item_index = 0);
  int ItemIndex() const;
  // Below -1 gives -1, past the last item the last item.
  void SetItemIndex(int index);
  int Count() const { return static_cast<int>(buttons_.size()); }
  int Columns() const { return columns_; }
  HWND ButtonHandle(int index) const { return buttons_.at(static_cast<size_t>(index)).get(); }
  void SetEnabled(bool enabled) override;
  // Whether an item can be chosen: its own switch and the group's.
  void SetItemEnabled(int index, bool enabled);
  bool ItemEnabled(int index) const;
  void ApplyDpi(TTextMeasure& measure) override;
  SIZE FitSize(TTextMeasure& measure) const override;
  // The buttons in their columns within the group's client area.
  void ArrangeInside(TTextMeasure& measure) override;
  TNotifyEvent OnClick;

 protected:
  void WndProc(TMessage& message) override;

 private:
  // What each column's widest item needs.
  std::vector<int> ColumnNeeds(TTextMeasure& measure) const;
  int RowsPerColumn() const { return (Count() + columns_ - 1) / columns_; }
  void PaintFrame();

  std::vector<UniqueHwnd> buttons_;
  std::vector<bool> item_enabled_;
  int columns_;
};

// OnClick comes when the user selects an item; never for a cleared selection.
class TListBox : public TControl {
 public:
  TListBox(TContainer& parent, std::wstring name, TBounds bounds, int item_height);
  void Clear();
  void Add(const std::wstring& item);
  int Count() const;
  std::wstring Item(int index) const;
  int ItemIndex() const;
  // -1 clears the selection.
  void SetItemIndex(int index);
  void ApplyDpi(TTextMeasure& measure) override;
  TNotifyEvent OnClick;

 protected:
  bool Reflected(TMessage& message) override;

 private:
  int item_height_;
};

// A lowered bevel holding controls in its own coordinates.
class TPanel : public TControl, public TContainer {
 public:
  TPanel(TContainer& parent, std::wstring name, TBounds bounds);
  HWND ContainerHandle() const override { return Handle(); }
  TForm& OwnerForm() override { return parent_.OwnerForm(); }

 protected:
  void WndProc(TMessage& message) override;
};

}  // namespace tandor::vcl
