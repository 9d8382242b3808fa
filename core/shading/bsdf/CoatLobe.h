// The clear coat's lobe as the BSDFs and the coat sampler use it: evaluation towards a light
// direction and sampling of a coat microfacet normal, both in world space through the BSDF's
// coat frame and parameter block.
#pragma once

#include <vray/simd.h>

#include "bsdf/CoatLobeMath.h"

namespace VUtils {

class OrvBSDFBase;
class VRayContext;
struct BSDFParams;

// A coat of this roughness is a mirror: sampled as one, never evaluated towards lights.
bool coatIsSmooth(const BSDFParams& params, float alpha);

// The BSDF's light evaluation takes the coat lobe (a rough coat of roughness above 1e-6); only
// then do coat samples carry a ray probability, so that the renderer weighs what they find
// against the light samples.
bool coatLobeTakesLight(const BSDFParams& params);

// Weight (value over density) of the coat lobe towards light direction l for the context's
// view; pdf receives the density per solid angle (1 for a smooth coat, a mirror) and fresnel
// the coat's Fresnel term.
float evalCoat(OrvBSDFBase& bsdf, const VRayContext& rc, const simd::Vector3f& l, float& pdf, float& fresnel);

// A coat microfacet normal (world): the inner roughness when `inner`, else the outer one. pdf
// receives the half vector's density per solid angle; a smooth coat answers tiltedCoatNormal
// with pdf 1.
simd::Vector3f sampleCoatNormal(OrvBSDFBase& bsdf, float u1, float u2, bool inner, float& pdf);

}  // namespace VUtils
