#include "controls.h"

#include <algorithm>

#include "application.h"
#include "dpi.h"
#include "form.h"
#include "gdi_guards.h"
#include "move_batch.h"
#include "text_measure.h"

namespace tandor::vcl {
namespace {

// The notification code is in the high word of WParam; LParam holds the window that sent it.
bool IsClick(const TMessage& m) {
  return m.Msg == WM_COMMAND && HIWORD(m.WParam) == BN_CLICKED;
}

// The radio group's margins at 96 dpi, as the classic group lays it out.
constexpr int kColumnsLeft = 8;       // before the first column
constexpr int kColumnsRight = 2;      // after the last column
constexpr int kColumnGap = 4;         // an item clear of the next column's glyphs
constexpr int kCaptionIndent = 8;     // the caption from either side of the frame
constexpr int kCaptionPad = 2;        // blank after the caption where it breaks the frame
constexpr int kRowsBelowCaption = 5;  // the rows' share of the height: all but the caption and this
constexpr int kFirstRowDrop = 1;      // the first row below the caption's line

// Calling an empty std::function throws, so an event without a handler is skipped here.
void Raise(const TNotifyEvent& event) {
  if (event) event();
}

}  // namespace

TLabel::TLabel(TContainer& parent, std::wstring name, TBounds bounds, const std::wstring& caption,
               bool word_wrap)
    : TControl(parent, std::move(name), bounds), word_wrap_(word_wrap) {
  Create(L"STATIC", WS_VISIBLE | SS_NOPREFIX | (word_wrap ? SS_LEFT : SS_LEFTNOWORDWRAP), 0, caption);
}

void TLabel::SetText(const std::wstring& text) {
  TControl::SetText(text);
  parent_.OwnerForm().Realign();
}

// Wrapped text is measured at the design width and so mostly grows in height; a single line grows
// in width. A design of 100 x 13 with a line of 120 x 15 gives 120 x 15.
SIZE TLabel::FitSize(TTextMeasure& measure) const {
  const SIZE design = TControl::FitSize(measure);
  const std::wstring text = Text();
  const SIZE need = word_wrap_ ? measure.Wrapped(Font(), text, design.cx) : measure.Line(Font(), text);
  return {std::max(design.cx, need.cx), std::max(design.cy, need.cy)};
}

// The colour is only applied when the window asks for it while painting, so without the repaint
// the old one would stay on screen.
void TLabel::SetFontColor(COLORREF color) {
  color_ = color;
  InvalidateRect(Handle(), nullptr, TRUE);
}

// Without a colour of its own the label leaves the message unhandled. Otherwise the result must be
// the brush for the background, and the text's background colour is set to match it. The brush
// belongs to the system and must not be deleted.
bool TLabel::Reflected(TMessage& m) {
  if (m.Msg != WM_CTLCOLORSTATIC || color_ == CLR_INVALID) return false;
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  SetTextColor(dc, color_);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  m.Result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  return true;
}

TEdit::TEdit(TContainer& parent, std::wstring name, TBounds bounds, const std::wstring& text)
    : TControl(parent, std::move(name), bounds) {
  Create(L"EDIT", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, text);
}

bool TEdit::Reflected(TMessage& m) {
  if (m.Msg != WM_COMMAND || HIWORD(m.WParam) != EN_CHANGE) return false;
  Raise(OnChange);
  m.Result = 0;
  return true;
}

TButton::TButton(TContainer& parent, std::wstring name, TBounds bounds, const std::wstring& caption)
    : TControl(parent, std::move(name), bounds) {
  Create(L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, caption);
}

// Adds one edge and one average character on either side, and two edges above and below. With
// edges of 2 and an average character of 6, a text of 60 x 13 needs 60 + 2 * 8 = 76 by 13 + 2 * 4
// = 21.
SIZE TButton::FitSize(TTextMeasure& measure) const {
  const int dpi = measure.Dpi();
  const SIZE design = TControl::FitSize(measure);
  const SIZE text = measure.Line(Font(), Text());
  const int margin = SystemMetricForDpi(SM_CXEDGE, dpi) + measure.AverageCharWidth(Font());
  const int frame = 2 * SystemMetricForDpi(SM_CYEDGE, dpi);
  return {std::max(design.cx, text.cx + 2 * margin), std::max(design.cy, text.cy + 2 * frame)};
}

// Runs the handler directly, without a message to the window; Reflected comes through here too, so
// both ways do the same.
void TButton::Click() {
  Raise(OnClick);
}

bool TButton::Reflected(TMessage& m) {
  if (!IsClick(m)) return false;
  Click();
  m.Result = 0;
  return true;
}

TCheckBox::TCheckBox(TContainer& parent, std::wstring name, TBounds bounds, const std::wstring& caption,
                     bool checked, bool word_wrap)
    : TControl(parent, std::move(name), bounds) {
  // An auto check box toggles itself before it sends its click, so a handler already reads the new
  // state from Checked.
  Create(L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | (word_wrap ? BS_MULTILINE : 0), 0, caption);
  if (checked) SendMessageW(Handle(), BM_SETCHECK, BST_CHECKED, 0);
}

bool TCheckBox::Checked() const {
  return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// BM_SETCHECK sends no click notification, so the event is raised by hand. The early return keeps
// a handler that sets the same state again from calling itself without end.
void TCheckBox::SetChecked(bool checked) {
  if (checked == Checked()) return;
  SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  Raise(OnClick);
}

SIZE TCheckBox::FitSize(TTextMeasure& measure) const {
  const int dpi = measure.Dpi();
  const SIZE design = TControl::FitSize(measure);
  const int glyph = CheckGlyphSpace(dpi);
  // Word wrap is not kept in a member; the window's style is the only record of it.
  const bool wraps = (GetWindowLongW(Handle(), GWL_STYLE) & BS_MULTILINE) != 0;
  // The glyph takes its space from the design width before the text wraps: 120 wide with a glyph
  // space of 16 wraps at 104. The lower limit of 1 keeps the width positive in a box narrower than
  // its glyph.
  const SIZE text = wraps ? measure.Wrapped(Font(), Text(), std::max(1, static_cast<int>(design.cx) - glyph))
                          : measure.Line(Font(), Text());
  return {std::max<LONG>(design.cx, glyph + text.cx),
          std::max<LONG>({design.cy, text.cy, CheckGlyphHeight(dpi)})};
}

bool TCheckBox::Reflected(TMessage& m) {
  if (!IsClick(m)) return false;
  Raise(OnClick);
  m.Result = 0;
  return true;
}

TRadioGroup::TRadioGroup(TContainer& parent, std::wstring name, TBounds bounds, const std::wstring& caption,
                         std::vector<std::wstring> items, int columns, int item_index)
    : TControl(parent, std::move(name), bounds), columns_(std::max(1, columns)) {
  Create(L"BUTTON", WS_VISIBLE | BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, caption);
  const HFONT font = parent_.OwnerForm().Font();
  for (size_t i = 0; i < items.size(); ++i) {
    HWND button =
        CreateWindowExW(0, L"BUTTON", items[i].c_str(),
                        WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0), 0, 0,
                        0, 0, Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!button) throw Exception(L"Steuerelement nicht erstellt: " + Name());
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    buttons_.emplace_back(button);
  }
  item_enabled_.assign(buttons_.size(), true);
  TTextMeasure measure(parent_.OwnerForm().Dpi());
  ArrangeInside(measure);
  if (item_index >= 0 && item_index < Count())
    SendMessageW(buttons_[static_cast<size_t>(item_index)].get(), BM_SETCHECK, BST_CHECKED, 0);
}

int TRadioGroup::ItemIndex() const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (SendMessageW(buttons_[i].get(), BM_GETCHECK, 0, 0) == BST_CHECKED) return static_cast<int>(i);
  return -1;
}

