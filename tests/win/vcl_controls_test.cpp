/*
 * Drives forms, controls, timers and the tray icon with window messages and checks the state read
 * back from the real windows. A fixture gives each test a hidden form and collects the texts of
 * exceptions that escape event handlers; it also resets the application object, whose state is
 * shared between tests. Messages are sent where the effect is needed at once, and posted and
 * pumped where the message loop is part of what is tested. Tray tests that examine shell calls put
 * a function of their own in the shell's place.
 */
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "application.h"
#include "controls.h"
#include "dpi.h"
#include "form.h"
#include "timer.h"
#include "tray_icon.h"
#include "ui_pump.h"
#include "value_list_editor.h"

namespace tandor::vcl {
namespace {

using test::PumpUntil;

// The application object outlives each test, so both its termination flag and its exception
// handler are reset here. The handler captures this fixture and has to be cleared in TearDown,
// before the members it writes to are destroyed.
class VclTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A test that closes its form outside a modal display leaves the application terminated; the
    // next test must not start in that state.
    Application().CancelTermination();
    Application().OnException = [this](const std::wstring& text) { shown.push_back(text); };
  }
  void TearDown() override {
    Application().OnException = nullptr;
    Application().CancelTermination();
  }
  std::vector<std::wstring> shown;
  // Stays hidden until a test shows it. ShowModal depends on that, as it refuses a visible form;
  // tests that move the focus call Show first.
  TForm form{L"TestForm", L"Test", {0, 0, 400, 300}, WS_OVERLAPPED | WS_CAPTION};
};

// BM_CLICK makes the button act as if pressed and released, so its parent receives the usual
// notification. As the message is sent, the handler has run when this returns.
void UserClick(HWND button) {
  SendMessageW(button, BM_CLICK, 0, 0);
}

TEST_F(VclTest, RadioGroupClampsTheItemIndexAndRaisesOnClickOnAChange) {
  TRadioGroup group(form, L"G", {10, 10, 100, 90}, L"", {L"A", L"B", L"C"});
  int clicks = 0;
  group.OnClick = [&] { ++clicks; };
  struct Case {
    int set;
    int expected;
    int clicks;
  };
  // The cases run in sequence on one group, and clicks is the running total. 3 and 99 are clamped
  // to the last index, 2, which is already chosen, so no click is added. -1 clears the choice
  // without a click, and the following 1 raises the third.
  const Case cases[] = {{-5, -1, 0}, {0, 0, 1},  {0, 0, 1},   {2, 2, 2},
                        {3, 2, 2},   {99, 2, 2}, {-1, -1, 2}, {1, 1, 3}};
  for (const auto& c : cases) {
    group.SetItemIndex(c.set);
    EXPECT_EQ(group.ItemIndex(), c.expected) << "set " << c.set;
    EXPECT_EQ(clicks, c.clicks) << "set " << c.set;
  }
}

// An item switched off stays off when the whole group is switched off and on
// again, keeps its check if it had it, and a click on it chooses nothing.
TEST_F(VclTest, RadioGroupItemSwitchedOffStaysOffThroughTheGroupsSwitch) {
  // The last two arguments are the number of columns and the item chosen at the start.
  TRadioGroup group(form, L"G", {10, 10, 100, 90}, L"", {L"A", L"B", L"C"}, 1, 2);
  int clicks = 0;
  group.OnClick = [&] { ++clicks; };
  // An item is enabled while both its own switch and the group's are on. The two are kept apart,
  // so switching the group off and on cannot bring this item back.
  group.SetItemEnabled(2, false);
  EXPECT_FALSE(group.ItemEnabled(2));
  EXPECT_TRUE(group.ItemEnabled(0));
  EXPECT_EQ(group.ItemIndex(), 2) << "the choice stays as it was";
  group.SetEnabled(false);
  EXPECT_FALSE(group.ItemEnabled(0));
  group.SetEnabled(true);
  EXPECT_TRUE(group.ItemEnabled(0));
  EXPECT_FALSE(group.ItemEnabled(2));
  UserClick(group.ButtonHandle(0));
  // The button is disabled and ignores the click; the one counted click comes from item 0.
  UserClick(group.ButtonHandle(2));
  EXPECT_EQ(group.ItemIndex(), 0);
  EXPECT_EQ(clicks, 1);
  group.SetEnabled(false);
  // Set while the group is off, the item's switch is remembered and takes effect once the group is
  // on again.
  group.SetItemEnabled(2, true);
  EXPECT_FALSE(group.ItemEnabled(2)) << "the group's switch still holds it";
  group.SetEnabled(true);
  EXPECT_TRUE(group.ItemEnabled(2));
}

