#include "bsdf/OrvBSDFBase.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "bsdf/CoatLobe.h"
#include "bsdf/CoatLobeMath.h"
#include "bsdf/ShadingFrame.h"
#include "bsdf/TangentFrame.h"
#include "bsdf/Tilt.h"
#include "transmission/CCTransmissionModel.h"

namespace VUtils {

namespace {

// x clamped to [0, 1]; NaN gives 0.
float clampToUnit(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// The subdivisions squared, in 64 bits and held at the largest int: a square that does not fit
// must not wrap to a negative count or to none.
std::int32_t glossySampleCount(std::int32_t subdivs) {
    const std::int64_t square = std::int64_t(subdivs) * std::int64_t(subdivs);
    return std::int32_t(std::min<std::int64_t>(square, std::numeric_limits<std::int32_t>::max()));
}

// Other rays (diffuse, glossy) stop at the larger of the GI depth and the optional cap.
int otherRaysDepthLimit(const RenderSettings& s) { return std::max(s.maxGIDepth, s.depthCapOn ? s.depthCap : 0); }

bool mayTrace(const VRayContext& rc, const RenderSettings& s, const BSDFParams& params, int depthLimit) {
    if (s.reflectionsOn == 0) return false;
    const int depth = rc.ray.rayDepth;
    if (params.maxTraceDepth > 0 && depth >= params.maxTraceDepth) return false;
    const int limit = (rc.ray.rayFlags & kReflectRefractRayFlags) ? depthLimit : otherRaysDepthLimit(s);
    return depth < limit;
}

bool sameVector(const simd::Vector3f& a, const simd::Vector3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

CoatFacts CoatFacts::of(const CCTransmissionModel* model) {
    using plugins::common::transmission::NonRefractiveCCTModel;
    using plugins::common::transmission::RefractiveCCTModel;
    CoatFacts f;
    f.model = model;
    if (!model) return f;
    constexpr int kAttenuatingCoat = 2;
    f.onlyAttenuates = model->kind() == kAttenuatingCoat;
    f.scalesPdf = model->scalesPdfByEtaSquared() == 1;
    f.passesAtOuterIndex = dynamic_cast<const RefractiveCCTModel<simd::Vector3f, simd::Color3f, float>*>(model) ||
                           dynamic_cast<const NonRefractiveCCTModel<simd::Vector3f, simd::Color3f, float>*>(model);
    return f;
}

void OrvBSDFBase::setupCommon(const VRayContext& rc, const BSDFParams& params, const simd::Vector3f* uvRotation,
                              const CoatFacts& coat, const FrameAtNormal* frameAtN0) {
    backSide = rc.backside;
    sampleCount = glossySampleCount(params.reflectSubdivs);
    outerIor = 1.0f;
    outerIorScale = 1.0f;

    const RenderSettings& s = rc.settings();
    depthLimit = std::max(s.maxReflectDepth, s.maxRefractDepth);
    traceDisabled = !mayTrace(rc, s, params, depthLimit);

    const auto frameAt = [&](const simd::Vector3f& n) {
        if (frameAtN0 && sameVector(frameAtN0->normal, n)) return frameAtN0->frame;
        return tangentFrame(rc, n, uvRotation, params.uvwGenerator);
    };

    simd::Vector3f view = -unitDirection(rc.ray.dir);
    coatTransmittance = 1.0f;
    tiltedNormal = tiltTowardsViewer(tiltedNormal, view);

    const CCTransmissionModel* model = params.coatTransmission;
    coatInert = !model || (coat.passesAtOuterIndex && params.coatIor == outerIor);
    if (model) tiltedCoatNormal = tiltTowardsViewer(params.coatNormal, view);
    bool viewReachesBase = true;
    if (coatInert) {
        coatFrame = Frame();
    } else {
        simd::Vector3f inside = view;
        float transmittance = 0.0f;
        viewReachesBase = model->refractIn(tiltedCoatNormal, params.coatIor, tiltedNormal, inside, transmittance, nullptr);
        // Car paint's coat does not bend the view, nor does it weigh the base by its transmittance.
        if (params.coatRefraction) {
            coatTransmittance = viewReachesBase ? clampToUnit(transmittance) : 0.0f;
            view = inside;
            tiltedNormal = tiltTowardsViewer(tiltedNormal, view);
        }
        // Total internal reflection: no light reaches the base, nothing is traced.
        if (!viewReachesBase) {
            traceDisabled = true;
            coatTransmittance = 0.0f;
        }
    }

    // Only a rough coat's lobe reads the coat's frame. A base normal next to the coat's takes
    // the frame at the coat's normal.
    const bool coatFrameRead = !coatInert && !coatIsSmooth(params, params.coatRoughness);
    coatFrame = coatFrameRead ? frameAt(tiltedCoatNormal) : Frame();
    const bool onCoatNormal = !coatInert && !(simd::lengthSqr(tiltedNormal - tiltedCoatNormal) >= 1e-12f);
    if (!onCoatNormal)
        baseFrame = frameAt(tiltedNormal);
    else
        baseFrame = coatFrameRead ? coatFrame : frameAt(tiltedCoatNormal);
    if (viewReachesBase) {
        localView = baseFrame.toLocal(view);
        if (localView.z < 0.0f) traceDisabled = true;
    } else {
        localView = simd::Vector3f(0.0f, 0.0f, -1.0f);
    }
    coatReflectance = 1.0f - coatTransmittance;

    elementsOn = rc.renderElements != nullptr;
    if (elementsOn) elements.clear();
}

}  // namespace VUtils
