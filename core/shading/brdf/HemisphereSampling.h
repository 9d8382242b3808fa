// Cosine-weighted hemisphere sampling shared by the diffuse, sheen and car-paint lobes.
#pragma once

#include <algorithm>
#include <cmath>

#include "brdf/MicrofacetFunctions.h"

namespace plugins {
namespace common {
namespace brdf {

// Cosine-weighted direction from two uniform numbers (u0 radius, u1 azimuth); pdf
// receives its density |z| / pi.
template <class V>
inline V sampleCosineHemisphere(float u0, float u1, float& pdf) {
    const float rho = std::sqrt(u0);
    const float phi = MARVESK::brdf::kTwoPi * u1;
    const float x = rho * std::cos(phi);
    const float y = rho * std::sin(phi);
    const float z = std::sqrt(std::max(0.0f, 1.0f - x * x - y * y));
    pdf = std::fabs(z) * MARVESK::brdf::kInvPi;
    return V(x, y, z);
}

// Density of sampleCosineHemisphere; none below the horizon, where it draws nothing.
inline float cosineHemispherePdf(float cosThetaI) { return std::max(0.0f, cosThetaI) * MARVESK::brdf::kInvPi; }

}  // namespace brdf
}  // namespace common
}  // namespace plugins