// With three items, 5 becomes 2; with no items the range shrinks to -1 alone. Choosing the current
// item again changes nothing and raises nothing.
void TRadioGroup::SetItemIndex(int index) {
  index = std::clamp(index, -1, Count() - 1);
  if (index == ItemIndex()) return;
  // Every button is written, because setting one does not clear the others. The event follows
  // last, so its handler sees the finished state.
  for (size_t i = 0; i < buttons_.size(); ++i)
    SendMessageW(buttons_[i].get(), BM_SETCHECK, static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED,
                 0);
  if (index >= 0) Raise(OnClick);
}

void TRadioGroup::SetEnabled(bool enabled) {
  TControl::SetEnabled(enabled);
  for (size_t i = 0; i < buttons_.size(); ++i)
    EnableWindow(buttons_[i].get(), enabled && item_enabled_[i] ? TRUE : FALSE);
}

void TRadioGroup::SetItemEnabled(int index, bool enabled) {
  const auto i = static_cast<size_t>(index);
  item_enabled_.at(i) = enabled;
  EnableWindow(buttons_[i].get(), enabled && Enabled() ? TRUE : FALSE);
}

bool TRadioGroup::ItemEnabled(int index) const {
  return IsWindowEnabled(buttons_.at(static_cast<size_t>(index)).get()) != FALSE;
}