TEST_F(VclTest, RadioGroupReadsTheChoiceFromItsButtonsAndHearsTheUser) {
  TPanel panel(form, L"P", {0, 0, 300, 200});
  // The group sits on a panel and not on the form, so the notifications are also tested one level
  // further down.
  TRadioGroup group(panel, L"G", {10, 10, 188, 53}, L"    Datei-Format:", {L"Datum-Uhrzeit", L"Dateiname"},
                    2);
  int clicks = 0;
  group.OnClick = [&] { ++clicks; };
  EXPECT_EQ(group.ItemIndex(), 0);
  EXPECT_EQ(group.Text(), L"    Datei-Format:");

  UserClick(group.ButtonHandle(1));
  EXPECT_EQ(group.ItemIndex(), 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(SendMessageW(group.ButtonHandle(0), BM_GETCHECK, 0, 0), BST_UNCHECKED);

  // BM_SETCHECK changes the button without notifying anyone. ItemIndex can give -1 afterwards only
  // if it asks the buttons instead of keeping a copy.
  SendMessageW(group.ButtonHandle(1), BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(group.ItemIndex(), -1);

  // Two columns: the second item stands to the right of the first.
  RECT first{}, second{};
  GetWindowRect(group.ButtonHandle(0), &first);
  GetWindowRect(group.ButtonHandle(1), &second);
  EXPECT_EQ(first.top, second.top);
  EXPECT_GT(second.left, first.left);

  group.SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(group.ButtonHandle(0)));
}

TEST_F(VclTest, CheckBoxStateLivesInTheWindow) {
  TPanel panel(form, L"P", {0, 0, 300, 200});
  TCheckBox box(panel, L"C", {8, 0, 73, 41}, L"Text Meldungen", true, true);
  int clicks = 0;
  box.OnClick = [&] { ++clicks; };
  EXPECT_TRUE(box.Checked());
  EXPECT_TRUE(GetWindowLongW(box.Handle(), GWL_STYLE) & BS_MULTILINE);

  // Unchecks the box behind the object's back. SetChecked(false) below must then find nothing to
  // change; compared with a remembered true it would wrongly raise a click.
  SendMessageW(box.Handle(), BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_FALSE(box.Checked());

  box.SetChecked(false);  // no change, no click
  EXPECT_EQ(clicks, 0);
  box.SetChecked(true);
  EXPECT_EQ(SendMessageW(box.Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(clicks, 1);

  UserClick(box.Handle());  // through the panel's hand-back
  EXPECT_FALSE(box.Checked());
  EXPECT_EQ(clicks, 2);
}

TEST_F(VclTest, ListBoxClicksOnlyForASelectedItem) {
  TListBox list(form, L"L", {10, 10, 83, 89}, 13);
  int clicks = 0;
  list.OnClick = [&] { ++clicks; };
  list.Add(L"COM1");
  list.Add(L"COM7");
  // A list box does not announce a selection made by the program, so the test sends the user's
  // notification itself. The id in it is 0: the control is found by the handle in LPARAM.
  auto notify_change = [&] {
    SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(0, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list.Handle()));
  };
  // Nothing is selected yet, so the notification arrives but raises no click.
  notify_change();
  EXPECT_EQ(clicks, 0);
  list.SetItemIndex(1);
  EXPECT_EQ(clicks, 0);  // set by the program: no click
  notify_change();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(list.Item(list.ItemIndex()), L"COM7");
  list.SetItemIndex(-1);
  EXPECT_EQ(list.ItemIndex(), -1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(VclTest, LabelAndPanelKeepTheirPlacesInTheirParent) {
  TPanel panel(form, L"P", {8, 160, 362, 192});
  TLabel label(panel, L"L", {9, 27, 116, 13}, L"Dateipfad Lockup-Datei:");
  label.SetFontColor(RGB(255, 0, 0));
  // Relative to the panel: the label keeps 9 and 27 although the panel itself lies at 8 and 160 in
  // the form. The width is checked as a minimum because a label may grow to fit its text.
  const RECT r = label.BoundsInParent();
  EXPECT_EQ(GetParent(label.Handle()), panel.Handle());
  EXPECT_EQ(r.left, 9);
  EXPECT_EQ(r.top, 27);
  EXPECT_GE(r.right - r.left, 116);
  const RECT p = panel.BoundsInParent();
  EXPECT_EQ(p.left, 8);
  EXPECT_EQ(p.top, 160);
  // The red colour reaches the painting through the parent's hand-back.
  HDC dc = GetDC(label.Handle());
  // A static control asks its parent for its colours while painting. The test asks in the label's
  // place: the panel has to pass the question back to the label, which sets the text colour in the
  // device context and answers with a brush.
  const LRESULT brush = SendMessageW(panel.Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                     reinterpret_cast<LPARAM>(label.Handle()));
  EXPECT_NE(brush, 0);
  EXPECT_EQ(GetTextColor(dc), RGB(255, 0, 0));
  ReleaseDC(label.Handle(), dc);

  // A longer text widens the label instead of being cut.
  TLabel port(form, L"Label10", {433, 304, 25, 13}, L"- - - -");
  const LONG narrow = port.BoundsInParent().right;
  port.SetText(L"COM254 und mehr");
  EXPECT_GT(port.BoundsInParent().right, narrow);
}

// An edit that counts how often it is moved or resized, through the message
// handler a derived window overrides.
class CountingEdit : public TEdit {
 public:
  using TEdit::TEdit;
  int moves = 0;

 protected:
  void WndProc(TMessage& m) override {
    // This message also reports mere changes of visibility or stacking order, which carry both
    // flags. With just one of them set, the window was either moved or resized, and that counts.
    if (m.Msg == WM_WINDOWPOSCHANGED && (reinterpret_cast<const WINDOWPOS*>(m.LParam)->flags &
                                         (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE))
      ++moves;
    // Passed on in every case, so that counting leaves the edit's behaviour as it is.
    TEdit::WndProc(m);
  }
};

TEST_F(VclTest, ALabelsNewTextIsLaidOutByTheFormAndPushesItsNeighbour) {
  TLabel label(form, L"L", {10, 10, 40, 13}, L"kurz");
  CountingEdit right(form, L"E", {60, 8, 50, 21});
  // Settles the layout first, so the gap measured is the final one. Creating and placing the edit
  // have moved it already, which is why the counter is cleared afterwards.
  form.Realign();
  const LONG gap = right.BoundsInParent().left - label.BoundsInParent().right;
  right.moves = 0;

  label.SetText(L"ein viel längerer Text als vorgesehen");
  const RECT grown = label.BoundsInParent();
  EXPECT_GT(grown.right - grown.left, 40);
  EXPECT_EQ(right.BoundsInParent().left - grown.right, gap) << "the neighbour keeps its designed gap";
  // Exactly one move: the neighbour goes straight to its new place, without stops in between.
  EXPECT_EQ(right.moves, 1);

  // Neither the same text again nor another Realign may touch a window that is already in place.
  label.SetText(label.Text());  // nothing changes: nothing moves
  EXPECT_EQ(right.moves, 1);
  form.Realign();
  EXPECT_EQ(right.moves, 1);
}

TEST_F(VclTest, AChangeOfScaleMovesEachControlOnce) {
  CountingEdit edit(form, L"E", {20, 30, 100, 21});
  TRadioGroup group(form, L"G", {20, 60, 150, 60}, L"Art", {L"Eins", L"Zwei"}, 2);
  form.Realign();
  edit.moves = 0;
  // The test plays the system's part: the message carries the new DPI in both words of WPARAM and
  // a suggested window rectangle. 144 is one and a half times 96, so 400 by 300 becomes 600 by
  // 450, which is 200 and 150 more.
  RECT suggested{};
  GetWindowRect(form.Handle(), &suggested);
  suggested.right += 200;
  suggested.bottom += 150;
  SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(form.Dpi(), 144);
  // Both the new scale and the new form size call for a layout, yet the edit may move just once.
  EXPECT_EQ(edit.moves, 1);
  const RECT r = edit.BoundsInParent();
  EXPECT_EQ(r.left, Scale(20, 144));
  EXPECT_EQ(r.top, Scale(30, 144));
  // The group's buttons follow its new size: side by side within it.
  RECT first{}, second{}, box{};
  GetWindowRect(group.ButtonHandle(0), &first);
  GetWindowRect(group.ButtonHandle(1), &second);
  GetWindowRect(group.Handle(), &box);
  EXPECT_EQ(first.top, second.top);
  EXPECT_GE(second.left, first.right);
  EXPECT_LE(second.right, box.right);
}

TEST_F(VclTest, TheObjectOfAWindowIsFoundOnlyForTheToolkitsOwn) {
  TPanel panel(form, L"P", {0, 0, 100, 100});
  TEdit edit(panel, L"E", {8, 8, 50, 21});
  // Created directly through Windows, so no toolkit object belongs to it. FromHandle must
  // recognise that and return null, even though the window is a child of the form.
  UniqueHwnd foreign(CreateWindowExW(0, L"STATIC", L"fremd", WS_CHILD, 0, 0, 10, 10, form.Handle(), nullptr,
                                     GetModuleHandleW(nullptr), nullptr));
  ASSERT_TRUE(foreign);
  EXPECT_EQ(TWindow::FromHandle(form.Handle()), static_cast<TWindow*>(&form));
  EXPECT_EQ(TControl::FromHandle(panel.Handle()), &panel);
  EXPECT_EQ(TControl::FromHandle(edit.Handle()), &edit);
  EXPECT_EQ(TControl::FromHandle(foreign.get()), nullptr);
  EXPECT_EQ(TControl::FromHandle(form.Handle()), nullptr) << "a form is no control";
  EXPECT_EQ(TControl::FromHandle(nullptr), nullptr);
  // A notification from a window without an object is left to the system.
  LRESULT unused = SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                                reinterpret_cast<LPARAM>(foreign.get()));
  EXPECT_EQ(unused, 0);
}

class GridTest : public VclTest {
 protected:
  // As a member of the derived fixture the grid is destroyed before the form it lives on.
  TValueListEditor grid{form, L"Feldlaengen", {10, 10, 336, 130}, L"Feldbezeichner", L"Feldlänge"};
  using Rows = std::vector<TKeyValue>;
};

TEST_F(GridTest, AnEmptyListShowsAndReadsOneEmptyRow) {
  // Rows gives the lines on display, of which one remains even in an empty list. Strings gives the
  // data and leaves that empty line out.
  EXPECT_EQ(grid.Rows(), (Rows{{L"", L""}}));
  EXPECT_TRUE(grid.Strings().empty());
  EXPECT_EQ(grid.ColumnTitle(0), L"Feldbezeichner");
  EXPECT_EQ(grid.ColumnTitle(1), L"Feldlänge");

  grid.SetStrings({{L"Artikel", L"8"}, {L"Menge", L"5"}});
  EXPECT_EQ(grid.Strings(), (Rows{{L"Artikel", L"8"}, {L"Menge", L"5"}}));
  grid.DeleteRow(0);
  grid.DeleteRow(0);  // the last row is emptied, not removed
  EXPECT_EQ(grid.Rows(), (Rows{{L"", L""}}));
  grid.SetStrings({});
  EXPECT_EQ(grid.RowCount(), 1);
}

TEST_F(GridTest, KeysAreUniqueWithoutRegardToCase) {
  grid.SetStrings({{L"Artikel", L"8"}, {L"Menge", L"5"}});
  // Column 0 holds the key, column 1 the value. The duplicate is refused before anything is
  // written, so the cell still reads Menge.
  EXPECT_THROW(grid.SetCell(1, 0, L"ARTIKEL"), Exception);
  EXPECT_EQ(grid.Cell(1, 0), L"Menge");
  grid.SetCell(1, 0, L"Lager");
  grid.SetCell(1, 1, L"4");
  EXPECT_EQ(grid.Strings(), (Rows{{L"Artikel", L"8"}, {L"Lager", L"4"}}));
}

TEST_F(GridTest, KeysAddAndDeleteRows) {
  grid.SetStrings({{L"A", L"1"}, {L"B", L"2"}});
  auto key = [&](WORD vk) { SendMessageW(grid.Handle(), WM_KEYDOWN, vk, 0); };
  grid.SelectRow(1);
  key(VK_DOWN);  // on a filled last row: a new row
  EXPECT_EQ(grid.Rows(), (Rows{{L"A", L"1"}, {L"B", L"2"}, {L"", L""}}));
  // Adding a row may leave the cell editor open. false closes it without taking over its text, so
  // that the next key acts on the list.
  grid.EndEdit(false);
  // If Down added a row below an empty one too, holding the key would pile up empty rows. Insert,
  // used further down, is a plain request and does so even next to an empty row.
  key(VK_DOWN);  // not on an empty one
  EXPECT_EQ(grid.RowCount(), 3);
  grid.SelectRow(0);
  key(VK_DELETE);
  EXPECT_EQ(grid.Rows(), (Rows{{L"B", L"2"}, {L"", L""}}));
  grid.SelectRow(0);
  key(VK_INSERT);  // after the chosen row, with its key being edited
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_TRUE(grid.Editing());
  grid.EndEdit(false);
  EXPECT_EQ(grid.Rows(), (Rows{{L"B", L"2"}, {L"", L""}, {L"", L""}}));
}

TEST_F(GridTest, TheCellEditorCommitsOnEnterAndDropsOnEscape) {
  grid.SetStrings({{L"A", L"1"}, {L"B", L"2"}});
  struct Case {
    int row, column;
    const wchar_t* typed;
    WPARAM key;
    Rows expected;
  };
  // Each case starts from the rows the one before left behind: 1 becomes 8, then Escape drops a
  // typed C, then Enter turns the key A into C.
  const Case cases[] = {
      {0, 1, L"8", VK_RETURN, {{L"A", L"8"}, {L"B", L"2"}}},
      {1, 0, L"C", VK_ESCAPE, {{L"A", L"8"}, {L"B", L"2"}}},
      {0, 0, L"C", VK_RETURN, {{L"C", L"8"}, {L"B", L"2"}}},
  };
  for (const auto& c : cases) {
    grid.EditCell(c.row, c.column);
    ASSERT_TRUE(grid.Editing());
    SetWindowTextW(grid.EditorHandle(), c.typed);
    SendMessageW(grid.EditorHandle(), WM_KEYDOWN, c.key, 0);
    EXPECT_FALSE(grid.Editing());
    EXPECT_EQ(grid.Rows(), c.expected) << "typed " << c.row << "," << c.column;
  }
  // A duplicate key typed into the editor is refused in the standard box,
  // and the cursor stays.
  grid.EditCell(1, 0);
  // Collides with the C in row 0, put there by the last case; the two differ in case alone.
  SetWindowTextW(grid.EditorHandle(), L"c");
  // Tab tries to commit and is refused. The old key B stays, the editor closes, and Tab neither
  // moves on nor adds a row.
  SendMessageW(grid.EditorHandle(), WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(grid.Cell(1, 0), L"B");
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(grid.RowCount(), 2);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(L"\"c\""), std::wstring::npos);
}

// What a user does with the keyboard alone, step by step.
TEST_F(GridTest, TheKeyboardEditsLikeASpreadsheet) {
  const auto typed = [&](const std::wstring& text) {
    // The first character reaches the list, which starts the edit with it.
    for (const wchar_t c : text)
      SendMessageW(grid.Editing() ? grid.EditorHandle() : grid.Handle(), WM_CHAR, c, 0);
  };
  // The target is chosen anew for each key, as one key can open or close the editor. Sent messages
  // bypass the message loop, so a key-down here produces no character of its own.
  const auto key = [&](WPARAM vk) {
    SendMessageW(grid.Editing() ? grid.EditorHandle() : grid.Handle(), WM_KEYDOWN, vk, 0);
  };
  const auto at = [&] { return std::pair{grid.SelectedRow(), grid.Editing()}; };
  using At = std::pair<int, bool>;

  key(VK_INSERT);  // on the empty grid: fills its one row
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(at(), (At{0, true}));
  // Closes the editor but keeps the row and the chosen cell, so the typing that follows begins a
  // new edit there.
  key(VK_ESCAPE);
  typed(L"Artikel");
  key(VK_TAB);  // name to length
  typed(L"8");
  key(VK_TAB);  // on to the next row's name, added
  EXPECT_EQ(at(), (At{1, true}));
  typed(L"Menge");
  key(VK_TAB);
  typed(L"5");
  key(VK_RETURN);  // commits and moves down, adding a row below the last filled one
  EXPECT_EQ(at(), (At{2, false}));
  EXPECT_EQ(grid.Rows(), (Rows{{L"Artikel", L"8"}, {L"Menge", L"5"}, {L"", L""}}));
  key(VK_F2);  // Enter went back to the column the row was begun in
  // The text is still in the editor alone, so the cell reads empty until Enter commits it. That
  // fills the last row, and row 3 is added beneath.
  typed(L"X");
  EXPECT_EQ(grid.Cell(2, 0), L"");
  key(VK_RETURN);
  EXPECT_EQ(grid.Cell(2, 0), L"X");
  EXPECT_EQ(at(), (At{3, false}));

  // Typing replaces a cell's text; Enter from a length cell goes on in that column.
  grid.SelectRow(0);
  // Opened and cancelled just to put the cursor into the length column. Typing 12 then replaces
  // the 8 instead of extending it, and Enter moves down in that column, where 6 replaces 5.
  grid.EditCell(0, 1);
  key(VK_ESCAPE);
  typed(L"12");
  key(VK_RETURN);
  EXPECT_EQ(grid.Cell(0, 1), L"12");
  typed(L"6");
  key(VK_RETURN);
  EXPECT_EQ(grid.Cell(1, 1), L"6");

  // Shift+Tab goes back.
  grid.EditCell(1, 0);
  // A key message does not say whether Shift is down, so the thread's keyboard table is changed
  // for one key. It has to be put back, or the keys after it would count as typed with Shift.
  BYTE keys[256]{};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  key(VK_TAB);
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  EXPECT_EQ(at(), (At{0, true}));
  key(VK_ESCAPE);

  grid.SelectRow(2);
  // The rows are Artikel, Menge, X and an empty one. Deleting X moves the empty row up to index 2,
  // where the second Delete finds it.
  key(VK_DELETE);
  key(VK_DELETE);  // the empty last row goes too
  EXPECT_EQ(grid.Rows(), (Rows{{L"Artikel", L"12"}, {L"Menge", L"6"}}));
  grid.SelectRow(0);
  grid.AddRow();  // the context menu's "Zeile hinzufügen": after the chosen row
  EXPECT_EQ(at(), (At{1, true}));
  key(VK_ESCAPE);
  EXPECT_EQ(grid.Rows(), (Rows{{L"Artikel", L"12"}, {L"", L""}, {L"Menge", L"6"}}));
  EXPECT_TRUE(shown.empty());
}

// A client rectangle starts at 0, so its right edge is its width. Borders and a visible scroll bar
// are not part of it.
int ClientWidth(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return r.right;
}

// Windows keeps these style bits in step with the bars on display, so the style tells whether one
// is shown.
bool ShowsScrollBar(HWND window, LONG bar) {
  return (GetWindowLongW(window, GWL_STYLE) & bar) != 0;
}

TEST_F(GridTest, TheColumnsFillTheWidthWithoutAHorizontalScrollBar) {
  struct Case {
    const char* what;
    int rows;
    int width;  // of the grid, in pixels
    bool vertical_bar;
  };
  const Case cases[] = {
      {"empty", 0, 336, false},
      {"rows that fit", 3, 336, false},
      {"more rows than fit", 30, 336, true},
      {"narrowed", 30, 250, true},
      {"widened, rows that fit", 2, 480, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rows rows;
    // The number keeps the keys distinct, as the grid refuses duplicates.
    for (int i = 0; i < c.rows; ++i) rows.push_back({L"F" + std::to_wstring(i), L"1"});
    grid.SetStrings(rows);
    // Resized after the rows are set, so the columns have to follow both changes. The height stays
    // at 130, and the number of rows decides whether the vertical bar appears.
    SetWindowPos(grid.Handle(), nullptr, 0, 0, c.width, 130, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(ShowsScrollBar(grid.Handle(), WS_VSCROLL), c.vertical_bar);
    EXPECT_FALSE(ShowsScrollBar(grid.Handle(), WS_HSCROLL));
    EXPECT_EQ(grid.ColumnWidth(0) + grid.ColumnWidth(1), ClientWidth(grid.Handle()));
    EXPECT_LT(grid.ColumnWidth(1), grid.ColumnWidth(0)) << "the name takes what the length leaves";
  }
  // A row added by hand brings the vertical bar: the columns make room for it.
  grid.SetStrings({{L"A", L"1"}});
  // Inserting at the row count appends. One row and ten more do not fit into the height of 130.
  for (int i = 0; i < 10; ++i) grid.InsertRow(grid.RowCount());
  EXPECT_TRUE(ShowsScrollBar(grid.Handle(), WS_VSCROLL));
  EXPECT_FALSE(ShowsScrollBar(grid.Handle(), WS_HSCROLL));
  EXPECT_EQ(grid.ColumnWidth(0) + grid.ColumnWidth(1), ClientWidth(grid.Handle()));
}

TEST_F(VclTest, ShowModalRefusesAVisibleFormAndCloseEndsOnlyTheModalDisplay) {
  int queries = 0;
  form.OnCloseQuery = [&](bool& can_close) {
    ++queries;
    can_close = true;
  };
  form.Show();
  EXPECT_THROW(form.ShowModal(), Exception);
  form.Hide();

  // ShowModal returns only when the form is closed, so the checks and the closing have to come
  // from a timer that fires inside its loop.
  TTimer closer(10, true);
  closer.OnTimer = [&] {
    // Switched off first, so that no later tick closes the form again: outside a modal display
    // that would end the application.
    closer.SetEnabled(false);
    EXPECT_TRUE(form.Modal());
    EXPECT_TRUE(form.Visible());
    form.Close();
  };
  form.ShowModal();
  EXPECT_EQ(queries, 1);
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(form.Modal());
  EXPECT_FALSE(Application().Terminated());

  // The same call as in the timer, but with no modal display to end. The query is asked again, and
  // this time the application terminates.
  form.Close();  // outside the modal display: the application ends
  EXPECT_EQ(queries, 2);
  EXPECT_TRUE(Application().Terminated());
}

TEST_F(VclTest, ARefusedCloseKeepsTheModalDisplay) {
  bool allow = false;
  form.OnCloseQuery = [&](bool& can_close) { can_close = allow; };
  int ticks = 0;
  TTimer closer(10, true);
  closer.OnTimer = [&] {
    // Ticks 1 and 2 ask for closing and are refused, and tick 3 is allowed. A count of exactly 3
    // shows that ShowModal outlasted both refusals and returned right after the permission.
    allow = ++ticks >= 3;
    form.Close();
  };
  form.ShowModal();
  EXPECT_EQ(ticks, 3);
}

// The dialog keys work through the loop in every form: Tab moves the focus
// on; Esc clicks the cancel button, Enter the default one or the focused
// button, and neither does anything where the form names no such button.
TEST_F(VclTest, TabMovesTheFocusEscAndEnterClickOnlyTheirButtons) {
  TEdit first(form, L"First", {10, 10, 100, 21});
  TEdit second(form, L"Second", {10, 40, 100, 21});
  TButton cancel(form, L"Cancel", {10, 70, 75, 25}, L"Abbrechen");
  cancel.OnClick = [&] { form.Close(); };
  int queries = 0;
  form.OnCloseQuery = [&](bool& can_close) {
    ++queries;
    can_close = true;
  };
  // Posted and then pumped, because Tab, Esc and Enter are handled in the loop before a message is
  // dispatched. Sent straight to the window they would skip that step.
  auto key = [](HWND target, WPARAM vk) {
    PostMessageW(target, WM_KEYDOWN, vk, 0);
    PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
    Application().ProcessMessages();
  };

  form.Show();
  SetFocus(first.Handle());
  key(first.Handle(), VK_TAB);
  EXPECT_EQ(GetFocus(), second.Handle());
  // A button titled Abbrechen exists and would close the form, but the form has not named it as
  // its cancel button, so Esc does nothing.
  key(second.Handle(), VK_ESCAPE);
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(queries, 0);
  EXPECT_FALSE(Application().Terminated());
  form.Hide();

  TButton ok(form, L"Ok", {90, 70, 75, 25}, L"OK");
  std::vector<std::wstring> clicked;
  ok.OnClick = [&] { clicked.push_back(L"OK"); };
  cancel.OnClick = [&] {
    clicked.push_back(L"Abbrechen");
    form.Close();
  };
  form.Show();
  SetFocus(second.Handle());
  key(second.Handle(), VK_RETURN);
  EXPECT_TRUE(clicked.empty()) << "no default button";
  form.DefaultButton = &ok;
  key(second.Handle(), VK_RETURN);
  EXPECT_EQ(clicked, std::vector<std::wstring>{L"OK"});
  clicked.clear();
  // With the focus on a button Enter belongs to that button, even though a default button is set
  // by now.
  SetFocus(cancel.Handle());
  key(cancel.Handle(), VK_RETURN);
  EXPECT_EQ(clicked, std::vector<std::wstring>{L"Abbrechen"}) << "the focused button, not the default";
  clicked.clear();
  // The click just closed the form outside a modal display and so terminated the application. The
  // flag is cleared for the modal part, whose last check expects it unset, and the form is hidden
  // because ShowModal refuses a visible one.
  Application().CancelTermination();
  form.Hide();
  queries = 0;

  form.CancelButton = &cancel;
  TTimer escape(10, true);
  // Esc has to arrive while the modal loop runs. It clicks the named cancel button, whose handler
  // closes the form, and ShowModal returns mrCancel.
  escape.OnTimer = [&] {
    escape.SetEnabled(false);
    PostMessageW(second.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  };
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_EQ(queries, 1);
  EXPECT_FALSE(Application().Terminated());
}

TEST_F(VclTest, AReplacedWindowProcSeesMessagesAndPassesTheRestOn) {
  std::vector<UINT> seen;
  // The replacement answers one message through m.Result and hands on the others. Without that
  // call the form would lose its standard behaviour, such as storing its caption.
  form.WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_APP + 7) {
      seen.push_back(m.Msg);
      m.Result = 42;
      return;
    }
    form.DefaultWindowProc(m);
  };
  EXPECT_EQ(SendMessageW(form.Handle(), WM_APP + 7, 0, 0), 42);
  form.SetCaption(L"Korvel Serie");  // WM_SETTEXT reaches the standard procedure
  EXPECT_EQ(form.Caption(), L"Korvel Serie");
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(VclTest, ExceptionsOfHandlersEndInTheStandardBox) {
  TButton button(form, L"B", {10, 10, 75, 25}, L"OK");
  struct Case {
    std::function<void()> thrower;
    std::wstring shown;
  };
  // A text without a closing full stop gets one, and one that has it is left alone. A standard
  // exception's narrow text is widened. A thrown value that is no exception object is still
  // reported, with an empty text.
  const Case cases[] = {
      {[] { throw Exception(L"Zugriff verweigert"); }, L"Zugriff verweigert."},
      {[] { throw Exception(L"Schon da."); }, L"Schon da."},
      {[] { throw std::runtime_error("kaputt"); }, L"kaputt."},
      {[] { throw 5; }, L""},
  };
  for (const auto& c : cases) {
    shown.clear();
    button.OnClick = c.thrower;
    // The throw happens inside a window procedure called by Windows, so it has to be caught there
    // and must not travel out through SendMessageW.
    UserClick(button.Handle());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], c.shown);
  }
}

TEST_F(VclTest, FormGeometryIsTheOuterRectangle) {
  form.SetLeft(30);
  form.SetTop(40);
  form.SetWidth(500);
  form.SetHeight(350);
  EXPECT_EQ(form.Left(), 30);
  EXPECT_EQ(form.Top(), 40);
  EXPECT_EQ(form.Width(), 500);
  EXPECT_EQ(form.Height(), 350);
  EXPECT_FALSE(form.Maximized());
  form.SetMaximized(true);  // hidden: applied when shown
  EXPECT_TRUE(form.Maximized());
  form.SetMaximized(false);
  EXPECT_FALSE(form.Maximized());
  // Switching Maximized on and off while hidden must not disturb the normal size set above.
  EXPECT_EQ(form.Width(), 500);
}

TEST_F(VclTest, TimerTicksThroughTheLoopAndSurvivesAThrowingHandler) {
  TTimer timer(10, false);
  int ticks = 0;
  timer.OnTimer = [&] {
    // Just the first tick throws. A second tick proves that the timer kept running, and the single
    // text in shown that the failure was reported once.
    if (++ticks == 1) throw Exception(L"Fehler im Takt");
  };
  timer.SetEnabled(true);
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 2; }));
  EXPECT_EQ(shown, std::vector<std::wstring>{L"Fehler im Takt."});
  timer.SetEnabled(false);
  const int stopped_at = ticks;
  // A condition that is never true makes the loop run for its full time, long enough for several
  // ticks if the timer were still on.
  PumpUntil([] { return false; }, 60);
  EXPECT_EQ(ticks, stopped_at);
}

TEST_F(VclTest, AWorkerRunsJobsOnTheUiThreadAndWaitsForThem) {
  const DWORD ui = GetCurrentThreadId();
  std::atomic<DWORD> ran_on{0};
  std::atomic<bool> worker_saw_done{false};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    bool done = false;
    // Blocks the worker until the job has run on the UI thread. That is why done can be a plain
    // bool: the worker reads it after the call has returned.
    const bool ran = RunOnUiThread([&] {
      ran_on = GetCurrentThreadId();
      done = true;
    });
    worker_saw_done = done && ran;
    finished = true;
  });
  // Pumping must come before join. The job needs this thread's loop, so joining first would leave
  // both threads waiting for each other.
  EXPECT_TRUE(PumpUntil([&] { return finished.load(); }));
  worker.join();
  EXPECT_EQ(ran_on.load(), ui);
  EXPECT_TRUE(worker_saw_done.load());
}

