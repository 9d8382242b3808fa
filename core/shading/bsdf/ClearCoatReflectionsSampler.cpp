#include "bsdf/ClearCoatReflectionsSampler.h"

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
simd::Vector3f liftAboveHorizon(const simd::Vector3f& r, const simd::Vector3f& N) {
    const float c = simd::dot(r, N);
    if (!(c > -1.0f && c < 1e-6f)) return r;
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

    const simd::Vector3f h = coatNormalSample(*bsdf, params, params.coatRoughness, u0, u1);
    const simd::Vector3f mirrored = rd - h * (2.0f * simd::dot(rd, h));
    // A rough coat's lobe is evaluated towards lights above the horizon only: a reflection
    // below it has no light-side counterpart, and lifting it would count light twice near the
    // horizon. A mirror coat has no light side and keeps its grazing reflections.
    if (roughLobe_ && !(simd::dot(mirrored, N) > 0.0f)) return reject(result, child);
    const simd::Vector3f r = liftAboveHorizon(mirrored, N);
    // A mirror's Fresnel term depends on the angle between the view and the reflection alone,
    // the same in every frame.
    const CoatLobeValue lobe = rough_ ? coatLobe(*bsdf, params, coatView_, r)
                                      : smoothCoatLobe(-unitDirection(rd), unitDirection(r), params.coatIor);
    // Light evaluations take the rough coat's lobe, so what this ray finds is weighed against
    // them; a mirror coat's ray is a delta and keeps the renderer's default.
    if (roughLobe_) child.ray.setRayProbability(kTwoPi * lobe.pdf);

    aimChildRay(rc, child, r);
    child.trace();
    colorSum += tint;
    filterSum += tint * lobe.fresnel;
    const simd::Color3f weight = tint * lobe.weight;
    elementResults.collect(child, weight);
    result = child.result.color * weight;
}

void ClearCoatReflectionsSampler::scaleResults(float factor) {
    if (factor == 1.0f) return;
    filterSum *= factor;
    colorSum *= factor;
    elementResults.scale(factor);
}

}  // namespace VUtils