// The buttons are plain windows, not TControl objects, so the group hands them the form's new font
// itself. Their places are left to ArrangeInside.
void TRadioGroup::ApplyDpi(TTextMeasure& measure) {
  TControl::ApplyDpi(measure);
  for (const auto& button : buttons_)
    SendMessageW(button.get(), WM_SETFONT, reinterpret_cast<WPARAM>(parent_.OwnerForm().Font()), TRUE);
}

// Items run down the columns: five items in two columns make three rows, items 0 to 2 in the first
// column and 3 and 4 in the second. A column without items needs 0. The last column gets no gap,
// as nothing follows it.
std::vector<int> TRadioGroup::ColumnNeeds(TTextMeasure& measure) const {
  const int dpi = measure.Dpi();
  std::vector<int> needs(static_cast<size_t>(columns_), 0);
  const int glyph = CheckGlyphSpace(dpi);
  for (int i = 0; i < Count(); ++i) {
    const UniqueHwnd& button = buttons_[static_cast<size_t>(i)];
    // One character more than the length leaves room for the terminating null; the resize then
    // cuts the text to what was really copied.
    std::wstring text(static_cast<size_t>(std::max(0, GetWindowTextLengthW(button.get()))) + 1, L'\0');
    text.resize(static_cast<size_t>(
        std::max(0, GetWindowTextW(button.get(), text.data(), static_cast<int>(text.size())))));
    const bool last_column = i / RowsPerColumn() >= columns_ - 1;
    const int gap = last_column ? 0 : Scale(kColumnGap, dpi);
    int& need = needs[static_cast<size_t>(std::min(i / RowsPerColumn(), columns_ - 1))];
    need = std::max(need, glyph + static_cast<int>(measure.Line(Font(), text).cx) + gap);
  }
  return needs;
}

// The classic layout: the caption's line on top, the rest shared by the rows.
SIZE TRadioGroup::FitSize(TTextMeasure& measure) const {
  const int dpi = measure.Dpi();
  const SIZE design = TControl::FitSize(measure);
  const std::vector<int> needs = ColumnNeeds(measure);
  const SIZE caption = measure.Line(Font(), Text());
  int width = Scale(kColumnsLeft + kColumnsRight, dpi);
  for (const int need : needs) width += need;
  if (caption.cx > 0) width = std::max(width, static_cast<int>(caption.cx) + 2 * Scale(kCaptionIndent, dpi));
  const int row = std::max(static_cast<int>(caption.cy), CheckGlyphHeight(dpi));
  const int height = caption.cy + Scale(kRowsBelowCaption, dpi) + RowsPerColumn() * row;
  return {std::max(static_cast<int>(design.cx), width), std::max(static_cast<int>(design.cy), height)};
}

