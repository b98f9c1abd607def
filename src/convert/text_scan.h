#pragma once
// The searches of the conversion's hot path, several bytes at a time. Lines
// and fields are short, so a call to memchr per search would cost more than
// the search itself. Both word forms stay compiled everywhere so that tests
// check the one a build does not pick.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tandor::scan {

// A value copied: its length, and whether anything but blanks followed its
// first blank within the field, lost to the cut.
struct Copied {
  std::size_t length = 0;
  std::uint64_t lost = 0;  // 1 or 0
};

// Loads of CopyToBlank may reach this many bytes behind the field, and its
// stores as far behind the value's place.
inline constexpr std::size_t kOverreach = 16;

// Fields shorter than this take the short way of CopyValue.
inline constexpr std::size_t kShortField = 64;

// A field's length, and what CopyValue needs of it, worked out once.
struct Span {
  std::size_t n = 0;
  // The field's bits of a blank mask: the n lowest for a short field, all
  // for a long one. Above 0xFFFF when one vector does not hold it.
  std::uint64_t inside = 0;
};
inline constexpr Span SpanOf(std::size_t n) {
  return {n, n < kShortField ? (std::uint64_t{1} << n) - 1 : ~std::uint64_t{0}};
}

inline bool IsBreak(char c) {
  return c == '\r' || c == '\n' || c == '\0';
}

inline std::size_t FindBreakBytewise(const char* p, std::size_t n, std::size_t i = 0) {
  while (i < n && !IsBreak(p[i])) ++i;
  return i;
}

// Bit k set when p[k] is a CR, LF or zero byte, for k below n (at most 64).
inline std::uint64_t BreakMaskBytewise(const char* p, std::size_t n) {
  std::uint64_t mask = 0;
  for (std::size_t k = 0; k < n; ++k) mask |= std::uint64_t{IsBreak(p[k])} << k;
  return mask;
}

// Copies the n bytes at src without the blanks in front and behind to dst
// and answers how many that were. Byte by byte, for long fields: exact
// loads and stores.
[[gnu::noinline]] inline std::size_t CopyLongTrimmed(char* dst, const char* src, std::size_t n) {
  std::size_t first = 0;
  while (first < n && src[first] == ' ') ++first;
  std::size_t end = n;
  while (end > first && src[end - 1] == ' ') --end;
  std::memcpy(dst, src + first, end - first);
  return end - first;
}

