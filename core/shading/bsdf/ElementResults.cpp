/*
 * Per-group results are tracked with bit masks. Collection visits each group the child reports and
 * the parent wants, lowest bit first, and allocates the array lazily. Scaling touches only groups
 * already written.
 */
#include "bsdf/ElementResults.h"

#include <vray/context.h>
#include <vray/lightingresults.h>

namespace VUtils {

void ElementResults::collectGroups(const VRayContext& child, const simd::Color3f& weight) {
    for (std::uint64_t groups = child.lightingMask & wantedMask; groups; groups &= groups - 1) {
        const int g = __builtin_ctzll(groups);
        const std::uint64_t bit = std::uint64_t(1) << g;
        const simd::Color3f c = weight * child.lightingResults[g];
        // A group already written accumulates; its first write overwrites whatever the fresh array
        // held.
        if (writtenMask & bit) {
            results[g] += c;
            continue;
        }
        if (!results) {
            // With no allocator, this and all later groups are dropped.
            if (!allocator) return;
            results = allocator->newLightingResults();
        }
        results[g] = c;
        writtenMask |= bit;
    }
}

void ElementResults::scale(float factor) {
    for (std::uint64_t groups = writtenMask; groups; groups &= groups - 1) results[__builtin_ctzll(groups)] *= factor;
}

void ElementResults::giveBack() {
    if (allocator) allocator->deleteLightingResult(results);
    results = nullptr;
}

}  // namespace VUtils
