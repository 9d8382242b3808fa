#include "Crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <nmmintrin.h>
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

__attribute__((target("sse4.2"))) std::uint32_t crcHardware(const std::uint8_t* p, std::size_t size,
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

bool hasHardwareCrc() {
    static const bool has = __builtin_cpu_supports("sse4.2");
    return has;
}
#endif

}  // namespace

std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc) {
    const auto* p = static_cast<const std::uint8_t*>(data);
#if ORV_CRC32C_HW
    if (hasHardwareCrc()) return ~crcHardware(p, size, ~crc);
#endif
    return ~crcSoftware(p, size, ~crc);
}

}  // namespace orv
