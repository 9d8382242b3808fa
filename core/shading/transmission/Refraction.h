// Crossing a smooth dielectric boundary: Snell refraction with the unpolarised Fresnel
// reflectance, and the transmitted fraction alone. Directions follow the clear-coat
// convention: every direction points away from the boundary, on the side of the normal n,
// and a refracted direction is written the same way with the inner cosine along n.
#pragma once

#include <cmath>

#include "math/ScalarMath.h"

namespace plugins {
namespace common {
namespace transmission {

// Below this cosine the boundary is taken as grazing: nothing is transmitted.
constexpr float kGrazingCosine = 0.008f;

// x clamped to [0, 1]; NaN stays NaN.
inline float clampUnit(float x) { return x > 1.0f ? 1.0f : (x < 0.0f ? 0.0f : x); }

// The two amplitude ratios over one division.
inline float unpolarisedReflectance(float etaI, float etaT, float cosI, float cosT) {
    const float sNum = etaI * cosI - etaT * cosT, sDen = etaI * cosI + etaT * cosT;
    const float pNum = etaI * cosT - etaT * cosI, pDen = etaT * cosI + etaI * cosT;
    const float inv = 1.0f / (sDen * pDen);
    const float rs = sNum * pDen * inv, rp = pNum * sDen * inv;
    return 0.5f * (rs * rs + rp * rp);
}

// Fraction of light crossing from index etaI into etaT at cosine c on the etaI side.
inline float transmittedFraction(float c, float etaI, float etaT) {
    if (etaI == etaT) return 1.0f;
    if (!(c >= kGrazingCosine)) return 0.0f;
    const float ratio = etaI / etaT;
    const float k = 1.0f - (1.0f - c * c) * ratio * ratio;
    if (!(k >= 0.0f)) return 0.0f;  // total internal reflection
    const float s = VUtils::squareRoot(k);
    const float rs = (c * etaI - s * etaT) / (c * etaI + s * etaT);
    const float rp = (s * etaI - c * etaT) / (c * etaT + s * etaI);
    return 1.0f - clampUnit(0.5f * (rs * rs + rp * rp));
}

struct Refraction {
    float reflectance = 1.0f;
    float cosIncident = 0.0f;
    float cosTransmitted = 0.0f;
};

// Refracts d from index etaI into etaT across the boundary with normal n (d on n's side).
// False, with d unchanged, on total internal reflection or when d lies below the boundary.
template <class V>
inline bool refractAcross(const V& n, V& d, float etaI, float etaT, Refraction& out) {
    const float cosI = n.x * d.x + n.y * d.y + n.z * d.z;
    const float eta = etaI / etaT;
    const float k = 1.0f - (1.0f - cosI * cosI) * eta * eta;
    if (!(k >= 0.0f)) return false;
    if (!(cosI > 0.0f)) return false;
    const float cosT = VUtils::squareRoot(k);
    // Tangential part scaled by eta, normal part the transmitted cosine.
    const float along = cosT - eta * cosI;
    d = d * eta + n * along;
    out.cosIncident = cosI;
    out.cosTransmitted = cosT;
    out.reflectance = unpolarisedReflectance(etaI, etaT, cosI, cosT);
    return true;
}

}  // namespace transmission
}  // namespace common
}  // namespace plugins
