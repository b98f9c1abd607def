/*
 * Checks how a log line is built and how the file that takes it grows, moves aside and stops
 * growing. The clock is handed to LogFile as a function, here one with a fixed time, so whole
 * files can be compared byte for byte. Write appends what LogLine returns; if that would pass the
 * limit, the file is first renamed to the older name. If the rename fails, lines go on up to the
 * cap, then one marker follows and further lines are dropped.
 */
#include "log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "scratch_dir.h"

namespace tandor {
namespace {

namespace stdfs = std::filesystem;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

// Month, day, hour, minute and second have one digit each, so a missing leading zero would show in
// the expected lines.
const ClockReading kMorning{2026, 3, 7, 8, 5, 9};
const std::string kBom = LogFile::kByteOrderMark;

TEST(LogLine, TimeFirstThenTheTextInUtf8OnOneLine) {
  struct Case {
    const char* what;
    std::wstring text;
    std::string line;
  };
  // Control characters are written as visible escapes: CR LF in the text becomes the four
  // characters \r\n, and byte 1 becomes \x01. A text that carries its own line break and date
  // therefore cannot look like a second log entry.
  const Case cases[] = {
      {"plain", L"Tandor CSV beendet", "2026-03-07 08:05:09 Tandor CSV beendet\r\n"},
      {"umlauts and dash", L"Gr\u00FC\u00DFe \u2013 \u00C4",
       "2026-03-07 08:05:09 Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x80\x93 \xC3\x84\r\n"},
      {"line breaks of a terminal's text stay on the line", L"4711\r\n2026-01-01 00:00:00 x",
       "2026-03-07 08:05:09 4711\\r\\n2026-01-01 00:00:00 x\r\n"},
      {"other controls",
       std::wstring(L"a\tb\x01"
                    L"c\x7F"),
       "2026-03-07 08:05:09 a\\tb\\x01c\\x7F\r\n"},
      {"empty", L"", "2026-03-07 08:05:09 \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LogLine(kMorning, c.text), c.line);
  }
  EXPECT_EQ(LogLine({2027, 12, 31, 23, 59, 58}, L"x"), "2027-12-31 23:59:58 x\r\n");
}

TEST(LogFile, AppendsLinesAndMakesItsFolder) {
  ScratchDir dir;
  const stdfs::path folder = dir.path() / "Ostwerk" / "Tandor_CSV";
  // Neither level of the folder exists yet, so the first Write has to make both.
  LogFile log(folder, L"Tandor_CSV", [] { return kMorning; });
  EXPECT_EQ(log.Path(), folder / "Tandor_CSV.log");
  log.Write(L"eins");
  log.Write(L"zwei");
  EXPECT_EQ(ReadBytes(folder / "Tandor_CSV.log"),
            kBom + "2026-03-07 08:05:09 eins\r\n2026-03-07 08:05:09 zwei\r\n");
}

// The mark comes only where a file begins: a new file, an empty one, the one
// after a rename; never in the middle of a file another run began.
TEST(LogFile, TheByteOrderMarkBeginsEachNewFileOnly) {
  struct Case {
    const char* what;
    std::optional<std::string> before;
    std::string after;
  };
  const std::string line = LogLine(kMorning, L"x");
  const Case cases[] = {
      {"no file", std::nullopt, kBom + line},
      {"an empty file", "", kBom + line},
      {"a file of an earlier run", kBom + line, kBom + line + line},
      {"a file of a version without the mark", line, line + line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    LogFile log(dir.path(), L"Tandor_CSV", [] { return kMorning; });
    // The LogFile exists before this file is put in place, so the need for a mark has to be judged
    // when a line is written, not at construction.
    if (c.before) WriteBytes(log.Path(), *c.before);
    log.Write(L"x");
    EXPECT_EQ(ReadBytes(log.Path()), c.after);
  }
}

TEST(LogFile, AtOneMebibyteTheFileMovesAsideReplacingTheOlderOne) {
  ScratchDir dir;
  LogFile log(dir.path(), L"Tandor_CSV", [] { return kMorning; });
  const std::string line = LogLine(kMorning, L"x");  // 23 bytes
  const std::size_t limit = LogFile::kSizeLimit;
  // Leaves room for exactly one more line: limit - 23 bytes here, and the first Write brings the
  // file to the limit itself.
  const std::string almost_full(limit - line.size(), 'a');
  WriteBytes(log.Path(), almost_full);
  WriteBytes(log.OlderPath(), "older");

  log.Write(L"x");  // exactly at the bound: still fits
  EXPECT_EQ(stdfs::file_size(log.Path()), limit);
  EXPECT_EQ(ReadBytes(log.OlderPath()), "older");

  log.Write(L"x");  // would pass it
  // The file that moved aside replaces "older", and the line that did not fit opens the new file
  // behind a mark. No line is split between the two.
  EXPECT_EQ(ReadBytes(log.Path()), kBom + line);
  EXPECT_EQ(ReadBytes(log.OlderPath()), almost_full + line);
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"Tandor_CSV.1.log", "Tandor_CSV.log"}));
}

TEST(LogFile, AFolderThatCannotBeMadeDropsTheLineQuietly) {
  ScratchDir dir;
  // A plain file stands where the parent folder would have to be, so creating the folder fails.
  // The line is lost, but the caller sees no exception and the file stays.
  WriteBytes(dir.path() / "Ostwerk", "a file where the folder should be");
  LogFile log(dir.path() / "Ostwerk" / "Tandor_CSV", L"Tandor_CSV", [] { return kMorning; });
  EXPECT_NO_THROW(log.Write(L"verloren"));
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"Ostwerk"}));
}

