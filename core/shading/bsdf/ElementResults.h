// The per-group lighting results a reflection sampler collects from its child rays (one colour
// per light group 0..63). The array comes from the renderer's allocator at the first write and
// goes back exactly once: at release() or when the owner is destroyed, whichever comes first.
#pragma once

#include <cstdint>

#include <vray/context.h>
#include <vray/simd.h>

namespace VUtils {

class LightingResultsAllocator;

class ElementResults {
public:
    explicit ElementResults(LightingResultsAllocator* allocator) : allocator(allocator) {}
    ~ElementResults() { release(); }
    ElementResults(const ElementResults&) = delete;
    ElementResults& operator=(const ElementResults&) = delete;

    // Adds weight x the child's result for every group the child reports and the parent wants.
    void collect(const VRayContext& child, const simd::Color3f& weight) {
        if (child.lightingResults) collectGroups(child, weight);
    }
    void scale(float factor);
    // Gives the array back; later calls do nothing.
    void release() {
        if (results) giveBack();
        allocator = nullptr;
    }

    std::uint64_t writtenMask = 0;
    std::uint64_t wantedMask = ~std::uint64_t(0);
    LightingResultsAllocator* allocator;
    simd::Color3f* results = nullptr;

private:
    void collectGroups(const VRayContext& child, const simd::Color3f& weight);
    void giveBack();
};

}  // namespace VUtils
