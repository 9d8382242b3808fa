#include "bsdf/ErrorBSDF.h"

namespace VUtils {

simd::Color3f ErrorBSDF::getDiffuseColor(simd::Color3f& lightColor) {
    const simd::Color3f out = lightColor * errorColor;
    lightColor = simd::Color3f(0.0f);
    return out;
}

simd::Color3f ErrorBSDF::getReflectance(simd::Color3f& lightColor) { return getDiffuseColor(lightColor); }

simd::Color3f ErrorBSDF::evaluate(const VRayContext& rc, const simd::Vector3f& direction, simd::Color3f& lightColor,
                                  simd::Color3f& origLightColor, float /*probLight*/, int flags) {
    simd::Color3f out(0.0f);
    if (flags & 1) {
        // The renderer's light colour carries 1 / pi, so a Lambert surface answers albedo cos L.
        const simd::Vector3f n = rc.realBackside ? -rc.normal : rc.normal;
        const float cosine = simd::dot(n, direction);
        if (cosine > 0.0f) out = errorColor * lightColor * cosine;
    }
    lightColor = simd::Color3f(0.0f);
    origLightColor = simd::Color3f(0.0f);
    return out;
}

void ErrorBSDF::traceForward(VRayContext& rc, int doDiffuse) {
    BRDFSampler::traceForward(rc, doDiffuse);
    if (doDiffuse) rc.result.color += rc.vray->diffuseLighting(rc) * errorColor;
}

BRDFSampler* ErrorBSDF::getBRDF(int side) { return side == 1 ? nullptr : this; }

}  // namespace VUtils
