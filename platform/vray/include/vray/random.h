// Deterministic random numbers: a value is a pure function of a seed and a dimension, so an
// image does not depend on which thread rendered which pixel.
#pragma once

#include <cstdint>

namespace VUtils {

inline uint64_t mixBits(uint64_t x) {
    // splitmix64 finaliser: every input bit affects every output bit.
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

inline uint64_t hashCombine(uint64_t seed, uint64_t value) { return mixBits(seed ^ mixBits(value)); }

// A float in [0, 1) from the top 24 bits, so 1.0 can never come out.
inline float unitFloat(uint64_t bits) { return float(bits >> 40) * (1.0f / 16777216.0f); }

struct RandomState {
    uint64_t seed = 0;
    uint32_t counter = 0;   // advanced by sequential draws
    uint32_t spawned = 0;   // children spawned so far; gives each child its own stream

    float valueAt(int dimension) const { return unitFloat(hashCombine(seed, uint64_t(uint32_t(dimension)))); }
    float next() { return unitFloat(hashCombine(seed ^ 0x5bd1e995ull, ++counter)); }
    RandomState child(uint64_t salt) const {
        RandomState s;
        s.seed = hashCombine(seed, salt);
        return s;
    }
};

} // namespace VUtils
