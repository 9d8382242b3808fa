// CRC-32C (Castagnoli, reflected; the iSCSI / ext4 checksum). Chosen over the
// zlib polynomial because x86 computes it in hardware, which keeps checksum
// verification well below the cost of reading the texture bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// Continues `crc` (0 to start) over `size` bytes, by the fastest way this
// machine has (chosen once, at the first call).
std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

// The same without carry-less multiplication (for tests).
std::uint32_t crc32WithoutVectors(const void* data, std::size_t size, std::uint32_t crc = 0);

// The ways of computing it, slowest first; each gives the same value.
enum class Crc32Path {
    Table,        // slicing-by-8 tables, any machine
    Instruction,  // the SSE4.2 crc32 instruction on three interleaved streams
    Clmul128,     // PCLMULQDQ folding of 64-byte rounds
    Clmul512,     // VPCLMULQDQ folding of 256-byte rounds beside three instruction streams
};

bool crc32PathAvailable(Crc32Path path);
Crc32Path crc32BestPath();
// Runs one path (which must be available) whatever crc32 would choose.
std::uint32_t crc32Using(Crc32Path path, const void* data, std::size_t size, std::uint32_t crc = 0);

}  // namespace orv