TEST_F(VclTest, TrayMenuCommandsRunTheirItemsAndThePicturesAlternate) {
  int settings = 0, ends = 0;
  // Commands are numbered from kFirstCommand in the order of the items: + 1 is the second item,
  // Beenden, while + 7 lies beyond the two and must run nothing.
  TPopupMenu menu({{L"Einstellungen1", L"Einstellungen", [&] { ++settings; }},
                   {L"Beenden1", L"Beenden", [&] { ++ends; }}});
  std::vector<UniqueIcon> pictures;
  // LoadIconW returns a shared system icon that must not be destroyed. The owning UniqueIcon
  // therefore gets a copy.
  pictures.emplace_back(CopyIcon(LoadIconW(nullptr, IDI_APPLICATION)));
  pictures.emplace_back(CopyIcon(LoadIconW(nullptr, IDI_INFORMATION)));
  // The null display has no notification area: the icon is just not shown.
  TTrayIcon tray(L"Tandor CSV", std::move(pictures), menu, 10);
  PostMessageW(tray.WindowHandle(), WM_COMMAND, TPopupMenu::kFirstCommand + 1, 0);
  PostMessageW(tray.WindowHandle(), WM_COMMAND, TPopupMenu::kFirstCommand + 7, 0);  // no such item
  EXPECT_TRUE(PumpUntil([&] { return ends == 1; }));
  EXPECT_EQ(settings, 0);
  const size_t first = tray.PictureIndex();
  EXPECT_TRUE(PumpUntil([&] { return tray.PictureIndex() != first; }));
}

