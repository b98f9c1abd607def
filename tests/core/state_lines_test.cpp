/*
 * Checks that a state reported over and over under one key gives a line when it begins and, if it
 * was seen more than once, a closing line with its start time and count. A state is closed by End
 * or by a different state under the same key. The fixture's clock moves on a second each time it
 * is read, so the expected times also show how often that happens.
 */
#include "state_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_activity_log.h"

namespace tandor {
namespace {

class StateLinesTest : public ::testing::Test {
 protected:
  // Each tick is a second later.
  ClockReading Tick() { return {2026, 12, 16, 12, 4, seconds_++}; }

  // Declared before lines, which is built from it; members are initialised in the order of their
  // declaration.
  test::RecordingActivityLog log;
  int seconds_ = 8;
  StateLines lines{log, [this] { return Tick(); }};
};

TEST_F(StateLinesTest, AStateThatHoldsIsWrittenOnceAndClosedWithItsBeginningAndCount) {
  // Five reports read the clock once: this state begins at 12:04:08 and the next one already at
  // 12:04:09.
  for (int i = 0; i < 5; ++i) lines.Report("usb/0", L"Terminal USB 0: keine Datei \\Daten\\INVENT.TXT");
  lines.Report("usb/0", L"Terminal USB 0: Verzeichnis nicht lesbar, Ergebnis 5");
  lines.Report("usb/0", L"Terminal USB 0: Verzeichnis nicht lesbar, Ergebnis 5");
  lines.End("usb/0");
  lines.End("usb/0");  // nothing held any more
  EXPECT_EQ(log.lines,
            (std::vector<std::wstring>{
                L"Terminal USB 0: keine Datei \\Daten\\INVENT.TXT",
                L"Ende: Terminal USB 0: keine Datei \\Daten\\INVENT.TXT (seit 12:04:08, 5-mal)",
                L"Terminal USB 0: Verzeichnis nicht lesbar, Ergebnis 5",
                L"Ende: Terminal USB 0: Verzeichnis nicht lesbar, Ergebnis 5 (seit 12:04:09, 2-mal)",
            }));
}

// "usb/0" and "wlan" alternate without ending each other. "usb/0" is still held at the end and so
// has no closing line, and "b" has none because a count of one adds nothing to its first line.
TEST_F(StateLinesTest, KeysAreApartAndAStateSeenOnceEndsWithoutALine) {
  lines.Report("usb/0", L"a");
  lines.Report("wlan", L"geschlossen");
  lines.Report("usb/0", L"a");
  lines.Report("wlan", L"geschlossen");
  lines.End("wlan");
  lines.Report("usb/1", L"b");
  lines.End("usb/1");
  lines.Report("wlan", L"geschlossen");  // begins anew after its end
  EXPECT_EQ(log.lines,
            (std::vector<std::wstring>{L"a", L"geschlossen", L"Ende: geschlossen (seit 12:04:09, 2-mal)",
                                       L"b", L"geschlossen"}));
}

TEST_F(StateLinesTest, AStateNamedApartFromItsLineIgnoresWhatChangesEveryTick) {
  // The third argument decides whether the state is the same, so the new handle in the second call
  // is no change. The closing line repeats the text that began the state, with handle 0x101.
  lines.Report("wlan", L"WLAN-Empfang auf Port 4711 geöffnet, Handle 0x101", L"offen 4711");
  lines.Report("wlan", L"WLAN-Empfang auf Port 4711 geöffnet, Handle 0x102", L"offen 4711");
  lines.Report("wlan", L"WLAN-Empfang auf Port 4712 geöffnet, Handle 0x103", L"offen 4712");
  EXPECT_EQ(log.lines, (std::vector<std::wstring>{
                           L"WLAN-Empfang auf Port 4711 geöffnet, Handle 0x101",
                           L"Ende: WLAN-Empfang auf Port 4711 geöffnet, Handle 0x101 (seit 12:04:08, 2-mal)",
                           L"WLAN-Empfang auf Port 4712 geöffnet, Handle 0x103",
                       }));
}

TEST_F(StateLinesTest, BeyondTheKeyBoundLinesAreWrittenThrough) {
  // Fills every place for a key. One more key cannot be remembered, so its repeats are not held
  // back: both lines appear instead of being lost.
  for (std::size_t i = 0; i < StateLines::kMaxKeys; ++i) lines.Report("k" + std::to_string(i), L"x");
  // Drops the lines of the filling, so that only those of the extra key are compared.
  log.lines.clear();
  lines.Report("another", L"y");
  lines.Report("another", L"y");
  EXPECT_EQ(log.lines, (std::vector<std::wstring>{L"y", L"y"}));
}

}  // namespace
}  // namespace tandor
