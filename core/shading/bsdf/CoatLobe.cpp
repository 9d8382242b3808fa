/*
 * Out-of-line coat lobe helpers: evaluation towards a light, with the coat-frame view found anew
 * on each call, and coat microfacet normal sampling that also reports the normal's density.
 */
#include "bsdf/CoatLobe.h"

namespace VUtils {

float evalCoat(OrvBSDFBase& bsdf, const VRayContext& rc, const simd::Vector3f& l, float& pdf, float& fresnel) {
    const CoatLobeValue lobe = coatLobe(bsdf, *bsdf.params(), coatLocalView(bsdf, rc), l);
    pdf = lobe.pdf;
    fresnel = lobe.fresnel;
    return lobe.weight;
}

simd::Vector3f sampleCoatNormal(OrvBSDFBase& bsdf, float u1, float u2, bool inner, float& pdf) {
    const BSDFParams& p = *bsdf.params();
    const float alpha = inner ? p.transmissionRoughness : p.coatRoughness;
    // A mirror coat answers its tilted normal with density 1 and leaves u1 and u2 unused.
    if (coatIsSmooth(p, alpha)) {
        pdf = 1.0f;
        return bsdf.tiltedCoatNormal;
    }
    const simd::Vector3f h = sampleGGXHalfVector(alpha, u1, u2);
    pdf = ggxHalfVectorDensity(alpha, h);
    return bsdf.coatFrame.toWorld(h);
}

}  // namespace VUtils
