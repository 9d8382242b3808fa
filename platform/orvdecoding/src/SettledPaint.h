// A uniform paint settled once, for the decoder and sampler of a paint that
// does not vary over the surface: every constant factor of evalPaint, pdfPaint
// and samplePaint folded in, the colours already in the space the caller
// answers in. Its calls give those functions' answers to float rounding (the
// same directions for the same numbers), the lobe values in that space; they
// are inline so that each library call is one function.
#pragma once

#include "PaintModel.h"

#include <algorithm>
#include <cmath>

namespace orv {
namespace paint {

struct SettledPaint {
    float alpha = 0.3f, alpha2 = 0.09f;
    bool hasCoat = false;
    float coatPass2 = 1.0f;  // (1 - F0)^2: what the coat lets through twice at normal incidence
    LobeChoice choice{0.0f, 1.0f};
    float flakeScale[3] = {0, 0, 0};  // flake colour times alpha^2 / (2 pi)
    float baseScale[3] = {0, 0, 0};   // base colour over pi
    float flakeDensityScale = 0.0f;   // flake choice times alpha^2 / (2 pi)
    float baseDensityScale = 0.0f;    // base choice over pi
};

// flakeOut / baseOut: p's colours as the caller wants them answered (p's own when null).
SettledPaint settlePaint(const PaintParams& p, const PaintTerms& t, const float* flakeOut = nullptr,
                         const float* baseOut = nullptr);
// Only what pdfPaint reads: the roughness and the lobe choice.
SettledPaint settleDensity(const PaintTerms& t);

// 1 - (1 - c)^5 for a cosine c > 0 (at most 1 counted).
inline float schlickShare(float c) {
    const float m = 1.0f - std::min(c, 1.0f);
    const float m2 = m * m;
    return 1.0f - m2 * m2 * m;
}

// What multiplies each lobe's settled colour: evalPaint is flakeScale times `flake` and
// baseScale times `base`. Both 0 unless both directions lie above the horizon.
struct LobeWeights {
    float flake = 0.0f, base = 0.0f;
};

inline LobeWeights lobeWeights(const SettledPaint& s, const Vec3& wi, const Vec3& wo) {
    LobeWeights w;
    const float ci = wi.z, co = wo.z;
    if (ci <= kMinCos || co <= kMinCos) return w;
    // 1 - Schlick's F at each crossing is (1 - F0) (1 - (1 - cos)^5).
    const float transmission = s.hasCoat ? s.coatPass2 * schlickShare(ci) * schlickShare(co) : 1.0f;
    w.base = transmission * ci;
    // Both directions above the horizon: sum.z > 2 kMinCos, so the half vector exists and h.z > 0.
    const Vec3 sum{wi.x + wo.x, wi.y + wo.y, ci + co};
    const float a2 = s.alpha2;
    const float d = sum.z * sum.z / dot(sum, sum) * (a2 - 1.0f) + 1.0f;
    const float si = squareRoot(ci * ci + a2 * std::max(1.0f - ci * ci, 0.0f));
    const float so = squareRoot(co * co + a2 * std::max(1.0f - co * co, 0.0f));
    w.flake = w.base / (d * d * (si * co + so * ci));
    return w;
}

inline PaintValue evalPaint(const SettledPaint& s, const Vec3& wi, const Vec3& wo) {
    const LobeWeights w = lobeWeights(s, wi, wo);
    PaintValue v;
    for (int k = 0; k < 3; ++k) {
        v.flake[k] = w.flake * s.flakeScale[k];
        v.base[k] = w.base * s.baseScale[k];
    }
    return v;
}

inline float pdfPaint(const SettledPaint& s, const Vec3& wi, const Vec3& wo) {
    const float co = wo.z;
    if (co <= kMinCos) return 0.0f;
    float pdf = 0.0f;
    if (s.choice.flake > 0) {
        const Vec3 sum{wi.x + wo.x, wi.y + wo.y, wi.z + co};
        const float len2 = dot(sum, sum);
        if (len2 > 1e-12f && dot(wo, sum) > 0.0f && sum.z > 0.0f) {
            const float a2 = s.alpha2;
            const float d = sum.z * sum.z / len2 * (a2 - 1.0f) + 1.0f;
            const float so = squareRoot(co * co + a2 * std::max(1.0f - co * co, 0.0f));
            pdf += s.flakeDensityScale / (d * d * (co + so));
        }
    }
    if (s.choice.base > 0 && wi.z > 0) pdf += s.baseDensityScale * wi.z;
    return pdf;
}

inline float samplePaint(const SettledPaint& s, float u0, float u1, const Vec3& wo, Vec3& wi) {
    wi = {0, 0, 1};
    if (wo.z <= kMinCos) return 0.0f;
    constexpr float kOneMinusEps = 0x1.fffffep-1f;
    u0 = clampFinite(u0, 0.0f, kOneMinusEps);
    u1 = clampFinite(u1, 0.0f, kOneMinusEps);
    // Both lobes place u on the unit disc at the angle 2 pi u1; found first, so that little
    // lives across the library call.
    const float phi = 2.0f * kPi * u1;
    const float cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const LobeChoice& c = s.choice;
    // Reuse u0 after the lobe choice, rescaled to [0, 1).
    if (u0 < c.flake) {
        const float r = squareRoot(std::min(u0 / c.flake, kOneMinusEps));
        const Vec3 m = visibleNormalFromDisc(s.alpha, wo, r * cosPhi, r * sinPhi);
        const float d = 2.0f * dot(wo, m);
        wi = {d * m.x - wo.x, d * m.y - wo.y, d * m.z - wo.z};
    } else {
        const float u = c.base > 0 ? std::min((u0 - c.flake) / c.base, kOneMinusEps) : u0;
        const float r = squareRoot(u);
        wi = {r * cosPhi, r * sinPhi, squareRoot(std::max(0.0f, 1.0f - u))};
    }
    return pdfPaint(s, wi, wo);
}

}  // namespace paint
}  // namespace orv
