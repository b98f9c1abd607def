#include "controls.h"

#include <algorithm>

#include "application.h"
#include "form.h"

namespace tandor::vcl {
namespace {

bool IsClick(UINT msg, WPARAM wparam) {
  return msg == WM_COMMAND && HIWORD(wparam) == BN_CLICKED;
}

void Raise(const TNotifyEvent& event) {
  if (event) event();
}

}  // namespace

TLabel::TLabel(TContainer& parent, std::wstring name, TBounds bounds, const std::wstring& caption,
               bool word_wrap)
    : TControl(parent, std::move(name), bounds), word_wrap_(word_wrap) {
  Create(L"STATIC", WS_VISIBLE | SS_NOPREFIX | (word_wrap ? SS_LEFT : SS_LEFTNOWORDWRAP), 0, caption);
  FitText();
}

void TLabel::SetText(const std::wstring& text) {
  TControl::SetText(text);
  FitText();
}

void TLabel::ApplyDpi(int dpi) {
  TControl::ApplyDpi(dpi);
  FitText();
}

void TLabel::FitText() {
  if (word_wrap_) return;
  const std::wstring text = Text();
  HDC dc = GetDC(Handle());
  HGDIOBJ old = SelectObject(dc, parent_.OwnerForm().Font());
  RECT needed{};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(Handle(), dc);
  const int dpi = parent_.OwnerForm().Dpi();
  const int width = std::max(Scale(DesignBounds().Width, dpi), static_cast<int>(needed.right - needed.left));
  SetWindowPos(Handle(), nullptr, 0, 0, width, Scale(DesignBounds().Height, dpi),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLabel::SetFontColor(COLORREF color) {
  color_ = color;
  InvalidateRect(Handle(), nullptr, TRUE);
}

bool TLabel::Reflected(UINT msg, WPARAM wparam, LPARAM, LRESULT& result) {
  if (msg != WM_CTLCOLORSTATIC || color_ == CLR_INVALID) return false;
  HDC dc = reinterpret_cast<HDC>(wparam);
  SetTextColor(dc, color_);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  return true;
}

TEdit::TEdit(TContainer& parent, std::wstring name, TBounds bounds, const std::wstring& text)
    : TControl(parent, std::move(name), bounds) {
  Create(L"EDIT", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, text);
}

TButton::TButton(TContainer& parent, std::wstring name, TBounds bounds, const std::wstring& caption)
    : TControl(parent, std::move(name), bounds) {
  Create(L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, caption);
}

void TButton::Click() {
  Raise(OnClick);
}

bool TButton::Reflected(UINT msg, WPARAM wparam, LPARAM, LRESULT& result) {
  if (!IsClick(msg, wparam)) return false;
  Click();
  result = 0;
  return true;
}

TCheckBox::TCheckBox(TContainer& parent, std::wstring name, TBounds bounds, const std::wstring& caption,
                     bool checked, bool word_wrap)
    : TControl(parent, std::move(name), bounds) {
  Create(L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | (word_wrap ? BS_MULTILINE : 0), 0, caption);
  if (checked) SendMessageW(Handle(), BM_SETCHECK, BST_CHECKED, 0);
}

bool TCheckBox::Checked() const {
  return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TCheckBox::SetChecked(bool checked) {
  if (checked == Checked()) return;
  SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  Raise(OnClick);
}

bool TCheckBox::Reflected(UINT msg, WPARAM wparam, LPARAM, LRESULT& result) {
  if (!IsClick(msg, wparam)) return false;
  Raise(OnClick);
  result = 0;
  return true;
}

TRadioGroup::TRadioGroup(TContainer& parent, std::wstring name, TBounds bounds, const std::wstring& caption,
                         std::vector<std::wstring> items, int columns, int item_index)
    : TControl(parent, std::move(name), bounds), columns_(std::max(1, columns)) {
  Create(L"BUTTON", WS_VISIBLE | BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, caption);
  Subclass();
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
  Arrange(parent_.OwnerForm().Dpi());
  if (item_index >= 0 && item_index < Count())
    SendMessageW(buttons_[static_cast<size_t>(item_index)].get(), BM_SETCHECK, BST_CHECKED, 0);
}

int TRadioGroup::ItemIndex() const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (SendMessageW(buttons_[i].get(), BM_GETCHECK, 0, 0) == BST_CHECKED) return static_cast<int>(i);
  return -1;
}

void TRadioGroup::SetItemIndex(int index) {
  index = std::clamp(index, -1, Count() - 1);
  if (index == ItemIndex()) return;
  for (size_t i = 0; i < buttons_.size(); ++i)
    SendMessageW(buttons_[i].get(), BM_SETCHECK, static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED,
                 0);
  if (index >= 0) Raise(OnClick);
}

void TRadioGroup::SetEnabled(bool enabled) {
  TControl::SetEnabled(enabled);
  for (const auto& button : buttons_) EnableWindow(button.get(), enabled ? TRUE : FALSE);
}

void TRadioGroup::ApplyDpi(int dpi) {
  TControl::ApplyDpi(dpi);
  for (const auto& button : buttons_)
    SendMessageW(button.get(), WM_SETFONT, reinterpret_cast<WPARAM>(parent_.OwnerForm().Font()), TRUE);
  Arrange(dpi);
}

// The classic layout: the caption's line on top, the rest shared by the rows.
void TRadioGroup::Arrange(int dpi) {
  if (buttons_.empty()) return;
  TEXTMETRICW metrics{};
  HDC dc = GetDC(Handle());
  HGDIOBJ old = SelectObject(dc, parent_.OwnerForm().Font());
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(Handle(), dc);
  const int width = Scale(DesignBounds().Width, dpi);
  const int height = Scale(DesignBounds().Height, dpi);
  const int per_column = (Count() + columns_ - 1) / columns_;
  const int button_width = (width - 10) / columns_;
  const int rest = height - metrics.tmHeight - 5;
  const int button_height = std::max(1, rest / per_column);
  const int top_margin = metrics.tmHeight + 1 + (rest % per_column) / 2;
  for (int i = 0; i < Count(); ++i) {
    SetWindowPos(buttons_[static_cast<size_t>(i)].get(), nullptr, (i / per_column) * button_width + 8,
                 (i % per_column) * button_height + top_margin, button_width, button_height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

bool TRadioGroup::Message(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (msg == WM_ERASEBKGND) {
    // A group box paints no background, and its clipping parent none under it.
    RECT r{};
    GetClientRect(Handle(), &r);
    FillRect(reinterpret_cast<HDC>(wparam), &r, GetSysColorBrush(COLOR_BTNFACE));
    result = 1;
    return true;
  }
  if (IsClick(msg, wparam)) {
    const auto it = std::find_if(buttons_.begin(), buttons_.end(), [&](const UniqueHwnd& b) {
      return b.get() == reinterpret_cast<HWND>(lparam);
    });
    if (it == buttons_.end()) return false;
    SetItemIndex(static_cast<int>(it - buttons_.begin()));
    result = 0;
    return true;
  }
  return false;
}

TListBox::TListBox(TContainer& parent, std::wstring name, TBounds bounds, int item_height)
    : TControl(parent, std::move(name), bounds), item_height_(item_height) {
  Create(L"LISTBOX", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
         WS_EX_CLIENTEDGE, L"");
  SendMessageW(Handle(), LB_SETITEMHEIGHT, 0, Scale(item_height_, parent_.OwnerForm().Dpi()));
}

void TListBox::Clear() {
  SendMessageW(Handle(), LB_RESETCONTENT, 0, 0);
}

void TListBox::Add(const std::wstring& item) {
  SendMessageW(Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

int TListBox::Count() const {
  const LRESULT count = SendMessageW(Handle(), LB_GETCOUNT, 0, 0);
  return count < 0 ? 0 : static_cast<int>(count);
}

std::wstring TListBox::Item(int index) const {
  const LRESULT length = SendMessageW(Handle(), LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got =
      SendMessageW(Handle(), LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, length)));
  return text;
}

int TListBox::ItemIndex() const {
  return static_cast<int>(SendMessageW(Handle(), LB_GETCURSEL, 0, 0));
}

void TListBox::SetItemIndex(int index) {
  SendMessageW(Handle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void TListBox::ApplyDpi(int dpi) {
  TControl::ApplyDpi(dpi);
  SendMessageW(Handle(), LB_SETITEMHEIGHT, 0, Scale(item_height_, dpi));
}

bool TListBox::Reflected(UINT msg, WPARAM wparam, LPARAM, LRESULT& result) {
  if (msg != WM_COMMAND || HIWORD(wparam) != LBN_SELCHANGE) return false;
  if (ItemIndex() >= 0) Raise(OnClick);
  result = 0;
  return true;
}

TPanel::TPanel(TContainer& parent, std::wstring name, TBounds bounds)
    : TControl(parent, std::move(name), bounds) {
  EnsureToolkitClass(kPanelClass, &TPanel::PanelProc);
  Create(kPanelClass, WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, L"");
}

LRESULT CALLBACK TPanel::PanelProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  bool handled = false;
  Guarded([&] {
    if (msg == WM_PAINT) {
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(window, &paint);
      RECT r{};
      GetClientRect(window, &r);
      DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
      EndPaint(window, &paint);
      handled = true;
      return;
    }
    handled = TControl::ReflectToChild(msg, wparam, lparam, result);
  });
  return handled ? result : DefWindowProcW(window, msg, wparam, lparam);
}

}  // namespace tandor::vcl
