// Edits of a scene saved by max-host, as bytes: a value written into the stream after saving
// stands for what an older release, a script or a damaged file may have saved.
#pragma once

#include <maxsdk/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace savedscene {

// Chunks of max-host's scene stream: 16-bit id, 32-bit payload length, payload.
constexpr unsigned kSceneChunk = 0x1000;
constexpr unsigned kEntryChunk = 0x1001;
constexpr unsigned kEntryDataChunk = 0x1003;
// A parameter of a block: 16-bit id, 32-bit type, then its number as a double.
constexpr unsigned kParamChunk = 0x0110;
constexpr std::size_t kParamNumberAt = 6;

// Sets the stored number of parameter `id` in every block of the saved scene in [begin, end).
inline void patchNumber(std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end, ParamID id,
                        double value) {
    for (std::size_t at = begin; at + 6 <= end;) {
        const unsigned chunk = bytes[at] | (bytes[at + 1] << 8);
        std::uint32_t length = 0;
        std::memcpy(&length, &bytes[at + 2], 4);
        const std::size_t payload = at + 6;
        if (chunk == kParamChunk) {
            std::int16_t stored = 0;
            std::memcpy(&stored, &bytes[payload], 2);
            if (stored == id) std::memcpy(&bytes[payload + kParamNumberAt], &value, sizeof(value));
        } else if (chunk == kSceneChunk || chunk == kEntryChunk || chunk == kEntryDataChunk) {
            patchNumber(bytes, payload, payload + length, id, value);
        }
        at = payload + length;
    }
}

inline void patchNumber(std::vector<std::uint8_t>& bytes, ParamID id, double value) {
    patchNumber(bytes, 0, bytes.size(), id, value);
}

} // namespace savedscene
