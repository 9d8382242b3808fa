#include "bsdf/CoatLobe.h"

namespace VUtils {

float evalCoat(OrvBSDFBase& bsdf, const VRayContext& rc, const simd::Vector3f& l, float& pdf, float& fresnel) {
    return evalCoat(bsdf, *bsdf.params(), rc, l, pdf, fresnel);
}

simd::Vector3f sampleCoatNormal(OrvBSDFBase& bsdf, float u1, float u2, bool inner, float& pdf) {
    return sampleCoatNormal(bsdf, *bsdf.params(), u1, u2, inner, pdf);
}

}  // namespace VUtils
