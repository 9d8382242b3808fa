// CRC-32C (Castagnoli, reflected; the iSCSI / ext4 checksum). Chosen over the
// zlib polynomial because x86 computes it in hardware, which keeps checksum
// verification well below the cost of reading the texture bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// Continues `crc` (0 to start) over `size` bytes.
std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

// The same without the folding by carry-less multiplication, which a machine
// with it would otherwise always take for long buffers (for tests).
std::uint32_t crc32WithoutVectors(const void* data, std::size_t size, std::uint32_t crc = 0);

}  // namespace orv