TEST_F(VclTest, TrayPicturesAreDrawnAtTheSmallIconSizeOfTheDpi) {
  std::vector<int> drawn;
  // In place of finished pictures the tray icon can take a function that draws them for a given
  // size. Recording the sizes shows when it draws and how large.
  auto painter = [&](int size) {
    drawn.push_back(size);
    std::vector<UniqueIcon> pictures;
    pictures.emplace_back(CopyIcon(LoadIconW(nullptr, IDI_APPLICATION)));
    return pictures;
  };
  TPopupMenu menu({{L"Beenden1", L"Beenden", [] {}}});
  // Resets the DPI even if a fatal assertion leaves the test early. Declared before the tray icon,
  // it is destroyed after it.
  struct SystemDpiAfter {
    ~SystemDpiAfter() { SetDpiForTesting(0); }
  } restore;
  SetDpiForTesting(144);
  TTrayIcon tray(L"Tandor CSV", painter, menu, 10);
  tray.SetShellNotifyForTesting([](DWORD, NOTIFYICONDATAW&) { return true; });
  ASSERT_EQ(drawn, std::vector<int>{SystemMetricForDpi(SM_CXSMICON, 144)});
  EXPECT_EQ(tray.PictureSize(), drawn.back());

  const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  SendMessageW(tray.WindowHandle(), taskbar_created, 0, 0);  // the same scale: nothing to draw
  EXPECT_EQ(drawn.size(), 1u);
  // The new scale alone draws nothing; the icon notices it at the next TaskbarCreated message and
  // draws a second time.
  SetDpiForTesting(192);
  SendMessageW(tray.WindowHandle(), taskbar_created, 0, 0);
  EXPECT_EQ(drawn,
            (std::vector<int>{SystemMetricForDpi(SM_CXSMICON, 144), SystemMetricForDpi(SM_CXSMICON, 192)}));
}