void TRadioGroup::ArrangeInside(TTextMeasure& measure) {
  // Without buttons there are no rows, and the divisions by the row count below would fail.
  if (buttons_.empty()) return;
  const int dpi = measure.Dpi();
  RECT client{};
  GetClientRect(Handle(), &client);
  const int text_height = measure.Line(Font(), L"").cy;
  const std::vector<int> needs = ColumnNeeds(measure);
  const int room = client.right - Scale(kColumnsLeft + kColumnsRight, dpi);
  std::vector<int> widths(needs.size(), room / columns_);
  if (std::any_of(needs.begin(), needs.end(), [&](int need) { return need > room / columns_; })) {
    // Each column as wide as its widest item, what is left shared equally.
    int sum = 0;
    for (const int need : needs) sum += need;
    // A room of 200 for needs of 120 and 50 leaves 30, so the columns become 135 and 65. If the
    // needs exceed the room, nothing is added and the last columns run past the edge.
    const int extra = std::max(0, room - sum) / columns_;
    for (size_t c = 0; c < needs.size(); ++c) widths[c] = needs[c] + extra;
  }
  const int per_column = RowsPerColumn();
  const int rest = client.bottom - text_height - Scale(kRowsBelowCaption, dpi);
  const int button_height = std::max(1, rest / per_column);
  // Half of the pixels that do not divide evenly go above the first row. With 42 left for four
  // rows, each is 10 high and the 2 over move the rows down by 1.
  const int top_margin = text_height + Scale(kFirstRowDrop, dpi) + (rest % per_column) / 2;
  TMoveBatch batch;
  int left = Scale(kColumnsLeft, dpi);
  for (int c = 0; c < columns_; ++c) {
    for (int r = 0; r < per_column; ++r) {
      const int i = c * per_column + r;
      // The last column in use may be shorter than the others.
      if (i >= Count()) break;
      const int top = r * button_height + top_margin;
      batch.Move(buttons_[static_cast<size_t>(i)].get(),
                 {left, top, left + widths[static_cast<size_t>(c)], top + button_height});
    }
    left += widths[static_cast<size_t>(c)];
  }
}

