// Crossing a smooth dielectric boundary: Snell refraction with the unpolarised Fresnel
// reflectance, and the transmitted fraction alone. Directions follow the clear-coat
// convention: every direction points away from the boundary, on the side of the normal n,
// and a refracted direction is written the same way with the inner cosine along n.
#pragma once

#include <cmath>

namespace plugins {
namespace common {
namespace transmission {

// Below this cosine the boundary is taken as grazing: nothing is transmitted.
constexpr float kGrazingCosine = 0.008f;

inline float clampUnit(float x) { return x > 1.0f ? 1.0f : (x < 0.0f ? 0.0f : x); }

inline float unpolarisedReflectance(float etaI, float etaT, float cosI, float cosT) {
    const float rs = (etaI * cosI - etaT * cosT) / (etaI * cosI + etaT * cosT);
    const float rp = (etaI * cosT - etaT * cosI) / (etaT * cosI + etaI * cosT);
    return 0.5f * (rs * rs + rp * rp);
}

// Fraction of light crossing from index etaI into etaT at cosine c on the etaI side.
inline float transmittedFraction(float c, float etaI, float etaT) {
    if (etaI == etaT) return 1.0f;
    if (!(c >= kGrazingCosine)) return 0.0f;
    const float ratio = etaI / etaT;
    const float k = 1.0f - (1.0f - c * c) * ratio * ratio;
    if (!(k >= 0.0f)) return 0.0f;  // total internal reflection
    const float s = std::sqrt(k);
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
    const float cosT = std::sqrt(k);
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