// Eight bytes in one integer: the lowest marked byte is exact, the marks
// above it may be false (a borrow runs on), so only the lowest is used.
namespace swar {

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kHighs = 0x8080808080808080u;
inline constexpr bool kUsable = std::endian::native == std::endian::little;

inline std::uint64_t Load(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
inline std::uint64_t ZeroBytes(std::uint64_t w) {
  return (w - kOnes) & ~w & kHighs;
}

// The first CR, LF or zero byte in [p, p + n), or n.
inline std::size_t FindBreak(const char* p, std::size_t n) {
  std::size_t i = 0;
  if constexpr (kUsable) {
    for (; n - i >= 8; i += 8) {
      const std::uint64_t w = Load(p + i);
      const std::uint64_t hit = ZeroBytes(w ^ (kOnes * '\r')) | ZeroBytes(w ^ (kOnes * '\n')) | ZeroBytes(w);
      if (hit) return i + static_cast<std::size_t>(std::countr_zero(hit)) / 8;
    }
  }
  return FindBreakBytewise(p, n, i);
}

// A high bit for every zero byte, and no other: exact, unlike ZeroBytes.
inline std::uint64_t ExactZeroBytes(std::uint64_t w) {
  constexpr std::uint64_t kLows = ~kHighs;
  return ~(((w & kLows) + kLows) | w | kLows);
}

// BreakMaskBytewise of the 64 bytes at p.
inline std::uint64_t BreakMask(const char* p) {
  if constexpr (!kUsable) return BreakMaskBytewise(p, 64);
  std::uint64_t mask = 0;
#pragma GCC unroll 8  // -O2 leaves this loop rolled; it runs for every 64 bytes
  for (std::size_t i = 0; i < 64; i += 8) {
    const std::uint64_t w = Load(p + i);
    const std::uint64_t hit =
        ExactZeroBytes(w ^ (kOnes * '\r')) | ExactZeroBytes(w ^ (kOnes * '\n')) | ExactZeroBytes(w);
    // Gathers the eight high bits into the top byte, lowest byte lowest.
    mask |= (((hit >> 7) * 0x0102040810204080u) >> 56) << i;
  }
  return mask;
}

// Copies the n bytes at src up to their first blank to dst and answers how
// many that were. Reads and writes whole words: up to kOverreach bytes more.
// The last word needs no branch on its blank, so a field that fits one word
// costs no misprediction.
inline std::size_t CopyToBlank(char* dst, const char* src, std::size_t n) {
  if constexpr (kUsable) {
    for (std::size_t i = 0;; i += 8) {
      const std::uint64_t w = Load(src + i);
      std::memcpy(dst + i, &w, 8);
      const auto first = static_cast<std::size_t>(std::countr_zero(ZeroBytes(w ^ (kOnes * ' ')))) / 8;
      if (n - i <= 8) return i + std::min(first, n - i);
      if (first < 8) return i + first;
    }
  } else {
    std::size_t i = 0;
    for (; i < n && src[i] != ' '; ++i) dst[i] = src[i];
    return i;
  }
}

// Whether any of the n bytes at p is not a blank. Loads whole words: up to
// kOverreach bytes more.
inline bool HasNonBlank(const char* p, std::size_t n) {
  if constexpr (kUsable) {
    for (std::size_t i = 0; i < n; i += 8) {
      std::uint64_t other = Load(p + i) ^ (kOnes * ' ');
      if (n - i < 8) other &= (std::uint64_t{1} << (8 * (n - i))) - 1;
      if (other) return true;
    }
    return false;
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      if (p[i] != ' ') return true;
    }
    return false;
  }
}

// CopyToBlank that also tells whether text was lost behind the blank.
[[gnu::noinline]] inline Copied CopyLongValue(char* dst, const char* src, std::size_t n) {
  const std::size_t length = CopyToBlank(dst, src, n);
  return {length, length < n && HasNonBlank(src + length + 1, n - length - 1)};
}

// The high bits of hit's bytes as the low bits of the answer, lowest byte
// lowest. No two partial products meet, so nothing carries.
template <class W>
inline W GatherHighBits(W hit) {
  if constexpr (sizeof(W) == 8) {
    return ((hit >> 7) * 0x0102040810204080u) >> 56;
  } else {
    return (((hit >> 7) * 0x00204081u) >> 21) & 0xFu;
  }
}

// CopyValue for a field narrower than W has bits, in words of W: every
// blank of the field goes into one mask, so neither the value's end nor the
// loss takes a branch on the data, as a mispredicted branch costs more than
// the words. W is the width of the machine's registers; tests use both.
template <class W>
[[gnu::always_inline]] inline Copied CopyShortValue(char* dst, const char* src, Span field) {
  constexpr std::size_t kBytes = sizeof(W);
  constexpr auto kBlanks = static_cast<W>(kOnes * ' ');
  constexpr auto kLows = static_cast<W>(~kHighs);
  W blanks = 0;
  std::size_t i = 0;
  do {
    W w;
    std::memcpy(&w, src + i, kBytes);
    std::memcpy(dst + i, &w, kBytes);
    const W x = w ^ kBlanks;
    blanks |= GatherHighBits<W>(static_cast<W>(~(((x & kLows) + kLows) | x | kLows))) << i;
    i += kBytes;
  } while (i < field.n);
  const auto inside = static_cast<W>(field.inside);
  const auto first = static_cast<unsigned>(std::countr_zero(static_cast<W>(blanks | (inside + 1))));
  // Text kept behind the blank leaves a bit; the shifted mask has no top bit.
  const auto kept = static_cast<W>((~blanks & inside) >> first);
  return {first, static_cast<W>(-kept) >> (8 * kBytes - 1)};
}

// CopyLongTrimmed for a field narrower than W has bits: one mask of the
// field's blanks gives where its text begins and ends, and the field's width
// in words is copied from there, so that no branch depends on the data.
// Loads and stores reach at most a word behind the field's width.
template <class W>
[[gnu::always_inline]] inline std::size_t CopyShortTrimmed(char* dst, const char* src, Span field) {
  constexpr std::size_t kBytes = sizeof(W);
  constexpr auto kBlanks = static_cast<W>(kOnes * ' ');
  constexpr auto kLows = static_cast<W>(~kHighs);
  W blanks = 0;
  std::size_t i = 0;
  do {
    W w;
    std::memcpy(&w, src + i, kBytes);
    const W x = w ^ kBlanks;
    blanks |= GatherHighBits<W>(static_cast<W>(~(((x & kLows) + kLows) | x | kLows))) << i;
    i += kBytes;
  } while (i < field.n);
  const auto text = static_cast<W>(~blanks & static_cast<W>(field.inside));
  const std::size_t first = text == 0 ? 0 : static_cast<std::size_t>(std::countr_zero(text));
  const std::size_t length = text == 0 ? 0 : static_cast<std::size_t>(std::bit_width(text)) - first;
  // A word the value does not reach may come from anywhere in the field.
  for (std::size_t k = 0; k < field.n; k += kBytes) {
    W w;
    std::memcpy(&w, src + std::min(first + k, field.n - 1), kBytes);
    std::memcpy(dst + k, &w, kBytes);
  }
  return length;
}

using Word = std::conditional_t<(sizeof(void*) >= 8), std::uint64_t, std::uint32_t>;

[[gnu::always_inline]] inline Copied CopyValue(char* dst, const char* src, Span field) {
  if constexpr (kUsable) {
    if (field.n < 8 * sizeof(Word)) return CopyShortValue<Word>(dst, src, field);
  }
  return CopyLongValue(dst, src, field.n);
}
inline Copied CopyValue(char* dst, const char* src, std::size_t n) {
  return CopyValue(dst, src, SpanOf(n));
}

[[gnu::always_inline]] inline std::size_t CopyTrimmed(char* dst, const char* src, Span field) {
  if constexpr (kUsable) {
    if (field.n < 8 * sizeof(Word)) return CopyShortTrimmed<Word>(dst, src, field);
  }
  return CopyLongTrimmed(dst, src, field.n);
}
inline std::size_t CopyTrimmed(char* dst, const char* src, std::size_t n) {
  return CopyTrimmed(dst, src, SpanOf(n));
}

}  // namespace swar

