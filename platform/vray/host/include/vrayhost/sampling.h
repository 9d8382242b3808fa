// Direction sampling and multiple-importance weights of the render host.
#pragma once

#include <vray/simd.h>

#include <cmath>

namespace vrayhost {

using VUtils::simd::Color3f;
using VUtils::simd::Vector3f;

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

// Orthonormal frame around a unit normal (Duff et al.), stable for every direction.
struct Frame {
    Vector3f t, b, n;
    explicit Frame(const Vector3f& normal) : n(normal) {
        const float sign = std::copysign(1.0f, n.z);
        const float a = -1.0f / (sign + n.z);
        const float bb = n.x * n.y * a;
        t = Vector3f(1.0f + sign * n.x * n.x * a, sign * bb, -sign * n.x);
        b = Vector3f(bb, sign + n.y * n.y * a, -n.y);
    }
    Vector3f toWorld(const Vector3f& l) const { return t * l.x + b * l.y + n * l.z; }
};

// Cosine-weighted direction about +z; density cos(theta) / pi.
inline Vector3f sampleCosineHemisphere(float u1, float u2) {
    const float r = std::sqrt(u1);
    const float phi = kTwoPi * u2;
    return Vector3f(r * std::cos(phi), r * std::sin(phi), std::sqrt(std::fmax(0.0f, 1.0f - u1)));
}

// Uniform direction over the sphere; density 1 / (4 pi).
inline Vector3f sampleUniformSphere(float u1, float u2) {
    const float z = 1.0f - 2.0f * u1;
    const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
    const float phi = kTwoPi * u2;
    return Vector3f(r * std::cos(phi), r * std::sin(phi), z);
}
constexpr float kUniformSpherePdf = 1.0f / (4.0f * kPi);

// Uniform direction in the cone of half-angle acos(cosThetaMax) about +z.
inline Vector3f sampleCone(float u1, float u2, float cosThetaMax) {
    const float cosTheta = 1.0f - u1 * (1.0f - cosThetaMax);
    const float sinTheta = std::sqrt(std::fmax(0.0f, 1.0f - cosTheta * cosTheta));
    const float phi = kTwoPi * u2;
    return Vector3f(sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta);
}
inline float conePdf(float cosThetaMax) {
    const float solidAngle = kTwoPi * (1.0f - cosThetaMax);
    return solidAngle > 0.0f ? 1.0f / solidAngle : 0.0f;
}

// Ray probability of a direction drawn with the given solid-angle density.
inline float rayProbability(float pdf) { return kTwoPi * pdf; }

// Power heuristic between the technique that drew the sample (probability a) and the other (b),
// both as ray probabilities.
inline float powerHeuristic(float a, float b) {
    const double a2 = double(a) * a, b2 = double(b) * b;
    return a2 + b2 > 0.0 ? float(a2 / (a2 + b2)) : 0.0f;
}

inline float maxComponent3(const Color3f& c) { return std::fmax(c.r, std::fmax(c.g, c.b)); }
inline bool isBlack(const Color3f& c) { return c.r <= 0.0f && c.g <= 0.0f && c.b <= 0.0f; }

} // namespace vrayhost