// Drawn here rather than by the group box, which cuts its caption to the width
// it measures: under Wine that loses the caption's last letter.
void TRadioGroup::PaintFrame() {
  const PaintGuard paint(Handle());
  const HDC dc = paint.dc();
  RECT client{};
  GetClientRect(Handle(), &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  // The font must be selected before the caption is measured, or the sizes would be those of
  // another font.
  const SelectGuard font(dc, Font());
  const std::wstring caption = Text();
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const SIZE text{TextWidth(dc, caption), metrics.tmHeight};
  RECT frame = client;
  // The frame's top line runs through the middle of the caption, so the order matters: frame
  // first, then a blank patch over the line, then the text.
  frame.top += text.cy / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (caption.empty()) return;
  const int dpi = parent_.OwnerForm().Dpi();
  const int indent = Scale(kCaptionIndent, dpi);
  // A caption 60 wide gets a patch from 8 to 70 at 96 dpi. In a narrow group the patch stops short
  // of the right edge and the text ends in an ellipsis.
  RECT label{indent, 0,
             std::min(indent + text.cx + Scale(kCaptionPad, dpi), client.right - Scale(kCaptionPad, dpi)),
             text.cy};
  FillRect(dc, &label, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(Handle()) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &label,
            DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void TRadioGroup::WndProc(TMessage& m) {
  if (m.Msg == WM_PAINT) {
    PaintFrame();
    m.Result = 0;
    return;
  }
  if (m.Msg == WM_ERASEBKGND) {
    // A group box paints no background, and its clipping parent none under it.
    RECT r{};
    GetClientRect(Handle(), &r);
    FillRect(reinterpret_cast<HDC>(m.WParam), &r, GetSysColorBrush(COLOR_BTNFACE));
    m.Result = 1;
    return;
  }
  if (IsClick(m)) {
    const auto it = std::find_if(buttons_.begin(), buttons_.end(), [&](const UniqueHwnd& b) {
      return b.get() == reinterpret_cast<HWND>(m.LParam);
    });
    if (it != buttons_.end()) {
      // A click can still arrive from an item that is switched off (BM_CLICK).
      if (IsWindowEnabled(it->get())) SetItemIndex(static_cast<int>(it - buttons_.begin()));
      m.Result = 0;
      return;
    }
  }
  TControl::WndProc(m);
}

TListBox::TListBox(TContainer& parent, std::wstring name, TBounds bounds, int item_height)
    : TControl(parent, std::move(name), bounds), item_height_(item_height) {
  // LBS_NOTIFY is what makes the list report selection changes. LBS_NOINTEGRALHEIGHT keeps the
  // height the layout gave it instead of cutting it to whole items.
  Create(L"LISTBOX", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
         WS_EX_CLIENTEDGE, L"");
  SendMessageW(Handle(), LB_SETITEMHEIGHT, 0, Scale(item_height_, parent_.OwnerForm().Dpi()));
}

void TListBox::Clear() {
  SendMessageW(Handle(), LB_RESETCONTENT, 0, 0);
}

// The list has no sort style, so items stay in the order they were added.
void TListBox::Add(const std::wstring& item) {
  SendMessageW(Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

// A failed query returns a negative value, which counts as an empty list.
int TListBox::Count() const {
  const LRESULT count = SendMessageW(Handle(), LB_GETCOUNT, 0, 0);
  return count < 0 ? 0 : static_cast<int>(count);
}

// A bad index and an empty item both give an empty string.
std::wstring TListBox::Item(int index) const {
  const LRESULT length = SendMessageW(Handle(), LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got =
      SendMessageW(Handle(), LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, length)));
  return text;
}

// LB_ERR is -1, so no selection needs no special case.
int TListBox::ItemIndex() const {
  return static_cast<int>(SendMessageW(Handle(), LB_GETCURSEL, 0, 0));
}

// LB_SETCURSEL sends no selection notification, so unlike the radio group's setter this raises no
// OnClick.
void TListBox::SetItemIndex(int index) {
  SendMessageW(Handle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Scaling starts from the design height each time, so rounding does not add up over several
// changes of dpi.
void TListBox::ApplyDpi(TTextMeasure& measure) {
  TControl::ApplyDpi(measure);
  SendMessageW(Handle(), LB_SETITEMHEIGHT, 0, Scale(item_height_, measure.Dpi()));
}

bool TListBox::Reflected(TMessage& m) {
  if (m.Msg != WM_COMMAND || HIWORD(m.WParam) != LBN_SELCHANGE) return false;
  if (ItemIndex() >= 0) Raise(OnClick);
  m.Result = 0;
  return true;
}

TPanel::TPanel(TContainer& parent, std::wstring name, TBounds bounds)
    : TControl(parent, std::move(name), bounds) {
  CreateOwnControl(kPanelClass, WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
}

// Controls in the panel send their notifications to its window, so they are offered to the child
// first and reach the base class only if it does not take them.
void TPanel::WndProc(TMessage& m) {
  if (m.Msg == WM_PAINT) {
    const PaintGuard paint(Handle());
    RECT r{};
    GetClientRect(Handle(), &r);
    DrawEdge(paint.dc(), &r, BDR_SUNKENOUTER, BF_RECT);
    m.Result = 0;
    return;
  }
  if (ReflectToChild(m)) return;
  TControl::WndProc(m);
}

}  // namespace tandor::vcl
