#include "Crc32.h"
#include "Crc32Fold.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ORV_CRC32C_HW 1
#endif

namespace orv {
namespace {

constexpr std::uint32_t kPolynomial = crcfold::kPolynomial;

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

using namespace crcfold;

constexpr Fold kFold16 = foldOver(16), kFold64 = foldOver(64), kFold256 = foldOver(256);

// Carry-less multiplication has a throughput of its own, apart from the CRC
// instruction's: blocks are folded over their first part while three
// instruction streams take the rest, three words each per 256-byte round.
constexpr std::size_t kHybridRounds = 64;
constexpr std::size_t kStreamWordsPerRound = 3;
constexpr std::size_t kHybridVectorBytes = kHybridRounds * 256;
constexpr std::size_t kStreamBytes = kHybridRounds * kStreamWordsPerRound * 8;
constexpr std::size_t kHybridBlock = kHybridVectorBytes + 3 * kStreamBytes;
constexpr std::size_t kPrefetchBytes = 2048;

const ZeroShift& streamShift() {
    static const ZeroShift instance(kStreamBytes);
    return instance;
}

inline __m128i load128(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Consumes whole 64-byte rounds (size >= 64); the state `crc` enters by being
// xored into the first four bytes.
ORV_CRC_CLMUL128_TARGET std::uint32_t fold128(const std::uint8_t*& p, std::size_t& size, std::uint32_t crc) {
    const __m128i k64 = multipliers(kFold64), k16 = multipliers(kFold16);
    __m128i x0 = _mm_xor_si128(load128(p), _mm_cvtsi32_si128(std::int32_t(crc)));
    __m128i x1 = load128(p + 16), x2 = load128(p + 32), x3 = load128(p + 48);
    for (p += 64, size -= 64; size >= 64; p += 64, size -= 64) {
        x0 = foldLane(x0, k64, load128(p));
        x1 = foldLane(x1, k64, load128(p + 16));
        x2 = foldLane(x2, k64, load128(p + 32));
        x3 = foldLane(x3, k64, load128(p + 48));
    }
    return reduceLane(foldLane(foldLane(foldLane(x0, k16, x1), k16, x2), k16, x3));
}

// Four accumulators of 64 consecutive bytes, reduced to the CRC of the 256
// bytes they stand for.
ORV_CRC_CLMUL512_TARGET std::uint32_t reduce512(__m512i x0, __m512i x1, __m512i x2, __m512i x3) {
    const __m512i k64 = multipliers512(kFold64);
    return reduceRegister(foldLanes(foldLanes(foldLanes(x0, k64, x1), k64, x2), k64, x3));
}

ORV_CRC_CLMUL512_TARGET inline __m512i load512(const std::uint8_t* p) { return _mm512_loadu_si512(p); }

// Consumes whole 256-byte rounds (size >= 256).
ORV_CRC_CLMUL512_TARGET std::uint32_t fold512(const std::uint8_t*& p, std::size_t& size, std::uint32_t crc) {
    const __m512i k256 = multipliers512(kFold256);
    __m512i x0 = withState(load512(p), crc), x1 = load512(p + 64), x2 = load512(p + 128), x3 = load512(p + 192);
    for (p += 256, size -= 256; size >= 256; p += 256, size -= 256) {
        x0 = foldLanes(x0, k256, load512(p));
        x1 = foldLanes(x1, k256, load512(p + 64));
        x2 = foldLanes(x2, k256, load512(p + 128));
        x3 = foldLanes(x3, k256, load512(p + 192));
    }
    return reduce512(x0, x1, x2, x3);
}

// One block of kHybridBlock bytes: its first kHybridVectorBytes folded, the
// three streams after them through the instruction, all in one loop.
ORV_CRC_CLMUL512_TARGET std::uint32_t hybridBlock(const std::uint8_t* p, std::uint32_t crc) {
    const __m512i k256 = multipliers512(kFold256);
    const std::uint8_t* s = p + kHybridVectorBytes;
    std::uint64_t c0 = 0, c1 = 0, c2 = 0;
    __m512i x0 = withState(load512(p), crc), x1 = load512(p + 64), x2 = load512(p + 128), x3 = load512(p + 192);
    for (std::size_t r = 0;;) {
        // No lambda here: it would lose the target and with it the inlined instruction.
        for (std::size_t w = 0; w < kStreamWordsPerRound; ++w, s += 8) {
            c0 = crcWord(c0, s);
            c1 = crcWord(c1, s + kStreamBytes);
            c2 = crcWord(c2, s + 2 * kStreamBytes);
        }
        if (++r == kHybridRounds) break;
        const std::uint8_t* q = p + 256 * r;
        // A piece just read has partly left L2 (its source went through it too): fetch ahead,
        // by address (past the end of the buffer there is nothing to fetch, and no fault).
        const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(q) + kPrefetchBytes;
        for (std::uintptr_t line = 0; line < 4; ++line)
            _mm_prefetch(reinterpret_cast<const char*>(ahead + 64 * line), _MM_HINT_T0);
        x0 = foldLanes(x0, k256, load512(q));
        x1 = foldLanes(x1, k256, load512(q + 64));
        x2 = foldLanes(x2, k256, load512(q + 128));
        x3 = foldLanes(x3, k256, load512(q + 192));
    }
    const ZeroShift& shift = streamShift();
    return shift(shift(shift(reduce512(x0, x1, x2, x3)) ^ std::uint32_t(c0)) ^ std::uint32_t(c1)) ^ std::uint32_t(c2);
}

// The instruction alone: three streams over long and then short blocks, then words, then bytes.
__attribute__((target("sse4.2"))) std::uint32_t crcInstruction(const std::uint8_t* p, std::size_t size,
                                                                std::uint32_t crc) {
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

std::uint32_t crcClmul128(const std::uint8_t* p, std::size_t size, std::uint32_t crc) {
    if (size >= 64) crc = fold128(p, size, crc);
    return crcInstruction(p, size, crc);
}

std::uint32_t crcClmul512(const std::uint8_t* p, std::size_t size, std::uint32_t crc) {
    for (; size >= kHybridBlock; p += kHybridBlock, size -= kHybridBlock) crc = hybridBlock(p, crc);
    if (size >= 256) crc = fold512(p, size, crc);
    return crcInstruction(p, size, crc);
}
#endif

Crc32Path detectBestPath() {
#if ORV_CRC32C_HW
    if (!__builtin_cpu_supports("sse4.2")) return Crc32Path::Table;
    if (!__builtin_cpu_supports("pclmul")) return Crc32Path::Instruction;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq")) return Crc32Path::Clmul512;
    return Crc32Path::Clmul128;
#else
    return Crc32Path::Table;
#endif
}

// Continues the reflected, uncomplemented state.
std::uint32_t crcState(Crc32Path path, const std::uint8_t* p, std::size_t size, std::uint32_t state) {
    switch (path) {
#if ORV_CRC32C_HW
    case Crc32Path::Clmul512: return crcClmul512(p, size, state);
    case Crc32Path::Clmul128: return crcClmul128(p, size, state);
    case Crc32Path::Instruction: return crcInstruction(p, size, state);
#endif
    default: return crcSoftware(p, size, state);
    }
}

}  // namespace

Crc32Path crc32BestPath() {
    static const Crc32Path best = detectBestPath();
    return best;
}

bool crc32PathAvailable(Crc32Path path) { return path <= crc32BestPath(); }

std::uint32_t crc32Using(Crc32Path path, const void* data, std::size_t size, std::uint32_t crc) {
    if (!crc32PathAvailable(path)) path = Crc32Path::Table;
    return ~crcState(path, static_cast<const std::uint8_t*>(data), size, ~crc);
}

std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc) {
    return ~crcState(crc32BestPath(), static_cast<const std::uint8_t*>(data), size, ~crc);
}

std::uint32_t crc32WithoutVectors(const void* data, std::size_t size, std::uint32_t crc) {
    return crc32Using(std::min(crc32BestPath(), Crc32Path::Instruction), data, size, crc);
}

}  // namespace orv
