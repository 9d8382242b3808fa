#include "Crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ORV_CRC32C_HW 1
#endif

namespace orv {
namespace {

constexpr std::uint32_t kPolynomial = 0x82F63B78u;  // reflected Castagnoli

// Slicing-by-8 tables for machines without the instruction.
struct Tables {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    Tables() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? (kPolynomial ^ (c >> 1)) : (c >> 1);
            t[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFFu];
    }
};

const Tables& tables() {
    static const Tables instance;
    return instance;
}

std::uint32_t crcSoftware(const std::uint8_t* p, std::size_t size, std::uint32_t crc) {
    const auto& t = tables().t;
    while (size >= 8) {
        const std::uint32_t lo = crc ^ (std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                        (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24));
        const std::uint32_t hi =
            std::uint32_t(p[4]) | (std::uint32_t(p[5]) << 8) | (std::uint32_t(p[6]) << 16) | (std::uint32_t(p[7]) << 24);
        crc = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFFu] ^ t[2][(hi >> 8) & 0xFFu] ^ t[1][(hi >> 16) & 0xFFu] ^ t[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    while (size--) crc = t[0][(crc ^ *p++) & 0xFFu] ^ (crc >> 8);
    return crc;
}

#if ORV_CRC32C_HW
// The instruction has a latency of three cycles but issues every cycle, so
// three independent streams over adjacent blocks run three times as fast; the
// block CRCs are then joined by advancing one over the other's length.
constexpr std::size_t kLongBlock = 8192;
constexpr std::size_t kShortBlock = 256;

// Operator that advances a CRC state over `bytes` zero bytes, as 4 tables of
// 256 entries (one per byte of the state). Built by squaring the one-bit
// operator, a 32 x 32 matrix over GF(2).
struct ZeroShift {
    std::array<std::array<std::uint32_t, 256>, 4> t{};

    static std::uint32_t times(const std::array<std::uint32_t, 32>& m, std::uint32_t v) {
        std::uint32_t sum = 0;
        for (int i = 0; v; v >>= 1, ++i)
            if (v & 1u) sum ^= m[std::size_t(i)];
        return sum;
    }
    static std::array<std::uint32_t, 32> square(const std::array<std::uint32_t, 32>& m) {
        std::array<std::uint32_t, 32> r{};
        for (std::size_t i = 0; i < 32; ++i) r[i] = times(m, m[i]);
        return r;
    }
    explicit ZeroShift(std::size_t bytes) {
        std::array<std::uint32_t, 32> op{};  // one zero bit
        op[0] = kPolynomial;
        for (std::size_t i = 1; i < 32; ++i) op[i] = 1u << (i - 1);
        op = square(square(square(op)));  // one zero byte
        std::array<std::uint32_t, 32> result{};
        for (std::size_t i = 0; i < 32; ++i) result[i] = 1u << i;
        for (std::size_t n = bytes; n; n >>= 1, op = square(op))
            if (n & 1u) {
                std::array<std::uint32_t, 32> next{};
                for (std::size_t i = 0; i < 32; ++i) next[i] = times(op, result[i]);
                result = next;
            }
        for (std::uint32_t b = 0; b < 256; ++b)
            for (int k = 0; k < 4; ++k) t[std::size_t(k)][b] = times(result, b << (8 * k));
    }
    std::uint32_t operator()(std::uint32_t crc) const {
        return t[0][crc & 0xFFu] ^ t[1][(crc >> 8) & 0xFFu] ^ t[2][(crc >> 16) & 0xFFu] ^ t[3][crc >> 24];
    }
};

const ZeroShift& longShift() {
    static const ZeroShift instance(kLongBlock);
    return instance;
}
const ZeroShift& shortShift() {
    static const ZeroShift instance(kShortBlock);
    return instance;
}

__attribute__((target("sse4.2"))) inline std::uint64_t crcWord(std::uint64_t crc, const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);  // unaligned-safe; the host is little-endian here
    return _mm_crc32_u64(crc, word);
}

// Three adjacent blocks of `block` bytes per round; returns the bytes consumed.
__attribute__((target("sse4.2"))) std::size_t crcThreeWay(const std::uint8_t*& p, std::size_t size,
                                                           std::uint64_t& crc, std::size_t block,
                                                           const ZeroShift& shift) {
    std::size_t done = 0;
    while (size - done >= 3 * block) {
        std::uint64_t c0 = crc, c1 = 0, c2 = 0;
        for (std::size_t i = 0; i < block; i += 8) {
            c0 = crcWord(c0, p + i);
            c1 = crcWord(c1, p + block + i);
            c2 = crcWord(c2, p + 2 * block + i);
        }
        crc = shift(shift(std::uint32_t(c0)) ^ std::uint32_t(c1)) ^ std::uint32_t(c2);
        p += 3 * block;
        done += 3 * block;
    }
    return done;
}

// Carry-less multiplication folds 64-byte blocks forward: a 16-byte lane
// followed by D more bytes has the CRC of clmul(low half, kLow) xor
// clmul(high half, kHigh) followed by D - 16 bytes less, for the pair (kLow,
// kHigh) of distance D (solved over GF(2) for CRC-32C; any solution serves).
// Four 512-bit accumulators fold 256 bytes per round, far more per cycle than
// the CRC instruction; the 16 bytes left over go through the instruction.
constexpr std::uint64_t kFold16Low = 0x3743F7BD00000000u, kFold16High = 0x3171D43000000000u;
constexpr std::uint64_t kFold64Low = 0x1C19243B00000000u, kFold64High = 0x75BBA45B00000000u;
constexpr std::uint64_t kFold256Low = 0xE9A5D8BE00000000u, kFold256High = 0x1426A81500000000u;
constexpr std::size_t kVectorMinimum = 1024;

#define ORV_CRC_VECTOR_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.2")))

ORV_CRC_VECTOR_TARGET inline __m512i foldLanes(__m512i x, __m512i k) {
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11));
}

