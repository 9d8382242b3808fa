// Where the 3ds Max build of the shading core gets texture derivatives when the hit's surface
// object offers none: from the 3ds Max shade context that carries the renderer's context.
#include <bsdf/TangentFrame.h>

#include <maxsdk/shadecontext.h>
#include <vraymax/shadecontext.h>

namespace {

// The shade-context state the derivative queries run under: 1 around them, then put back, so
// that the context's other users see it unchanged.
constexpr int kDerivativeQueryState = 4;
constexpr int kFirstScreenAxis = 0;
constexpr int kTangentMapChannel = 1;

VUtils::simd::Vector3f toVector(const Point3& p) { return VUtils::simd::Vector3f(p.x, p.y, p.z); }

} // namespace

namespace VUtils {

void maxShadeContextDerivatives(const VRayContext& rc, simd::Vector3f derivs[3]) {
    Point3 dP[3];
    if (ShadeContext* sc = VRayShadeContext::of(rc)) {
        const int previous = sc->StateValue(kDerivativeQueryState);
        sc->SetStateValue(kDerivativeQueryState, 1);
        if (!sc->DPdUVWAxis(dP, kFirstScreenAxis, kTangentMapChannel)) sc->DPdUVW(dP, kTangentMapChannel);
        sc->SetStateValue(kDerivativeQueryState, previous);
    }
    // Without a shade context the derivatives stay zero, and the frame falls back to its fixed
    // stand-in direction.
    for (int i = 0; i < 3; ++i) derivs[i] = toVector(dP[i]);
}

} // namespace VUtils
