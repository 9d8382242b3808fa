#include "bsdf/ClearCoatReflectionsSampler.h"

#include <xmmintrin.h>

#include <vray/context.h>

#include "bsdf/ChildRay.h"
#include "bsdf/CoatLobe.h"
#include "bsdf/OrvBSDFBase.h"
#include "bsdf/ShadingFrame.h"
#include "bsdf/Tilt.h"

namespace VUtils {

namespace {

constexpr float kTwoPi = 6.2831855f;

// A reflection at or below the horizon of N (but not straight into the surface) is lifted to
// an eighth of a degree above it.
bool needsLift(const simd::Vector3f& r, const simd::Vector3f& N) {
    const float c = simd::dot(r, N);
    return c > -1.0f && c < 1e-6f;
}

simd::Vector3f liftAboveHorizon(const simd::Vector3f& r, const simd::Vector3f& N) {
    if (!needsLift(r, N)) return r;
    const simd::Vector3f t = simd::normalize(crossLanes(simd::normalize(crossLanes(N, r)), N));
    const simd::Vector3f lifted = t + N * kTiltTangent;
    return simd::length(lifted) < 1e-6f ? t : simd::normalize(lifted);
}

void reject(simd::Color3f& result, VRayContext& child) {
    child.ray.setRayProbability(0.0f);
    result = simd::Color3f(0.0f);
}

}  // namespace

void ClearCoatReflectionsSampler::sample(simd::Color3f& result, const VRayContext& rc, VRayContext& child,
                                         float u0) {
    const float u1 = fixedValue1 >= 0.0f ? fixedValue1 : child.sampler->getRandom(child, 1);
    const BSDFParams& params = *params_;
    const simd::Vector3f& rd = rc.ray.dir;
    const simd::Vector3f& N = bsdf->spawnNormal;
    if (!viewAboveSpawnNormal_) return reject(result, child);

    const float alpha = params.coatRoughness;
    const bool rough = rough_;
    // Choices between vectors are made on their registers: made on the vectors, whose lanes are
    // read one by one later, they go through memory and integer registers.
    __m128 hLocalLanes = _mm_setr_ps(0.0f, 0.0f, 1.0f, 1.0f), hLanes = bsdf->tiltedCoatNormal.m;
    if (rough) {
        const simd::Vector3f drawn = sampleGGXHalfVector(alpha, u0, u1);
        hLocalLanes = drawn.m;
        hLanes = frameToWorld(bsdf->coatFrame, drawn).m;
    }
    const simd::Vector3f hLocal(hLocalLanes), h(hLanes);
    const simd::Vector3f mirrored = rd - h * (2.0f * simd::dot(rd, h));
    // A rough coat's lobe is evaluated towards lights above the horizon only: a reflection
    // below it has no light-side counterpart, and lifting it would count light twice near the
    // horizon. A mirror coat has no light side and keeps its grazing reflections.
    const bool roughLobe = roughLobe_;
    if (roughLobe && !(simd::dot(mirrored, N) > 0.0f)) return reject(result, child);
    // The light direction of a rough coat is the view mirrored about the drawn unit half vector,
    // which the lobe and the differentials then take as it is.
    const bool aboutDrawnHalfVector = rough && !needsLift(mirrored, N);
    float pdf = 0.0f, fresnel = 0.0f, w = 0.0f;
    __m128 rLanes = mirrored.m;
    // The unit half vector between the view and a mirror's reflection, when both are unit
    // already: the Fresnel term and the child's differentials then share it.
    bool aboutMirrorHalfVector = false;
    __m128 mirrorHalfLanes = hLanes;
    if (aboutDrawnHalfVector) {
        const CoatLobeValue lobe = roughCoatLobeAbout(coatView_, hLocal, alpha, params.coatIor);
        pdf = lobe.pdf;
        fresnel = lobe.fresnel;
        w = lobe.weight;
    } else {
        rLanes = liftAboveHorizon(mirrored, N).m;
        if (rough) {
            w = evalCoatFromView(*bsdf, params, coatView_, simd::Vector3f(rLanes), pdf, fresnel);
        } else {
            // The mirror's Fresnel term depends on the angle between the view and the
            // reflection alone, the same in every frame: found in world space.
            const simd::Vector3f reflected(rLanes);
            if (isUnitLength(rd) && isUnitLength(reflected)) {
                // What smoothCoatLobe finds from the two unit directions, the half vector kept.
                const simd::Vector3f v = normalizeUnlessDegenerate(reflected - rd);
                aboutMirrorHalfVector = true;
                mirrorHalfLanes = v.m;
                pdf = 1.0f;
                fresnel = schlickFromIor(simd::dot(v, -rd), params.coatIor);
                w = fresnel;
            } else {
                const CoatLobeValue lobe = smoothCoatLobe(-unitDirection(rd), unitDirection(reflected), params.coatIor);
                pdf = lobe.pdf;
                fresnel = lobe.fresnel;
                w = lobe.weight;
            }
        }
    }
    const simd::Vector3f r(rLanes);
    // Light evaluations take the rough coat's lobe, so what this ray finds is weighed against
    // them; a mirror coat's ray is a delta and keeps the renderer's default.
    if (roughLobe) child.ray.setRayProbability(kTwoPi * pdf);

    if (aboutDrawnHalfVector) {
        aimChildRayAbout(rc, child, r, h);
    } else if (aboutMirrorHalfVector) {
        aimChildRayAbout(rc, child, r, simd::Vector3f(mirrorHalfLanes));
    } else {
        aimChildRay(rc, child, r);
    }
    child.trace();
    colorSum += tint;
    filterSum += tint * fresnel;
    const simd::Color3f weight = tint * w;
    // A child that reports no lighting results leaves nothing to collect.
    if (child.lightingMask != 0) elementResults.collect(child, weight);
    result = child.result.color * weight;
}

void ClearCoatReflectionsSampler::scaleResults(float factor) {
    if (factor == 1.0f) return;
    filterSum *= factor;
    colorSum *= factor;
    elementResults.scale(factor);
}

}  // namespace VUtils
