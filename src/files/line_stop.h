// The scan for the bytes that end a line's text (CR, LF, Ctrl-Z) and for a
// "|" before them. A pass spends most of its time here, so it looks at 16
// bytes at a time with SSE2 on x86 and NEON on 64-bit ARM, and 8 at a time
// in a 64-bit word elsewhere (32-bit ARM, other processors, the portable
// build). All give what the byte loop gives; tests check it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "files/textfile.h"

#if defined(__SSE2__) && !defined(FILSIFT_PORTABLE)
#include <emmintrin.h>
#define FILSIFT_SCAN_SSE2 1
#elif defined(__aarch64__) && defined(__ARM_NEON) && !defined(FILSIFT_PORTABLE)
#include <arm_neon.h>
#define FILSIFT_SCAN_NEON 1
#endif

namespace filsift {

inline bool IsLineStop(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

// One byte at a time: the rule the faster scans keep to.
inline const char* FindLineStopBytes(const char* p, const char* limit, bool& bar) {
  for (; p < limit; ++p) {
    if (IsLineStop(*p)) return p;
    if (*p == '|') bar = true;
  }
  return limit;
}

namespace line_stop {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;
constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;

// The high bit of every byte of w that is 0, exactly: no carry crosses from
// one byte into the next, so it holds in either byte order.
inline uint64_t ZeroBytes(uint64_t w) { return ~(((w & kLow7) + kLow7) | w | kLow7); }

// Not 0 when a byte of w is 0, or below `n` (n at most 128); a borrow may
// flag bytes after a true one, so only "none" is exact.
inline uint64_t AnyZero(uint64_t w) { return (w - kOnes) & ~w & kHigh; }
inline uint64_t AnyBelow(uint64_t w, uint8_t n) { return (w - kOnes * n) & ~w & kHigh; }

// The first flagged byte in memory order, and the bytes before it.
inline unsigned FirstByte(uint64_t flags) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<unsigned>(std::countr_zero(flags)) / 8;
  else
    return static_cast<unsigned>(std::countl_zero(flags)) / 8;
}
inline uint64_t BytesBefore(unsigned at) {
  if (at == 0) return 0;
  if constexpr (std::endian::native == std::endian::little)
    return ~0ull >> (64 - 8 * at);
  else
    return ~0ull << (64 - 8 * at);
}

}  // namespace line_stop

// Eight bytes at a time in a 64-bit word. Ordinary text has no byte below
// 0x20 (the three stops are 0x0A, 0x0D and 0x1A) and seldom a "|": one quick
// look tells, and only a word that has one is looked at byte by byte.
inline const char* FindLineStopWords(const char* p, const char* limit, bool& bar) {
  using namespace line_stop;
  while (limit - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    const uint64_t pipe = w ^ (kOnes * '|');
    if (AnyBelow(w, 0x20) != 0) {
      const uint64_t stops =
          ZeroBytes(w ^ (kOnes * '\r')) | ZeroBytes(w ^ (kOnes * '\n')) | ZeroBytes(w ^ (kOnes * kCtrlZ));
      if (stops != 0) {
        const unsigned at = FirstByte(stops);
        if ((ZeroBytes(pipe) & BytesBefore(at)) != 0) bar = true;
        return p + at;
      }
    }
    if (AnyZero(pipe) != 0) bar = true;
    p += 8;
  }
  return FindLineStopBytes(p, limit, bar);
}

// The first CR, LF or Ctrl-Z in [p, limit), or limit when there is none;
// `bar` is set when a "|" stands before it.
inline const char* FindLineStop(const char* p, const char* limit, bool& bar) {
#if defined(FILSIFT_SCAN_SSE2)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i mark = _mm_set1_epi8(kCtrlZ);
  const __m128i pipe = _mm_set1_epi8('|');
  while (limit - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                      _mm_cmpeq_epi8(v, mark));
    const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
    const unsigned bars = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, pipe)));
    if (stops != 0) {
      const int at = __builtin_ctz(stops);
      if ((bars & ((1u << at) - 1)) != 0) bar = true;
      return p + at;
    }
    if (bars != 0) bar = true;
    p += 16;
  }
  return FindLineStopBytes(p, limit, bar);
#elif defined(FILSIFT_SCAN_NEON)
  const uint8x16_t cr = vdupq_n_u8('\r');
  const uint8x16_t lf = vdupq_n_u8('\n');
  const uint8x16_t mark = vdupq_n_u8(static_cast<uint8_t>(kCtrlZ));
  const uint8x16_t pipe = vdupq_n_u8('|');
  while (limit - p >= 16) {
    const uint8x16_t v = vld1q_u8(reinterpret_cast<const uint8_t*>(p));
    const uint8x16_t stop = vorrq_u8(vorrq_u8(vceqq_u8(v, cr), vceqq_u8(v, lf)), vceqq_u8(v, mark));
    // Four bits for each byte, in order: the 16 answers in one word.
    const uint64_t stops =
        vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(stop), 4)), 0);
    const uint64_t bars =
        vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(vceqq_u8(v, pipe)), 4)), 0);
    if (stops != 0) {
      const unsigned at = static_cast<unsigned>(std::countr_zero(stops)) / 4;
      if ((bars & ((1ull << (4 * at)) - 1)) != 0) bar = true;
      return p + at;
    }
    if (bars != 0) bar = true;
    p += 16;
  }
  return FindLineStopBytes(p, limit, bar);
#else
  return FindLineStopWords(p, limit, bar);
#endif
}

}  // namespace filsift
