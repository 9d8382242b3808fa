#include <vray/lightingresults.h>

#include <algorithm>

namespace VUtils {

LightingResultsAllocator::~LightingResultsAllocator() {
    for (simd::Color3f* p : all_) delete[] p;
}

simd::Color3f* LightingResultsAllocator::newLightingResults() {
    simd::Color3f* p;
    if (!free_.empty()) {
        p = free_.back();
        free_.pop_back();
    } else {
        all_.reserve(all_.size() + 1);
        free_.reserve(all_.size() + 1);   // giving back never allocates
        p = new simd::Color3f[kLightingResultGroups];
        all_.push_back(p);
    }
    std::fill(p, p + kLightingResultGroups, simd::Color3f(0.0f));
    ++outstanding_;
    ++handOuts_;
    return p;
}

void LightingResultsAllocator::deleteLightingResult(simd::Color3f* results) {
    if (!results) return;
    // Only buffers of this allocator that are out may come back; anything else is ignored
    // instead of corrupting the free list.
    if (std::find(all_.begin(), all_.end(), results) == all_.end() ||
        std::find(free_.begin(), free_.end(), results) != free_.end()) {
        ++refusedReturns_;
        return;
    }
    free_.push_back(results);
    --outstanding_;
    ++returns_;
}

} // namespace VUtils