#if defined(__SSE2__)
namespace sse2 {

inline __m128i Load(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline unsigned Matches(__m128i v, char c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}

inline std::size_t FindBreak(const char* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 16; i += 16) {
    const __m128i v = Load(p + i);
    const unsigned hit = Matches(v, '\r') | Matches(v, '\n') | Matches(v, '\0');
    if (hit) return i + static_cast<std::size_t>(std::countr_zero(hit));
  }
  return FindBreakBytewise(p, n, i);
}

inline std::uint64_t BreakMask(const char* p) {
  std::uint64_t mask = 0;
#pragma GCC unroll 4  // -O2 leaves this loop rolled; it runs for every 64 bytes
  for (std::size_t i = 0; i < 64; i += 16) {
    const __m128i v = Load(p + i);
    mask |= std::uint64_t{Matches(v, '\r') | Matches(v, '\n') | Matches(v, '\0')} << i;
  }
  return mask;
}

inline std::size_t CopyToBlank(char* dst, const char* src, std::size_t n) {
  for (std::size_t i = 0;; i += 16) {
    const __m128i v = Load(src + i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
    const unsigned hit = Matches(v, ' ');
    if (n - i <= 16) return i + static_cast<std::size_t>(std::countr_zero(hit | (1u << (n - i))));
    if (hit) return i + static_cast<std::size_t>(std::countr_zero(hit));
  }
}

inline bool HasNonBlank(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 16) {
    unsigned other = ~Matches(Load(p + i), ' ') & 0xFFFFu;
    if (n - i < 16) other &= (1u << (n - i)) - 1;
    if (other) return true;
  }
  return false;
}

// A field of kShortField bytes or more, which is rare: the same two steps
// as in words.
inline Copied CopyLongValue(char* dst, const char* src, std::size_t n) {
  const std::size_t length = CopyToBlank(dst, src, n);
  return {length, length < n && HasNonBlank(src + length + 1, n - length - 1)};
}

// Fields are short: below kShortField bytes every blank of the field goes
// into one mask, so neither the value's end nor the loss takes a branch on
// the data. The branches on the length depend on the field alone, so they
// are predicted.
[[gnu::always_inline]] inline Copied CopyValue(char* dst, const char* src, Span field) {
  const __m128i v = Load(src);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
  std::uint64_t blanks = Matches(v, ' ');
  if (field.inside > 0xFFFF) [[unlikely]] {
    if (field.n >= kShortField) return CopyLongValue(dst, src, field.n);
    const __m128i w = Load(src + 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), w);
    blanks |= std::uint64_t{Matches(w, ' ')} << 16;
    for (std::size_t i = 32; i < field.n; i += 16) {
      const __m128i x = Load(src + i);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), x);
      blanks |= std::uint64_t{Matches(x, ' ')} << i;
    }
  }
  // Not zero: a short field has its end bit.
  const auto first = static_cast<unsigned>(__builtin_ctzll(blanks | (field.inside + 1)));
  // Text kept behind the blank leaves a bit; the shifted mask has no top bit.
  return {first, -((~blanks & field.inside) >> first) >> 63};
}
inline Copied CopyValue(char* dst, const char* src, std::size_t n) {
  return CopyValue(dst, src, SpanOf(n));
}

