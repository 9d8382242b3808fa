#include "bsdf/ErrorBSDF.h"

namespace VUtils {

simd::Color3f ErrorBSDF::getDiffuseColor(simd::Color3f& lightColor) {
    const simd::Color3f out = lightColor * errorColor;
    lightColor = simd::Color3f(0.0f);
    return out;
}

simd::Color3f ErrorBSDF::getReflectance(simd::Color3f& lightColor) { return getDiffuseColor(lightColor); }

// The error colour itself for the diffuse lobe, whatever the direction: the surface is meant
// to stand out, not to be lit. Nothing passes through.
simd::Color3f ErrorBSDF::evaluate(const VRayContext&, const simd::Vector3f&, simd::Color3f& lightColor,
                                  simd::Color3f& origLightColor, float /*probLight*/, int flags) {
    const simd::Color3f out = (flags & 1) ? errorColor : simd::Color3f(0.0f);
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
