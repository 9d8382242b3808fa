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

// Whether tangentFrame without a UVW generator builds the frame from n alone, as
// tangentsFromNormal and rotateFrame do (the plug-in library build); the 3ds Max build asks its
// host instead. Lets a caller that builds the frame in place keep to the linked build.
extern const bool kTangentFrameFromNormalWithoutGenerator;

// tangentFrame for the per-shading-point path: where this build takes the frame from the
// normal alone, it is built here, without the call.
inline void tangentFrameInline(const VRayContext& rc, const simd::Vector3f& n, const simd::Vector3f* uvRotation,
                               UVWGenInterface* uvwGenerator, simd::Vector3f frame[3]) {
    if (uvwGenerator == nullptr && kTangentFrameFromNormalWithoutGenerator) {
        frameFromNormal(n, uvRotation, frame);
        return;
    }
    tangentFrame(rc, n, uvRotation, uvwGenerator, frame);
}

#if defined(ORV_SHADING_MAX_BUILD) && ORV_SHADING_MAX_BUILD
// dP/dU, dP/dV, dP/dW of map channel 1 from the 3ds Max shade context that holds rc.
void maxShadeContextDerivatives(const VRayContext& rc, simd::Vector3f derivs[3]);
#endif

}  // namespace VUtils
