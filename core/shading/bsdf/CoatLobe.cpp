#include "bsdf/CoatLobe.h"

#include <vray/context.h>

#include "bsdf/OrvBSDFBase.h"
#include "bsdf/ShadingFrame.h"

namespace VUtils {

bool coatIsSmooth(const BSDFParams& p, float alpha) { return p.coatTransmissionKind == Dirac || alpha == 0.0f; }

bool coatLobeTakesLight(const BSDFParams& p) { return p.coatTransmissionKind != Dirac && p.coatRoughness > 1e-6f; }

float evalCoat(OrvBSDFBase& bsdf, const VRayContext& rc, const simd::Vector3f& l, float& pdf, float& fresnel) {
    const BSDFParams& p = *bsdf.params();
    const simd::Vector3f light = simd::normalize(applyTranspose(bsdf.coatToLocal, l));
    const simd::Vector3f view = -simd::normalize(applyTranspose(bsdf.coatToLocal, rc.ray.dir));
    const CoatLobeValue lobe = coatIsSmooth(p, p.coatRoughness) ? smoothCoatLobe(view, light, p.coatIor)
                                                               : roughCoatLobe(view, light, p.coatRoughness, p.coatIor);
    pdf = lobe.pdf;
    fresnel = lobe.fresnel;
    return lobe.weight;
}

simd::Vector3f sampleCoatNormal(OrvBSDFBase& bsdf, float u1, float u2, bool inner, float& pdf) {
    const BSDFParams& p = *bsdf.params();
    const float alpha = inner ? p.transmissionRoughness : p.coatRoughness;
    if (coatIsSmooth(p, alpha)) {
        pdf = 1.0f;
        return bsdf.tiltedCoatNormal;
    }
    const simd::Vector3f h = sampleGGXHalfVector(alpha, u1, u2, pdf);
    return frameToWorld(bsdf.coatFrame, h);
}

}  // namespace VUtils
