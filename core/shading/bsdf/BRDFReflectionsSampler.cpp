#include "bsdf/BRDFReflectionsSampler.h"

#include <vray/context.h>

#include "brdf/OrvBRDFModel.h"
#include "bsdf/ChildRay.h"
#include "bsdf/ShadingFrame.h"
#include "transmission/CCTransmissionModel.h"

namespace VUtils {

namespace {

constexpr float kTwoPi = 6.2831855f;
// Samples drawn with a smaller density are not traced.
constexpr float kMinSamplePdf = 1e-9f;

void reject(simd::Color3f& result, VRayContext& child) {
    child.ray.setRayProbability(0.0f);
    result = simd::Color3f(0.0f);
}

}  // namespace

void BRDFReflectionsSampler::sample(simd::Color3f& result, const VRayContext& rc, VRayContext& child, float u0) {
    const float u[3] = {u0, fixedValue1 >= 0.0f ? fixedValue1 : child.sampler->getRandom(child, 1),
                        child.sampler->getRandom(child, 2)};
    simd::Vector3f d;
    simd::Color3f fresnel, weight, albedo;
    float pdf = 0.0f;
    model->sample(d, params, u, *wo, fresnel, pdf, weight);
    model->albedo(albedo, params, *wo, d);
    if (sheen) weight *= sheen->layerAttenuation(params, *wo, d);

    simd::Vector3f o = baseFrame->toWorld(d);
    // Only a refracting coat (not car paint's) moves the sampled direction; the density of the
    // direction outside is then the lobe's times eta^2 and the cosine ratio, for every model
    // that bends light, and the weight keeps what the light evaluation gives the same direction.
    if (crossesCoat && coatRefraction) {
        const simd::Vector3f& baseNormal = baseFrame->normal();
        const float etaRatio2 = (outerIor / coatIor) * (outerIor / coatIor);
        float transmittance = 1.0f, cosineRatio = 1.0f;
        if (!coatModel->refractOut(coatNormal, coatIor, baseNormal, o, transmittance, &cosineRatio))
            return reject(result, child);
        if (coatModel->kind() != 2) {
            pdf *= etaRatio2 * cosineRatio;
            if (coatModel->scalesPdfByEtaSquared() == 1) weight /= etaRatio2;
        }
        weight *= transmittance;
    }
    if (!(simd::dot(o, normal) > 0.0f) || !(pdf >= kMinSamplePdf)) return reject(result, child);

    child.ray.setRayProbability(pdf * kTwoPi);
    aimChildRay(rc, child, o);
    child.trace();
    colorSum += albedo;
    filterSum += fresnel * albedo;
    elementResults.collect(child, weight);
    result = child.result.color * weight;
}

void BRDFReflectionsSampler::scaleResults(float factor) {
    if (factor == 1.0f) return;
    filterSum *= factor;
    colorSum *= factor;
    elementResults.scale(factor);
}

}  // namespace VUtils
