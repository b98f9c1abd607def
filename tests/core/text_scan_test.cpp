#include "text_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tandor {
namespace {

struct Scanner {
  const char* name;
  std::size_t (*find_break)(const char*, std::size_t);
  std::size_t (*copy_to_blank)(char*, const char*, std::size_t);
  std::uint64_t (*break_mask)(const char*);
  bool (*has_non_blank)(const char*, std::size_t);
};

// Each build picks one word form; check every form it can compile.
const Scanner kScanners[] = {
    {"swar", scan::swar::FindBreak, scan::swar::CopyToBlank, scan::swar::BreakMask, scan::swar::HasNonBlank},
#if defined(__SSE2__)
    {"sse2", scan::sse2::FindBreak, scan::sse2::CopyToBlank, scan::sse2::BreakMask, scan::sse2::HasNonBlank},
#endif
};

struct ValueCopier {
  const char* name;
  scan::Copied (*copy)(char*, const char*, std::size_t);
};

// The short way in words of either width, whichever this build's registers
// have, and the long way behind it.
template <class W>
scan::Copied CopyInWords(char* dst, const char* src, std::size_t n) {
  return n < 8 * sizeof(W) ? scan::swar::CopyShortValue<W>(dst, src, scan::SpanOf(n))
                           : scan::swar::CopyLongValue(dst, src, n);
}

const ValueCopier kValueCopiers[] = {
    {"swar", scan::swar::CopyValue},
    {"swar, 32-bit words", CopyInWords<std::uint32_t>},
    {"swar, 64-bit words", CopyInWords<std::uint64_t>},
#if defined(__SSE2__)
    {"sse2", scan::sse2::CopyValue},
#endif
};

struct Trimmer {
  const char* name;
  std::size_t (*copy)(char*, const char*, std::size_t);
};

template <class W>
std::size_t TrimInWords(char* dst, const char* src, std::size_t n) {
  return n < 8 * sizeof(W) ? scan::swar::CopyShortTrimmed<W>(dst, src, scan::SpanOf(n))
                           : scan::CopyLongTrimmed(dst, src, n);
}

const Trimmer kTrimmers[] = {
    {"bytewise", scan::CopyLongTrimmed},
    {"swar", scan::swar::CopyTrimmed},
    {"swar, 32-bit words", TrimInWords<std::uint32_t>},
    {"swar, 64-bit words", TrimInWords<std::uint64_t>},
#if defined(__SSE2__)
    {"sse2", scan::sse2::CopyTrimmed},
#endif
};

// Bytes with the high bit set must not look like a match to the word tricks.
constexpr char kFiller = static_cast<char>(0xA0);

TEST(TextScan, FindBreakFindsTheFirstOfEveryKindAtEveryOffset) {
  for (const auto& s : kScanners) {
    for (const char brk : {'\r', '\n', '\0'}) {
      for (std::size_t n = 0; n <= 40; ++n) {
        for (std::size_t at = 0; at <= n; ++at) {
          std::string text(n, kFiller);
          if (at < n) text[at] = brk;
          if (at + 3 < n) text[at + 3] = '\r';  // a later break must not win
          EXPECT_EQ(s.find_break(text.data(), n), at)
              << s.name << " break " << int(brk) << " n=" << n << " at=" << at;
        }
      }
    }
  }
}

// Every break byte at every place, beside bytes one off them, next to each
// other (a false mark would follow a true one) and alone.
TEST(TextScan, BreakMaskMarksExactlyTheBreakBytes) {
  const char kNear[] = {'\x0c', '\x0b', '\x0e', '\x01', '\x7f', '\x80', '\xff', kFiller};
  for (const auto& s : kScanners) {
    for (const char brk : {'\r', '\n', '\0'}) {
      for (std::size_t at = 0; at < 64; ++at) {
        for (std::size_t second = 0; second <= 64; ++second) {
          std::string text(64, kNear[(at + second) % 8]);
          text[at] = brk;
          if (second < 64) text[second] = second % 2 ? '\n' : '\0';
          EXPECT_EQ(s.break_mask(text.data()), scan::BreakMaskBytewise(text.data(), 64))
              << s.name << " break " << int(brk) << " at " << at << " second " << second;
        }
      }
    }
  }
}

TEST(TextScan, CopyToBlankStopsAtTheFirstBlankWithinTheField) {
  for (const auto& s : kScanners) {
    for (std::size_t n = 0; n <= 40; ++n) {
      for (std::size_t blank = 0; blank <= n + scan::kOverreach; ++blank) {
        // The field is src[0, n); a blank behind it must not cut the value.
        std::string src(n + scan::kOverreach, kFiller);
        for (std::size_t i = 0; i < n; ++i) src[i] = static_cast<char>('A' + i % 26);
        if (blank < src.size()) src[blank] = ' ';
        if (blank + 1 < src.size()) src[blank + 1] = ' ';
        std::string dst(n + scan::kOverreach, '#');
        const std::size_t got = s.copy_to_blank(dst.data(), src.data(), n);
        const std::size_t want = std::min(blank, n);
        ASSERT_EQ(got, want) << s.name << " n=" << n << " blank=" << blank;
        EXPECT_EQ(dst.substr(0, got), src.substr(0, want)) << s.name << " n=" << n << " blank=" << blank;
      }
    }
  }
}

// Blanks, then one other byte anywhere in or behind the field: only one
// inside it counts.
TEST(TextScan, HasNonBlankLooksOnlyInsideTheField) {
  for (const auto& s : kScanners) {
    for (std::size_t n = 0; n <= 40; ++n) {
      for (std::size_t other = 0; other <= n + scan::kOverreach; ++other) {
        std::string src(n + scan::kOverreach, ' ');
        if (other < src.size()) src[other] = other % 2 ? kFiller : '\0';
        EXPECT_EQ(s.has_non_blank(src.data(), n), other < n) << s.name << " n=" << n << " other=" << other;
      }
    }
  }
}

// Every place of the first blank and of one later byte that is no blank, in
// fields short and long for every form; bytes behind the field, blanks or
// not, are no part of it.
TEST(TextScan, CopyValueTellsWhetherTextFollowsTheFirstBlank) {
  for (const auto& s : kValueCopiers) {
    for (std::size_t n = 0; n <= scan::kShortField + 16; ++n) {
      for (std::size_t blank = 0; blank <= n; ++blank) {
        for (std::size_t other = blank + 1; other <= n + 2; ++other) {
          std::string src(n + scan::kOverreach, 'x');
          for (std::size_t i = blank; i < src.size(); ++i) src[i] = i < n || i % 2 ? ' ' : kFiller;
          if (other < src.size()) src[other] = kFiller;
          std::string dst(n + scan::kOverreach, '#');
          const scan::Copied got = s.copy(dst.data(), src.data(), n);
          const bool lost = blank < n && other < n;
          ASSERT_EQ(got.length, blank) << s.name << " n=" << n << " blank=" << blank << " other=" << other;
          EXPECT_EQ(got.lost, lost) << s.name << " n=" << n << " blank=" << blank << " other=" << other;
          EXPECT_EQ(dst.substr(0, blank), src.substr(0, blank)) << s.name << " n=" << n;
        }
      }
    }
  }
}

// Text from `first` up to `end` inside a field of blanks (an inner blank
// too, where there is room), in fields short and long for every form; bytes
// behind the field, blanks or not, are no part of it.
TEST(TextScan, CopyTrimmedDropsTheBlanksInFrontAndBehindOnly) {
  for (const auto& t : kTrimmers) {
    for (std::size_t n = 0; n <= scan::kShortField + 16; ++n) {
      for (std::size_t first = 0; first <= n; ++first) {
        for (std::size_t end = first; end <= n; ++end) {
          std::string src(n + scan::kOverreach, ' ');
          for (std::size_t i = first; i < end; ++i) src[i] = static_cast<char>('a' + i % 26);
          if (end - first > 2) src[first + 1] = ' ';
          for (std::size_t i = n; i < src.size(); ++i) src[i] = i % 2 ? kFiller : ' ';
          std::string dst(n + scan::kOverreach, '#');
          const std::size_t got = t.copy(dst.data(), src.data(), n);
          ASSERT_EQ(got, end - first) << t.name << " n=" << n << " first=" << first << " end=" << end;
          EXPECT_EQ(dst.substr(0, got), src.substr(first, end - first))
              << t.name << " n=" << n << " first=" << first << " end=" << end;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tandor
