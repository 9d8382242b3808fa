// Buffers of per-group lighting results (one colour per group 0..63). Each render thread owns
// one allocator; buffers are recycled so the steady state allocates nothing.
#pragma once

#include <vray/simd.h>

#include <cstddef>
#include <vector>

namespace VUtils {

constexpr int kLightingResultGroups = 64;

class LightingResultsAllocator {
public:
    LightingResultsAllocator() = default;
    ~LightingResultsAllocator();
    LightingResultsAllocator(const LightingResultsAllocator&) = delete;
    LightingResultsAllocator& operator=(const LightingResultsAllocator&) = delete;

    // A buffer of kLightingResultGroups black colours.
    simd::Color3f* newLightingResults();
    // Null is ignored.
    void deleteLightingResult(simd::Color3f* results);

    // Buffers handed out and not given back.
    int outstanding() const { return outstanding_; }
    size_t buffersCreated() const { return all_.size(); }
    // Every hand-out and every accepted return so far; returns of a buffer that is not out
    // (given back twice, or never from here) are refused and counted apart.
    unsigned long long handOuts() const { return handOuts_; }
    unsigned long long returns() const { return returns_; }
    unsigned long long refusedReturns() const { return refusedReturns_; }

private:
    std::vector<simd::Color3f*> free_;
    std::vector<simd::Color3f*> all_;
    int outstanding_ = 0;
    unsigned long long handOuts_ = 0;
    unsigned long long returns_ = 0;
    unsigned long long refusedReturns_ = 0;
};

} // namespace VUtils
