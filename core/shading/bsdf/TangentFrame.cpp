/*
 * Builds the tangent-frame rows at a shading point from texture derivatives, choosing the source
 * by build. The 3ds Max build asks the hit surface for UVW derivatives and otherwise falls back to
 * the shade context's dP/dU. The other build asks the given UVW generator and otherwise builds the
 * frame from the normal alone.
 */
#include "bsdf/TangentFrame.h"

#include <vray/context.h>
#include <vray/ids.h>
#include <vray/pluginbase.h>
#include <vray/uvwgen.h>

#include "bsdf/ShadingFrame.h"

namespace VUtils {

#if defined(ORV_SHADING_MAX_BUILD) && ORV_SHADING_MAX_BUILD

// With this false, the header's Frame overload still calls tangentFrame when no generator is
// given, so the host queries below are reached.
const bool kFrameFromNormalWithoutGenerator = false;

void tangentFrame(const VRayContext& rc, const simd::Vector3f& n, const simd::Vector3f* uvRotation,
                  UVWGenInterface* /*uvwGenerator*/, simd::Vector3f frame[3]) {
    simd::Vector3f derivs[3];
    if (UVWDerivativesInterface* surface =
            queryInterface<UVWDerivativesInterface>(rc.isect.surface, UVW_DERIVATIVES_INTERFACE_ID)) {
        surface->getUVWDerivatives(rc, -1, derivs, 0);
        frameFromDerivatives(n, derivs, uvRotation, frame);
        return;
    }
    maxShadeContextDerivatives(rc, derivs);
    frameFromUDerivative(n, derivs[0], uvRotation, frame);
}

#else

const bool kFrameFromNormalWithoutGenerator = true;

void tangentFrame(const VRayContext& rc, const simd::Vector3f& n, const simd::Vector3f* uvRotation,
                  UVWGenInterface* uvwGenerator, simd::Vector3f frame[3]) {
    // The generator sees the context read-only, so the context's ray flags come back as they were.
    simd::Vector3f derivs[3];
    // A zero return from the generator, like a null generator, leaves derivs unread, and the frame
    // comes from the normal alone.
    if (uvwGenerator && uvwGenerator->getUVWDerivatives(rc, derivs, 1) != 0) {
        frameFromDerivatives(n, derivs, uvRotation, frame);
    } else {
        frameFromNormal(n, uvRotation, frame);
    }
}

#endif

}  // namespace VUtils
