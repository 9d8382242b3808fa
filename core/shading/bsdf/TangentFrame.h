// The tangent frame at a shading point, from the texture derivatives the host offers.
//
// The renderer plug-in library asks the UVW generator it was given. The 3ds Max build
// (ORV_SHADING_MAX_BUILD) asks the per-hit surface object, then the 3ds Max shade context,
// whose derivative queries come with the 3ds Max SDK: that build links the definition of
// maxShadeContextDerivatives, which the 3ds Max plug-in provides.
#pragma once

#include <vray/simd.h>

#include "bsdf/ShadingFrame.h"

namespace VUtils {

class UVWGenInterface;
class VRayContext;

// Rows (T, B, N) turned by uvRotation (rows; null: none); the third row is n.
void tangentFrame(const VRayContext& rc, const simd::Vector3f& n, const simd::Vector3f* uvRotation,
                  UVWGenInterface* uvwGenerator, simd::Vector3f frame[3]);

// Whether this build takes the frame from the normal alone where no UVW generator is given:
// the plug-in library build does; the 3ds Max build asks its host instead.
extern const bool kFrameFromNormalWithoutGenerator;

// The same frame with its transpose.
inline Frame tangentFrame(const VRayContext& rc, const simd::Vector3f& n, const simd::Vector3f* uvRotation,
                          UVWGenInterface* uvwGenerator) {
    simd::Vector3f rows[3];
    if (!uvwGenerator && kFrameFromNormalWithoutGenerator)
        frameFromNormal(n, uvRotation, rows);
    else
        tangentFrame(rc, n, uvRotation, uvwGenerator, rows);
    return Frame(rows);
}

#if defined(ORV_SHADING_MAX_BUILD) && ORV_SHADING_MAX_BUILD
// dP/dU, dP/dV, dP/dW of map channel 1 from the 3ds Max shade context that holds rc.
void maxShadeContextDerivatives(const VRayContext& rc, simd::Vector3f derivs[3]);
#endif

}  // namespace VUtils