// A notification area that holds icons as the shell does: an add fails for
// an icon it has, a change fails for one it does not.
struct FakeShell {
  bool has_icon = false;
  std::vector<DWORD> calls;
  std::vector<HICON> pictures;  // of every successful add or change
  bool Notify(DWORD message, NOTIFYICONDATAW& data) {
    calls.push_back(message);
    bool ok = false;
    // The order around the comma matters: ok takes the state from before the call, then the flag
    // changes. A second add therefore fails while the icon stays. The delete below works the same
    // way.
    if (message == NIM_ADD) ok = !has_icon, has_icon = true;
    if (message == NIM_MODIFY) ok = has_icon;
    if (message == NIM_DELETE) ok = has_icon, has_icon = false;
    if (ok && message != NIM_DELETE) pictures.push_back(data.hIcon);
    return ok;
  }
};

TEST_F(VclTest, TaskbarCreatedAddsTheIconOnlyWhereTheShellLostIt) {
  struct Case {
    const char* what;
    bool shell_restarted;
    std::vector<DWORD> calls;
  };
  const Case cases[] = {
      {"icon still there (a change of scale)", false, {NIM_MODIFY}},
      {"shell restarted", true, {NIM_MODIFY, NIM_ADD}},
  };
  for (const Case& c : cases) {
    // The hook refers to this object, so it is declared before the tray icon and outlives it.
    FakeShell shell;
    TPopupMenu menu({{L"Beenden1", L"Beenden", [] {}}});
    std::vector<UniqueIcon> pictures;
    pictures.emplace_back(CopyIcon(LoadIconW(nullptr, IDI_APPLICATION)));
    pictures.emplace_back(CopyIcon(LoadIconW(nullptr, IDI_INFORMATION)));
    TTrayIcon tray(L"Tandor CSV", std::move(pictures), menu, 10);
    tray.SetShellNotifyForTesting([&](DWORD m, NOTIFYICONDATAW& d) { return shell.Notify(m, d); });
    tray.Add();
    ASSERT_TRUE(tray.Shown()) << c.what;
    // A restarted shell has forgotten its icons. The change then fails and an add follows. Trying
    // the change first matters in the other case, where an add would fail although the icon is
    // there.
    if (c.shell_restarted) shell.has_icon = false;
    // Drops the calls made by Add. No messages are pumped from here to the comparison, so the
    // animation cannot slip in a change of its own.
    shell.calls.clear();

    SendMessageW(tray.WindowHandle(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_EQ(shell.calls, c.calls) << c.what;
    EXPECT_TRUE(tray.Shown()) << c.what;
    EXPECT_TRUE(shell.has_icon) << c.what;

    // The animation goes on: the next picture reaches the shell.
    const HICON at_restore = shell.pictures.back();
    EXPECT_TRUE(PumpUntil([&] { return shell.pictures.back() != at_restore; })) << c.what;
  }
}

TEST_F(VclTest, ANewTooltipReachesTheShellCutToItsRoom) {
  TPopupMenu menu({{L"Beenden1", L"Beenden", [] {}}});
  std::vector<UniqueIcon> pictures;
  pictures.emplace_back(CopyIcon(LoadIconW(nullptr, IDI_APPLICATION)));
  TTrayIcon tray(L"Tandor CSV", std::move(pictures), menu, 10);
  std::vector<std::pair<UINT, std::wstring>> tips;
  bool has_icon = false;
  tray.SetShellNotifyForTesting([&](DWORD message, NOTIFYICONDATAW& data) {
    const size_t room = sizeof(data.szTip) / sizeof(data.szTip[0]);
    // Searches within the field alone, so a missing terminator is reported instead of being read
    // past.
    const wchar_t* end = std::find(data.szTip, data.szTip + room, L'\0');
    EXPECT_NE(end, data.szTip + room) << "the tip ends inside its field";
    // Changes are recorded once the icon has been added, so the list holds what reaches an icon on
    // display.
    if (message == NIM_ADD) has_icon = true;
    if (message == NIM_MODIFY && has_icon)
      tips.emplace_back(data.uFlags, std::wstring(static_cast<const wchar_t*>(data.szTip), end));
    return true;
  });
  tray.SetHint(L"before the icon is shown");
  EXPECT_TRUE(tips.empty());
  tray.Add();

  tray.SetHint(L"Tandor CSV\nzweite Zeile");
  // The tip field has room for 128 characters including the terminator, so 127 of the 300 arrive.
  // Hint still returns the full text: the cut applies just to what the shell gets.
  const std::wstring long_hint(300, L'x');
  tray.SetHint(long_hint);
  ASSERT_EQ(tips.size(), 2u);
  EXPECT_EQ(tips[0].second, L"Tandor CSV\nzweite Zeile");
  EXPECT_TRUE(tips[0].first & NIF_TIP);
  EXPECT_EQ(tips[1].second, std::wstring(127, L'x'));
  EXPECT_EQ(tray.Hint(), long_hint);
}

// A balloon goes to the icon the shell holds, cut to its fields, never ending
// inside a surrogate pair; without the icon there is none.
TEST_F(VclTest, ABalloonReachesTheShellCutToItsFields) {
  TPopupMenu menu({{L"Beenden1", L"Beenden", [] {}}});
  std::vector<UniqueIcon> pictures;
  pictures.emplace_back(CopyIcon(LoadIconW(nullptr, IDI_APPLICATION)));
  TTrayIcon tray(L"Tandor CSV", std::move(pictures), menu, 10);
  struct Balloon {
    DWORD message;
    UINT flags;
    std::wstring title, text;
    DWORD info_flags;
  };
  std::vector<Balloon> balloons;
  tray.SetShellNotifyForTesting([&](DWORD message, NOTIFYICONDATAW& data) {
    if (data.uFlags & NIF_INFO)
      balloons.push_back({message, data.uFlags, data.szInfoTitle, data.szInfo, data.dwInfoFlags});
    return true;
  });
  // Before Add there is no icon to attach a balloon to: the call returns false and sends nothing.
  EXPECT_FALSE(tray.ShowBalloon(L"Tandor CSV", L"vor dem Icon"));
  EXPECT_TRUE(balloons.empty());
  tray.Add();

  ASSERT_TRUE(tray.ShowBalloon(L"Tandor CSV", L"CSV gesperrt"));
  // The text field holds 255 characters and a terminator. After 254 letters the first half of the
  // pair would be the 255th and its second half would be cut off, so the whole pair is dropped and
  // 254 remain. The title is cut to 63 in the same way.
  std::wstring long_text(254, L'x');
  long_text += L"\U0001F600 und mehr";  // a pair across the field's end
  ASSERT_TRUE(tray.ShowBalloon(std::wstring(100, L't'), long_text));
  ASSERT_EQ(balloons.size(), 2u);
  EXPECT_EQ(balloons[0].message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(balloons[0].flags, static_cast<UINT>(NIF_INFO)) << "icon and tooltip stay as they are";
  EXPECT_EQ(balloons[0].title, L"Tandor CSV");
  EXPECT_EQ(balloons[0].text, L"CSV gesperrt");
  EXPECT_EQ(balloons[0].info_flags, static_cast<DWORD>(NIIF_WARNING | NIIF_RESPECT_QUIET_TIME));
  EXPECT_EQ(balloons[1].title, std::wstring(63, L't'));
  EXPECT_EQ(balloons[1].text, std::wstring(254, L'x'));
}

// A held picture stays through the animation; released, the first pictures
// alternate again and the held one never comes between them.
TEST_F(VclTest, AHeldPictureStopsTheAlternationUntilReleased) {
  TPopupMenu menu({{L"Beenden1", L"Beenden", [] {}}});
  std::vector<UniqueIcon> pictures;
  for (LPCWSTR id : {IDI_APPLICATION, IDI_INFORMATION, IDI_WARNING})
    pictures.emplace_back(CopyIcon(LoadIconW(nullptr, id)));
  TTrayIcon tray(L"Tandor CSV", std::move(pictures), menu, 10);
  // Hides the fixture's member of the same name; here it collects the pictures sent to the shell.
  std::vector<HICON> shown;
  tray.SetShellNotifyForTesting([&](DWORD, NOTIFYICONDATAW& data) {
    if (data.uFlags & NIF_ICON) shown.push_back(data.hIcon);
    return true;
  });
  // Three pictures exist, but just the first two take turns. The third, at index 2, is kept for
  // holding.
  tray.SetAlternating(2);
  tray.Add();
  std::set<size_t> seen;
  PumpUntil(
      [&] {
        // The condition doubles as a sampler: it notes the picture on each round and returns
        // false, so the loop uses up its time.
        seen.insert(tray.PictureIndex());
        return false;
      },
      300);
  EXPECT_EQ(seen, (std::set<size_t>{0, 1}));

  tray.HoldPicture(2);
  EXPECT_EQ(tray.PictureIndex(), 2u);
  // Read without pumping in between, so holding has to send its picture at once and not at the
  // next tick. The count taken next must then stand still.
  const HICON held = shown.back();
  const size_t changes = shown.size();
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(shown.size(), changes);
  EXPECT_EQ(tray.PictureIndex(), 2u);

  tray.HoldPicture(std::nullopt);
  // Releasing also acts at once: another picture has been sent before the loop runs again.
  EXPECT_NE(shown.back(), held);
  seen.clear();
  PumpUntil(
      [&] {
        seen.insert(tray.PictureIndex());
        return false;
      },
      300);
  EXPECT_EQ(seen, (std::set<size_t>{0, 1}));
}

}  // namespace
}  // namespace tandor::vcl