// The blanks of a short field in one mask, as in CopyValue; the field's
// width in vectors is copied from its first byte of text, so that no branch
// depends on the data. A vector the value does not reach may come from
// anywhere in the field.
[[gnu::always_inline]] inline std::size_t CopyTrimmed(char* dst, const char* src, Span field) {
  std::uint64_t blanks = Matches(Load(src), ' ');
  if (field.inside > 0xFFFF) [[unlikely]] {
    if (field.n >= kShortField) return CopyLongTrimmed(dst, src, field.n);
    for (std::size_t i = 16; i < field.n; i += 16) blanks |= std::uint64_t{Matches(Load(src + i), ' ')} << i;
  }
  const std::uint64_t text = ~blanks & field.inside;
  const std::size_t first = text == 0 ? 0 : static_cast<std::size_t>(std::countr_zero(text));
  const std::size_t length = text == 0 ? 0 : static_cast<std::size_t>(std::bit_width(text)) - first;
  for (std::size_t k = 0; k < field.n; k += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), Load(src + std::min(first + k, field.n - 1)));
  return length;
}
inline std::size_t CopyTrimmed(char* dst, const char* src, std::size_t n) {
  return CopyTrimmed(dst, src, SpanOf(n));
}

}  // namespace sse2
namespace fastest = sse2;
#else
namespace fastest = swar;
#endif

inline std::size_t FindBreak(const char* p, std::size_t n) {
  return fastest::FindBreak(p, n);
}
inline std::uint64_t BreakMask(const char* p) {
  return fastest::BreakMask(p);
}
inline Copied CopyValue(char* dst, const char* src, std::size_t n) {
  return fastest::CopyValue(dst, src, n);
}
[[gnu::always_inline]] inline Copied CopyValue(char* dst, const char* src, Span field) {
  return fastest::CopyValue(dst, src, field);
}
// The field's text without the blanks in front and behind, copied as
// CopyValue copies: the same reach behind the field and the value.
inline std::size_t CopyTrimmed(char* dst, const char* src, std::size_t n) {
  return fastest::CopyTrimmed(dst, src, n);
}
[[gnu::always_inline]] inline std::size_t CopyTrimmed(char* dst, const char* src, Span field) {
  return fastest::CopyTrimmed(dst, src, field);
}

}  // namespace tandor::scan
