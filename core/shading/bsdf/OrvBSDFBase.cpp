#include "bsdf/OrvBSDFBase.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "bsdf/CoatLobe.h"
#include "bsdf/CoatLobeMath.h"
#include "bsdf/ShadingFrame.h"
#include "bsdf/TangentFrame.h"
#include "bsdf/Tilt.h"
#include "transmission/CCTransmissionModel.h"

namespace VUtils {

namespace {

// x clamped to [0, 1] without a branch; NaN gives 0.
inline float clampToUnit(float x) {
    return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set1_ps(x), _mm_setzero_ps()), _mm_set1_ps(1.0f)));
}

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

// A frame and its transpose, both from the rows in registers, each stored once.
inline void frameWithTranspose(const VRayContext& rc, const simd::Vector3f& n, const simd::Vector3f* uvRotation,
                               UVWGenInterface* uvwGenerator, simd::Vector3f frame[3], simd::Vector3f toLocal[3]) {
    simd::Vector3f f[3];
    tangentFrameInline(rc, n, uvRotation, uvwGenerator, f);
    copyFrame(f, frame);
    transposeFrame(f, toLocal);
}

// Whether the three lanes of a and b hold the same bits: a frame built at one serves the other.
inline bool sameBits(const simd::Vector3f& a, const simd::Vector3f& b) {
    const __m128i equal = _mm_cmpeq_epi32(_mm_castps_si128(a.m), _mm_castps_si128(b.m));
    return (_mm_movemask_ps(_mm_castsi128_ps(equal)) & 7) == 7;
}

// The frame at n: the caller's when it was built at n, else a new one.
inline void frameAt(const VRayContext& rc, const simd::Vector3f& n, const OrvBSDFBase::PrebuiltFrame* prebuilt,
                    const simd::Vector3f* uvRotation, UVWGenInterface* uvwGenerator, simd::Vector3f frame[3],
                    simd::Vector3f toLocal[3]) {
    if (prebuilt && sameBits(prebuilt->normal, n)) {
        copyFrame(prebuilt->rows, frame);
        transposeFrame(prebuilt->rows, toLocal);
        return;
    }
    frameWithTranspose(rc, n, uvRotation, uvwGenerator, frame, toLocal);
}

}  // namespace

