// Aiming a child ray context that a BSDF prepared at a sampled direction, the way both
// reflection samplers do.
#pragma once

#include <vray/context.h>
#include <vray/simd.h>

#include "bsdf/ShadingFrame.h"

namespace VUtils {

// The child travels along o: its direction differentials are those of rc mirrored about the
// unit half vector v between o and rc's view (aimChildRay finds it), it reports lighting
// results afresh, and its path weight is that of the context it was spawned from.
inline void aimChildRayAbout(const VRayContext& rc, VRayContext& child, const simd::Vector3f& o,
                             const simd::Vector3f& v) {
    child.ray.dDdx = rc.ray.dDdx - v * (2.0f * simd::dot(v, rc.ray.dDdx));
    child.ray.dDdy = rc.ray.dDdy - v * (2.0f * simd::dot(v, rc.ray.dDdy));
    child.ray.setDirection(o);
    child.lightingMask = 0;
    if (child.threadData && child.threadData->lightingAllocator)
        child.lightingAllocator = child.threadData->lightingAllocator;
    child.ray.pathWeight = child.parent ? child.parent->ray.pathWeight : simd::Color3f(1.0f);
}

inline void aimChildRay(const VRayContext& rc, VRayContext& child, const simd::Vector3f& o) {
    aimChildRayAbout(rc, child, o, normalizeUnlessDegenerate(o - rc.ray.dir));
}

// The allocator of rc's renderer thread (the context's own when it carries one).
inline LightingResultsAllocator* lightingAllocatorOf(const VRayContext& rc) {
    if (rc.lightingAllocator) return rc.lightingAllocator;
    return rc.threadData ? rc.threadData->lightingAllocator : nullptr;
}

}  // namespace VUtils