ORV_CRC_VECTOR_TARGET inline __m512i foldLanes(__m512i x, __m512i k, __m512i next) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), next,
                                     0x96);  // three-way xor
}

ORV_CRC_VECTOR_TARGET inline __m128i foldLane(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Consumes whole 256-byte rounds (size >= 256) and returns the CRC state after
// them; the state `crc` enters by being xored into the first four bytes.
ORV_CRC_VECTOR_TARGET std::uint32_t crcVector(const std::uint8_t*& p, std::size_t& size, std::uint32_t crc) {
    const __m512i k256 = _mm512_set_epi64(std::int64_t(kFold256High), std::int64_t(kFold256Low),
                                          std::int64_t(kFold256High), std::int64_t(kFold256Low),
                                          std::int64_t(kFold256High), std::int64_t(kFold256Low),
                                          std::int64_t(kFold256High), std::int64_t(kFold256Low));
    const __m512i k64 = _mm512_set_epi64(std::int64_t(kFold64High), std::int64_t(kFold64Low), std::int64_t(kFold64High),
                                         std::int64_t(kFold64Low), std::int64_t(kFold64High), std::int64_t(kFold64Low),
                                         std::int64_t(kFold64High), std::int64_t(kFold64Low));
    const __m128i k16 = _mm_set_epi64x(std::int64_t(kFold16High), std::int64_t(kFold16Low));
    __m512i x0 = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                          std::int32_t(crc)));
    __m512i x1 = _mm512_loadu_si512(p + 64);
    __m512i x2 = _mm512_loadu_si512(p + 128);
    __m512i x3 = _mm512_loadu_si512(p + 192);
    p += 256;
    size -= 256;
    for (; size >= 256; p += 256, size -= 256) {
        x0 = foldLanes(x0, k256, _mm512_loadu_si512(p));
        x1 = foldLanes(x1, k256, _mm512_loadu_si512(p + 64));
        x2 = foldLanes(x2, k256, _mm512_loadu_si512(p + 128));
        x3 = foldLanes(x3, k256, _mm512_loadu_si512(p + 192));
    }
    __m512i x = _mm512_xor_si512(foldLanes(x0, k64), x1);
    x = _mm512_xor_si512(foldLanes(x, k64), x2);
    x = _mm512_xor_si512(foldLanes(x, k64), x3);
    // The zero-masked extraction: the plain one trips GCC's uninitialised-use warning.
    __m128i v = _mm512_maskz_extracti32x4_epi32(0xF, x, 0);
    v = foldLane(v, k16, _mm512_maskz_extracti32x4_epi32(0xF, x, 1));
    v = foldLane(v, k16, _mm512_maskz_extracti32x4_epi32(0xF, x, 2));
    v = foldLane(v, k16, _mm512_maskz_extracti32x4_epi32(0xF, x, 3));
    const std::uint64_t c = _mm_crc32_u64(0, std::uint64_t(_mm_cvtsi128_si64(v)));
    return std::uint32_t(_mm_crc32_u64(c, std::uint64_t(_mm_extract_epi64(v, 1))));
}

bool hasVectorCrc() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq") &&
                            __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.2");
    return has;
}

__attribute__((target("sse4.2"))) std::uint32_t crcHardware(const std::uint8_t* p, std::size_t size,
                                                             std::uint32_t crc, bool vectors) {
    if (vectors && size >= kVectorMinimum && hasVectorCrc()) crc = crcVector(p, size, crc);
    std::uint64_t c = crc;
    size -= crcThreeWay(p, size, c, kLongBlock, longShift());
    size -= crcThreeWay(p, size, c, kShortBlock, shortShift());
    while (size >= 8) {
        c = crcWord(c, p);
        p += 8;
        size -= 8;
    }
    std::uint32_t c32 = std::uint32_t(c);
    while (size--) c32 = _mm_crc32_u8(c32, *p++);
    return c32;
}

bool hasHardwareCrc() {
    static const bool has = __builtin_cpu_supports("sse4.2");
    return has;
}
#endif

}  // namespace

std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc) {
    const auto* p = static_cast<const std::uint8_t*>(data);
#if ORV_CRC32C_HW
    if (hasHardwareCrc()) return ~crcHardware(p, size, ~crc, true);
#endif
    return ~crcSoftware(p, size, ~crc);
}

std::uint32_t crc32WithoutVectors(const void* data, std::size_t size, std::uint32_t crc) {
    const auto* p = static_cast<const std::uint8_t*>(data);
#if ORV_CRC32C_HW
    if (hasHardwareCrc()) return ~crcHardware(p, size, ~crc, false);
#endif
    return ~crcSoftware(p, size, ~crc);
}

}  // namespace orv
