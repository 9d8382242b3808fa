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
__attribute__((target("sse4.2"))) std::uint32_t crcHardware(const std::uint8_t* p, std::size_t size,
                                                             std::uint32_t crc) {
    std::uint64_t c = crc;
    while (size >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);  // unaligned-safe; the host is little-endian here
        c = _mm_crc32_u64(c, word);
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
