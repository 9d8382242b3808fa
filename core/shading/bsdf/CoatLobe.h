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

// The view (towards the viewer) in the coat's frame: the same for every light of a shading
// point.
inline simd::Vector3f coatLocalView(const OrvBSDFBase& bsdf, const VRayContext& rc) {
    return -unitDirection(bsdf.coatFrame.toLocal(rc.ray.dir));
}

// The coat lobe towards light direction l (world) for the coat-local view `view`: its weight
// (value over density), its density per solid angle (1 for a smooth coat, a mirror) and its
// Fresnel term.
inline CoatLobeValue coatLobe(const OrvBSDFBase& bsdf, const BSDFParams& p, const simd::Vector3f& view,
                              const simd::Vector3f& l) {
    const simd::Vector3f light = unitDirection(bsdf.coatFrame.toLocal(l));
    if (coatIsSmooth(p, p.coatRoughness)) return smoothCoatLobe(view, light, p.coatIor);
    return roughCoatLobe(view, light, p.coatRoughness, p.coatIor);
}

// Weight of the coat lobe towards light direction l for the context's view; pdf receives the
// density per solid angle and fresnel the coat's Fresnel term.
float evalCoat(OrvBSDFBase& bsdf, const VRayContext& rc, const simd::Vector3f& l, float& pdf, float& fresnel);

// A coat microfacet normal (world) of roughness alpha; a smooth coat answers tiltedCoatNormal.
inline simd::Vector3f coatNormalSample(const OrvBSDFBase& bsdf, const BSDFParams& p, float alpha, float u1, float u2) {
    if (coatIsSmooth(p, alpha)) return bsdf.tiltedCoatNormal;
    return bsdf.coatFrame.toWorld(sampleGGXHalfVector(alpha, u1, u2));
}

// The same for the inner roughness when `inner`, else the outer one; pdf receives the half
// vector's density per solid angle (1 for a smooth coat).
simd::Vector3f sampleCoatNormal(OrvBSDFBase& bsdf, float u1, float u2, bool inner, float& pdf);

}  // namespace VUtils
