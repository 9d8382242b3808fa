// The clear coat's lobe as the BSDFs and the coat sampler use it: evaluation towards a light
// direction and sampling of a coat microfacet normal, both in world space through the BSDF's
// coat frame and parameter block.
#pragma once

#include <vray/context.h>
#include <vray/simd.h>

#include "bsdf/CoatLobeMath.h"
#include "bsdf/OrvBSDFBase.h"
#include "bsdf/ShadingFrame.h"

namespace VUtils {

// A coat of this roughness is a mirror: sampled as one, never evaluated towards lights.
inline bool coatIsSmooth(const BSDFParams& p, float alpha) { return p.coatTransmissionKind == Dirac || alpha == 0.0f; }

// The BSDF's light evaluation takes the coat lobe (a rough coat of roughness above 1e-6); only
// then do coat samples carry a ray probability, so that the renderer weighs what they find
// against the light samples.
inline bool coatLobeTakesLight(const BSDFParams& p) {
    return p.coatTransmissionKind != Dirac && p.coatRoughness > 1e-6f;
}

// Weight (value over density) of the coat lobe towards light direction l for the context's
// view; pdf receives the density per solid angle (1 for a smooth coat, a mirror) and fresnel
// the coat's Fresnel term.
float evalCoat(OrvBSDFBase& bsdf, const VRayContext& rc, const simd::Vector3f& l, float& pdf, float& fresnel);

// A coat microfacet normal (world): the inner roughness when `inner`, else the outer one. pdf
// receives the half vector's density per solid angle; a smooth coat answers tiltedCoatNormal
// with pdf 1.
simd::Vector3f sampleCoatNormal(OrvBSDFBase& bsdf, float u1, float u2, bool inner, float& pdf);

// The view (towards the viewer) in the coat's frame: fixed per shading point, so a BSDF that
// evaluates the lobe for many lights finds it once, at setup.
inline simd::Vector3f coatLocalView(const OrvBSDFBase& bsdf, const VRayContext& rc) {
    return -unitDirection(applyTranspose(bsdf.coatToLocal, rc.ray.dir));
}

// evalCoat with the coat-local view (coatLocalView) already at hand.
inline float evalCoatFromView(const OrvBSDFBase& bsdf, const BSDFParams& p, const simd::Vector3f& view,
                              const simd::Vector3f& l, float& pdf, float& fresnel) {
    const simd::Vector3f light = unitDirection(applyTranspose(bsdf.coatToLocal, l));
    const CoatLobeValue lobe = coatIsSmooth(p, p.coatRoughness) ? smoothCoatLobe(view, light, p.coatIor)
                                                                 : roughCoatLobe(view, light, p.coatRoughness, p.coatIor);
    pdf = lobe.pdf;
    fresnel = lobe.fresnel;
    return lobe.weight;
}

// The two above with the BSDF's parameter block already at hand, for the coat sampler's
// per-sample path (kept inline).
inline float evalCoat(const OrvBSDFBase& bsdf, const BSDFParams& p, const VRayContext& rc, const simd::Vector3f& l,
                      float& pdf, float& fresnel) {
    return evalCoatFromView(bsdf, p, coatLocalView(bsdf, rc), l, pdf, fresnel);
}

// The sampled normal without its density: the coat sampler takes the light direction's from
// evalCoat.
inline simd::Vector3f sampleCoatNormal(const OrvBSDFBase& bsdf, const BSDFParams& p, float u1, float u2, bool inner) {
    const float alpha = inner ? p.transmissionRoughness : p.coatRoughness;
    simd::Vector3f out(bsdf.tiltedCoatNormal.m);
    if (!coatIsSmooth(p, alpha)) out.m = frameToWorld(bsdf.coatFrame, sampleGGXHalfVector(alpha, u1, u2)).m;
    return out;
}

}  // namespace VUtils
