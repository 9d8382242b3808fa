// CRC-32C folding by carry-less multiplication, for loops that checksum bytes
// while they do something else with them (Crc32.cpp, the colour conversion).
//
// A 16-byte lane A followed by D bits contributes A x^D to the message, and
// with its low quadword holding the higher-degree half H (reflected order),
// A x^D = H (x^(D+64) mod P) + L (x^D mod P) modulo P. The two products fit a
// lane, so moving a lane forward is two multiplications and xors into the lane
// D bits on; the last lane goes through the CRC instruction, which reduces it.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ORV_CRC_FOLDING 1
#endif

namespace orv {
namespace crcfold {

constexpr std::uint32_t kPolynomial = 0x82F63B78u;  // reflected Castagnoli

// x^n mod P, reflected: bit 31 - e holds the coefficient of x^e.
constexpr std::uint32_t xPowerModP(std::uint64_t n) {
    std::uint32_t r = 0x80000000u;
    for (; n > 0; --n) r = (r & 1u) ? (r >> 1) ^ kPolynomial : r >> 1;
    return r;
}

// The 64-bit multiplier for x^n mod P. The product of two reflected operands
// reads as a lane one degree higher than it is, hence n - 1.
constexpr std::uint64_t laneMultiplier(std::uint64_t n) { return std::uint64_t(xPowerModP(n - 1)) << 32; }

struct Fold {
    std::uint64_t low, high;  // for the lane's low and high quadwords
};

// Moves a lane forward over `bytes` bytes.
constexpr Fold foldOver(std::size_t bytes) { return {laneMultiplier(8 * bytes + 64), laneMultiplier(8 * bytes)}; }

#if ORV_CRC_FOLDING
#define ORV_CRC_CLMUL128_TARGET __attribute__((target("pclmul,sse4.2")))
#define ORV_CRC_CLMUL512_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.2")))

ORV_CRC_CLMUL128_TARGET inline __m128i foldLane(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

ORV_CRC_CLMUL128_TARGET inline __m128i multipliers(const Fold& f) {
    return _mm_set_epi64x(std::int64_t(f.high), std::int64_t(f.low));
}

// CRC of the 16 bytes of `v` from state 0: v x^32 mod P.
ORV_CRC_CLMUL128_TARGET inline std::uint32_t reduceLane(__m128i v) {
    const std::uint64_t c = _mm_crc32_u64(0, std::uint64_t(_mm_cvtsi128_si64(v)));
    return std::uint32_t(_mm_crc32_u64(c, std::uint64_t(_mm_extract_epi64(v, 1))));
}

ORV_CRC_CLMUL512_TARGET inline __m512i foldLanes(__m512i x, __m512i k, __m512i next) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), next,
                                     0x96);  // three-way xor
}

ORV_CRC_CLMUL512_TARGET inline __m512i multipliers512(const Fold& f) {
    const auto h = std::int64_t(f.high), l = std::int64_t(f.low);
    return _mm512_set_epi64(h, l, h, l, h, l, h, l);
}

// The first 64 bytes of a run with the state `crc` entering: xored into the first four.
ORV_CRC_CLMUL512_TARGET inline __m512i withState(__m512i first, std::uint32_t crc) {
    return _mm512_xor_si512(first, _mm512_zextsi128_si512(_mm_cvtsi32_si128(std::int32_t(crc))));
}

// 64 consecutive bytes in one register, reduced to their CRC from state 0.
ORV_CRC_CLMUL512_TARGET inline std::uint32_t reduceRegister(__m512i x) {
    const __m128i k16 = multipliers(foldOver(16));
    // The zero-masked extraction: the plain one trips GCC's uninitialised-use warning.
    __m128i v = _mm512_maskz_extracti32x4_epi32(0xF, x, 0);
    v = foldLane(v, k16, _mm512_maskz_extracti32x4_epi32(0xF, x, 1));
    v = foldLane(v, k16, _mm512_maskz_extracti32x4_epi32(0xF, x, 2));
    v = foldLane(v, k16, _mm512_maskz_extracti32x4_epi32(0xF, x, 3));
    return reduceLane(v);
}
#endif

}  // namespace crcfold
}  // namespace orv
