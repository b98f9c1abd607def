/*
 * Runs the settings store against a real registry key. The scratch key plants and inspects raw
 * values while the store reads and writes the same path, so neither side vouches for itself. Value
 * reads and window loads differ in what a failure does: a failed value read stores the caller's
 * value, while a failed load of a window's place writes nothing. A fake window records the setters
 * in order, which shows how far a load came. The last two tests cover the shared instance and the
 * lock.
 */
#include "Formposreg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <new>
#include <thread>

#include "registry_scratch.h"

namespace tandor {
namespace {

using test::Dword;
using test::RawValue;
using test::ScratchKey;
using test::Sz;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Optional;

constexpr wchar_t kScratch[] = L"Software\\Ostwerk\\Tandor_CSV_Test\\Store";

// gtest builds a new fixture for each test but not for each row of a table, so loops over cases
// must clear the key themselves. The store is built directly here, not fetched through Instance().
class StoreTest : public ::testing::Test {
 protected:
  ScratchKey key_{kScratch};
  TFormPosReg store_;
};

// Yes/no and integer reads: only a REG_DWORD of four bytes is read; anything
// else is replaced by the caller's value, which stays as it was.
struct NumberReadCase {
  const char* what;
  bool key_exists;
  // Without a value nothing is planted under V; key_exists then decides whether the key itself is
  // there.
  std::optional<RawValue> stored;
  bool as_bool;  // ReadBool, else ReadInteger
  int caller_value;
  // True when the stored value was read, false when the caller's value was stored in its place.
  bool result;
  int value_after;
  RawValue stored_after;
};

TEST_F(StoreTest, NumberReadsReadOrSeed) {
  // Where a value of the wrong type or size is planted, its number differs from the caller's, so
  // accepting it would show: text "2" against the caller's 1 must end as 1. Integers keep their
  // sign through the unsigned DWORD, as 0xFFFFFFFD reads back as -3. A bool read of 7 gives yes
  // but leaves the 7 stored.
  const NumberReadCase cases[] = {
      {"missing key, bool", false, std::nullopt, true, 1, false, 1, Dword(1)},
      {"missing key, integer", false, std::nullopt, false, -1, false, -1, Dword(0xFFFFFFFF)},
      {"missing value", true, std::nullopt, true, 0, false, 0, Dword(0)},
      {"bool stored as text 1", true, Sz(L"1"), true, 0, false, 0, Dword(0)},
      {"integer stored as text", true, Sz(L"2"), false, 1, false, 1, Dword(1)},
      {"integer stored as 4 binary bytes", true, RawValue{REG_BINARY, {2, 0, 0, 0}}, false, 1, false, 1,
       Dword(1)},
      {"dword of eight bytes", true, RawValue{REG_DWORD, {2, 0, 0, 0, 0, 0, 0, 0}}, false, 1, false, 1,
       Dword(1)},
      {"bool 7 is yes", true, Dword(7), true, 0, true, 1, Dword(7)},
      {"bool 0 is no", true, Dword(0), true, 1, true, 0, Dword(0)},
      {"negative integer", true, Dword(0xFFFFFFFD), false, 0, true, -3, Dword(0xFFFFFFFD)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The row before has left its V behind, and a planted or seeded value would hide a missing
    // one.
    key_.Delete();
    if (c.key_exists) key_.Create();
    if (c.stored) key_.Set(L"V", *c.stored);

    int value_after = 0;
    bool result = false;
    if (c.as_bool) {
      bool v = c.caller_value != 0;
      result = store_.ReadBool(kScratch, L"V", v);
      value_after = v ? 1 : 0;
    } else {
      int v = c.caller_value;
      result = store_.ReadInteger(kScratch, L"V", v);
      value_after = v;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(value_after, c.value_after);
    EXPECT_THAT(key_.Get(L"V"), Optional(c.stored_after));
  }
}

// Under an existing key a missing text counts as read: the result is true and the caller's ";" is
// cleared. Number reads would store the caller's value here instead.
TEST_F(StoreTest, TextValueMissingReadsEmptyAndWritesNothing) {
  key_.Create();
  std::wstring value = L";";
  EXPECT_TRUE(store_.ReadString(kScratch, L"Trennzeichen", value));
  EXPECT_EQ(value, L"");
  EXPECT_EQ(key_.Get(L"Trennzeichen"), std::nullopt);
}

// The key is deliberately not created first. It is the missing key, not the missing value, that
// makes a text read fall back to the caller's text and store it.
TEST_F(StoreTest, TextReadWithoutKeyCreatesKeyAndStoresCallersText) {
  std::wstring value = L"COM5";
  EXPECT_FALSE(store_.ReadString(kScratch, L"Com_Port", value));
  EXPECT_EQ(value, L"COM5");
  EXPECT_THAT(key_.Get(L"Com_Port"), Optional(Sz(L"COM5")));
}

// A value of another type fails the text read, and the caller's text replaces both its data and
// its type.
TEST_F(StoreTest, TextOverANumberIsStoredAsText) {
  key_.Set(L"Pfad", Dword(3));
  std::wstring value = L"C:\\out\\";
  EXPECT_FALSE(store_.ReadString(kScratch, L"Pfad", value));
  EXPECT_EQ(value, L"C:\\out\\");
  EXPECT_THAT(key_.Get(L"Pfad"), Optional(Sz(L"C:\\out\\")));
}

// REG_EXPAND_SZ is accepted as text, but %TEMP% comes back unexpanded.
TEST_F(StoreTest, ExpandableTextIsReadAsStored) {
  key_.Set(L"Pfad", Sz(L"%TEMP%\\x", REG_EXPAND_SZ));
  std::wstring value;
  EXPECT_TRUE(store_.ReadString(kScratch, L"Pfad", value));
  EXPECT_EQ(value, L"%TEMP%\\x");
}

// The registry does not insist on a closing zero. Here six bytes are stored for three characters,
// so a reader that cuts off the last character unseen would return "ab".
TEST_F(StoreTest, TextWithoutTerminatingZeroIsReadWhole) {
  const std::wstring text = L"abc";
  const auto* p = reinterpret_cast<const BYTE*>(text.data());
  key_.Set(L"T", RawValue{REG_SZ, std::vector<BYTE>(p, p + text.size() * sizeof(wchar_t))});
  std::wstring value = L"leftover";
  EXPECT_TRUE(store_.ReadString(kScratch, L"T", value));
  EXPECT_EQ(value, L"abc");
}

// 70009 characters take 140018 bytes before the terminator, more than a 16-bit size can hold. The
// umlaut at the end shows that the tail survives as wide text.
TEST_F(StoreTest, LongTextRoundTripsWithTerminatorInItsSize) {
  std::wstring text(70000, L'x');
  text += L"Feldl\u00E4nge";
  EXPECT_TRUE(store_.WriteString(kScratch, L"Feldlaengen", text));
  EXPECT_THAT(key_.Get(L"Feldlaengen"), Optional(Sz(text)));
  std::wstring value;
  EXPECT_TRUE(store_.ReadString(kScratch, L"Feldlaengen", value));
  EXPECT_EQ(value, text);
}

// The types are crossed on purpose. An empty text is still stored as a value; it does not remove
// B.
TEST_F(StoreTest, WritesReplaceAValueOfAnotherType) {
  key_.Set(L"A", Sz(L"1"));
  key_.Set(L"B", Dword(1));
  EXPECT_TRUE(store_.WriteBool(kScratch, L"A", true));
  EXPECT_TRUE(store_.WriteString(kScratch, L"B", L""));
  EXPECT_THAT(key_.Get(L"A"), Optional(Dword(1)));
  EXPECT_THAT(key_.Get(L"B"), Optional(Sz(L"")));
}

// Records what the store does to a window, in order.
class FakeForm : public FormGeometry {
 public:
  // The store keeps the place in a subkey of this name, hence the L"Dorir" passed to the scratch
  // key.
  std::wstring Name() const override { return L"Dorir"; }
  bool Maximized() const override { return maximized; }
  // The setters only record. The fields behind the getters stay as the test set them, so calls is
  // the one trace of a load.
  void SetMaximized(bool m) override { calls.push_back(m ? "maximized" : "normal"); }
  int Top() const override { return top; }
  int Left() const override { return left; }
  int Width() const override { return width; }
  int Height() const override { return height; }
  void SetTop(int v) override { calls.push_back("top=" + std::to_string(v)); }
  void SetLeft(int v) override { calls.push_back("left=" + std::to_string(v)); }
  void SetWidth(int v) override { calls.push_back("width=" + std::to_string(v)); }
  void SetHeight(int v) override { calls.push_back("height=" + std::to_string(v)); }

  bool maximized = false;
  int top = 0, left = 0, width = 0, height = 0;
  std::vector<std::string> calls;
};

TEST_F(StoreTest, SaveFormPosWritesPlaceUnlessMaximised) {
  FakeForm form;
  form.top = 40;
  form.left = -8;
  form.width = 640;
  form.height = 480;
  EXPECT_TRUE(store_.SaveFormPos(kScratch, form));
  EXPECT_THAT(key_.Get(L"Maximized", L"Dorir"), Optional(Dword(0)));
  EXPECT_THAT(key_.Get(L"Left", L"Dorir"), Optional(Dword(static_cast<DWORD>(-8))));

  form.maximized = true;
  // Different numbers from the first save: if a maximised save wrote the place too, the 40, 640
  // and 480 expected below would have become 1.
  form.top = form.left = form.width = form.height = 1;
  EXPECT_TRUE(store_.SaveFormPos(kScratch, form));
  EXPECT_THAT(key_.Get(L"Maximized", L"Dorir"), Optional(Dword(1)));
  EXPECT_THAT(key_.Get(L"Top", L"Dorir"), Optional(Dword(40)));
  EXPECT_THAT(key_.Get(L"Width", L"Dorir"), Optional(Dword(640)));
  EXPECT_THAT(key_.Get(L"Height", L"Dorir"), Optional(Dword(480)));
  EXPECT_EQ(key_.ValueCount(L"Dorir"), 5u);
}

// The window state is applied before the place, and the left edge of -8 comes back signed.
TEST_F(StoreTest, SavedPlaceLoadsBack) {
  FakeForm form;
  form.top = 40;
  form.left = -8;
  form.width = 640;
  form.height = 480;
  ASSERT_TRUE(store_.SaveFormPos(kScratch, form));
  FakeForm loaded;
  EXPECT_TRUE(store_.LoadFormPos(kScratch, loaded));
  EXPECT_THAT(loaded.calls, ElementsAre("normal", "top=40", "left=-8", "width=640", "height=480"));
}

// Each value is applied right after its read; the first missing or
// mistyped one ends the load with what came before still applied.
struct LoadCase {
  const char* what;
  // Planted in the window's subkey before the load; calls lists the setters expected to have run
  // by its end.
  std::vector<std::pair<std::wstring, RawValue>> stored;
  bool result;
  std::vector<std::string> calls;
};

TEST_F(StoreTest, LoadFormPosStopsAtFirstUnreadableValue) {
  // The row without a width shows the reading order: Height is stored, but Width is read before it
  // and ends the load.
  const LoadCase cases[] = {
      {"maximised: nothing else read", {{L"Maximized", Dword(1)}, {L"Top", Dword(5)}}, true, {"maximized"}},
      {"width missing",
       {{L"Maximized", Dword(0)}, {L"Top", Dword(10)}, {L"Left", Dword(20)}, {L"Height", Dword(30)}},
       false,
       {"normal", "top=10", "left=20"}},
      {"left stored as text",
       {{L"Maximized", Dword(0)}, {L"Top", Dword(10)}, {L"Left", Sz(L"20")}},
       false,
       {"normal", "top=10"}},
      {"maximized stored as text", {{L"Maximized", Sz(L"0")}, {L"Top", Dword(10)}}, false, {}},
      {"empty key", {}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    key_.Delete();
    // Creating the subkey even for the empty row makes that row test missing values, not a missing
    // key.
    key_.Create(L"Dorir");
    for (const auto& [name, value] : c.stored) key_.Set(name, value, L"Dorir");
    FakeForm form;
    EXPECT_EQ(store_.LoadFormPos(kScratch, form), c.result);
    EXPECT_THAT(form.calls, ElementsAreArray(c.calls));
    EXPECT_EQ(key_.ValueCount(L"Dorir"), c.stored.size()) << "a load never writes";
  }
}

// Unlike a value read without its key, a load creates neither the subkey nor its parent.
TEST_F(StoreTest, LoadFormPosWithoutKeyLeavesFormAndCreatesNothing) {
  FakeForm form;
  EXPECT_FALSE(store_.LoadFormPos(kScratch, form));
  EXPECT_TRUE(form.calls.empty());
  EXPECT_FALSE(key_.Exists(L"Dorir"));
  EXPECT_FALSE(key_.Exists());
}

// Each thread writes its own element and both are joined before the comparison, so the test itself
// needs no lock.
TEST(StoreInstance, ThreadsRacingForTheStoreGetOneInstance) {
  TFormPosReg* seen[2] = {};
  std::thread a([&] { seen[0] = TFormPosReg::Instance(); });
  std::thread b([&] { seen[1] = TFormPosReg::Instance(); });
  a.join();
  b.join();
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(TFormPosReg::Instance(), seen[0]);
}

// Held through a scoped lock, the lock is let go when the guarded step throws.
TEST(StoreLock, AThrowWhileHeldReleasesIt) {
  TThreadSafe lock;
  try {
    std::scoped_lock hold(lock);
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  bool free_in_other_thread = false;
  // Tried from another thread because a lock that its owner may take again would let this thread
  // in even if it were still held. The thread that takes it also lets it go.
  std::thread([&] {
    free_in_other_thread = lock.try_lock();
    if (free_in_other_thread) lock.unlock();
  }).join();
  EXPECT_TRUE(free_in_other_thread);
}

}  // namespace
}  // namespace tandor