template <bool kBuildsFrames>
__attribute__((always_inline)) inline void OrvBSDFBase::setupCommonWith(const VRayContext& rc, const BSDFParams& params,
                                                                        const simd::Vector3f* uvRotation) {
    backSide = rc.backside;
    sampleCount = glossySampleCount(params.reflectSubdivs);
    outerIor = 1.0f;
    outerIorScale = 1.0f;

    const RenderSettings& s = rc.settings();
    depthLimit = std::max(s.maxReflectDepth, s.maxRefractDepth);
    traceDisabled = !mayTrace(rc, s, params, depthLimit);

    const PrebuiltFrame* prebuilt = prebuiltFrame;
    prebuiltFrame = nullptr;

    // Renderer ray directions are unit vectors: taken as they are unless they are not.
    simd::Vector3f view = -unitDirection(rc.ray.dir);
    coatTransmittance = 1.0f;
    // Normals stay in registers until every step that reads them is done.
    simd::Vector3f baseNormal = tiltTowardsViewer(tiltedNormal, view);
    simd::Vector3f coatNormal = tiltedCoatNormal;

    const CCTransmissionModel* coat = params.coatTransmission;
    coatInert = coat && coatPassesAtOuterIndex && params.coatIor == outerIor;
    bool coatBlocksView = false;
    // Whether the coat frame has a reader, and whether a reader needs more than its normal row.
    bool coatFrameUsed = false;
    bool wholeCoatFrame = false;
    if (coatInert) {
        // Nothing reads an inert coat's frames: its lobe and its sampler need an index above
        // the outer one, and it carries no sample out.
        coatNormal = tiltTowardsViewer(params.coatNormal, view);
    } else if (!coat) {
        identityFrame(coatFrame);
        identityFrame(coatToLocal);
    } else {
        coatNormal = tiltTowardsViewer(params.coatNormal, view);
        // The refraction first: the frames then build while its result is on its way.
        simd::Vector3f inside = view;
        float transmittance = 0.0f;
        bool crossed;
        if (!params.coatRefraction && coatPassesAtOuterIndex && params.coatIor >= outerIor) {
            // Only whether the view crosses matters where the coat does not bend it. Snell's law
            // from outside into a denser coat always has a solution, so the refractive model
            // lets through every view above the coat: the same cosine, summed the same way.
            crossed = simd::dot(coatNormal, view) > 0.0f;
        } else {
            crossed = refractIntoCoat(*coat, coatNormal, params.coatIor, baseNormal, inside, transmittance, nullptr);
        }
        // A rough coat's lobe and sampler read the whole coat frame and its transpose. A mirror
        // coat's sampler finds the mirror's Fresnel term in world space, so a mirror coat that
        // bends no light has no use for the frame, and one that bends light only for its normal
        // row, through which the reflection sampler carries base samples out; without a texture
        // rotation that row is the coat normal.
        const bool roughCoat = !coatIsSmooth(params, params.coatRoughness);
        coatFrameUsed = params.coatRefraction || roughCoat;
        wholeCoatFrame = kBuildsFrames && (roughCoat || (params.coatRefraction && uvRotation));
        if (wholeCoatFrame)
            frameAt(rc, coatNormal, prebuilt, uvRotation, params.uvwGenerator, coatFrame, coatToLocal);
        else if (coatFrameUsed)
            coatFrame[2].m = coatNormal.m;
        if (params.coatRefraction) {
            coatTransmittance = clampToUnit(transmittance);
            view = inside;
        }
        if (!crossed) {
            // No light reaches the base: nothing to trace, nothing passed on, the view points
            // straight down. The base frame is still built, so nothing reads a stale one.
            coatBlocksView = true;
            traceDisabled = true;
            coatTransmittance = 0.0f;
            localView = simd::Vector3f(0.0f, 0.0f, -1.0f);
        }
    }

    if (params.coatRefraction && !coatInert) baseNormal = tiltTowardsViewer(baseNormal, view);
    // A base normal next to the coat's takes the coat's frame, built once for both.
    const bool onCoatFrame = coatFrameUsed && !(simd::lengthSqr(baseNormal - coatNormal) >= 1e-12f);
    if (onCoatFrame && wholeCoatFrame) {
        copyFrame(coatFrame, baseFrame);
        copyFrame(coatToLocal, baseToLocal);
    } else if (kBuildsFrames) {
        frameAt(rc, onCoatFrame ? coatNormal : baseNormal, prebuilt, uvRotation, params.uvwGenerator, baseFrame,
                baseToLocal);
    }
    tiltedNormal.m = baseNormal.m;
    tiltedCoatNormal.m = coatNormal.m;

    if (!coatBlocksView) {
        // The transpose's third lane is the frame's normal row dotted with the view, summed in
        // the same order as simd::dot.
        if (kBuildsFrames)
            localView.m = applyTranspose(baseToLocal, view).m;
        else
            localView = simd::Vector3f(0.0f, 0.0f, simd::dot(onCoatFrame ? coatNormal : baseNormal, view));
        if (localView.z < 0.0f) traceDisabled = true;
    }
    coatReflectance = 1.0f - coatTransmittance;

    elementsOn = rc.renderElements != nullptr;
    if (elementsOn) elements.clear();
}

__attribute__((noinline)) void OrvBSDFBase::setupCommonViewHeightOnly(const VRayContext& rc, const BSDFParams& params) {
    setupCommonWith<false>(rc, params, nullptr);
}

void OrvBSDFBase::setupCommon(const VRayContext& rc, const BSDFParams& params, const simd::Vector3f* uvRotation) {
    // Materials without a texture rotation hand in the identity: both frames skip turning by it.
    if (uvRotation && isIdentityRotation(uvRotation)) uvRotation = nullptr;
    // Without a texture rotation every frame's normal row is the normal it is built at, which
    // is all that a BSDF reading the view's height alone needs of the base frame.
    if (readsViewHeightOnly && !uvRotation) return setupCommonViewHeightOnly(rc, params);
    setupCommonWith<true>(rc, params, uvRotation);
}

}  // namespace VUtils