// The rename fails while a folder that is not empty stands at the older name,
// as it does on Windows while another program holds either file.
TEST(LogFile, WhileTheRenameFailsLinesGoOnUpToTheCapThenOneMarkerThenNothing) {
  ScratchDir dir;
  const std::string line = LogLine(kMorning, L"x");  // 23 bytes
  // The limit holds the mark and four lines, the cap three lines more. Both are derived from the
  // line's size so that each is reached exactly.
  const std::size_t limit = kBom.size() + 4 * line.size();
  const std::size_t cap = kBom.size() + 7 * line.size();
  LogFile log(
      dir.path(), L"Tandor_CSV", [] { return kMorning; }, limit, cap);
  stdfs::create_directories(log.OlderPath() / "held");

  for (int i = 0; i < 4; ++i) log.Write(L"x");
  EXPECT_EQ(stdfs::file_size(log.Path()), limit);
  for (int i = 0; i < 3; ++i) log.Write(L"x");  // past the limit, up to the cap
  EXPECT_EQ(stdfs::file_size(log.Path()), cap);
  const std::string marker = LogLine(kMorning, LogFile::kDroppingMarker);
  // The eighth line would end 23 bytes past the cap. The marker takes its place although it passes
  // the cap itself, and the two writes after it add nothing.
  log.Write(L"x");  // past the cap: the marker instead
  log.Write(L"x");
  log.Write(L"x");
  const std::string held = ReadBytes(log.Path());
  std::string expected = kBom;
  for (int i = 0; i < 7; ++i) expected += line;
  EXPECT_EQ(held, expected + marker);

  // Dropping is not final: with the obstacle gone, the next Write tries the rename again and
  // starts a new file.
  stdfs::remove_all(log.OlderPath());
  log.Write(L"y");  // the rename succeeds again: nothing of the held file is lost
  EXPECT_EQ(ReadBytes(log.OlderPath()), expected + marker);
  EXPECT_EQ(ReadBytes(log.Path()), kBom + LogLine(kMorning, L"y"));
  // With "y" these make four lines, which is exactly the limit, so the new file is measured from
  // its own start and does not move again.
  for (int i = 0; i < 3; ++i) log.Write(L"x");
  EXPECT_EQ(stdfs::file_size(log.Path()), kBom.size() + 4 * line.size());
}

TEST(LogFile, ALogPastTheCapFromAnEarlierRunGetsOneMarkerAndIsNeverEmptied) {
  ScratchDir dir;
  LogFile log(
      dir.path(), L"Tandor_CSV", [] { return kMorning; }, 100, 200);
  // 250 bytes are past both the limit of 100 and the cap of 200 before this object has written
  // anything. It must still leave one marker, and only one, behind the old content.
  const std::string big(250, 'a');
  WriteBytes(log.Path(), big);
  stdfs::create_directories(log.OlderPath() / "held");
  log.Write(L"x");
  log.Write(L"x");
  EXPECT_EQ(ReadBytes(log.Path()), big + LogLine(kMorning, LogFile::kDroppingMarker));
}

}  // namespace
}  // namespace tandor
