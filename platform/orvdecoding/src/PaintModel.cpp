#include "PaintModel.h"
#include "SettledPaint.h"

#include <algorithm>
#include <cmath>

namespace orv {
namespace paint {
namespace {

bool halfVector(const Vec3& wi, const Vec3& wo, Vec3& h) {
    h = {wi.x + wo.x, wi.y + wo.y, wi.z + wo.z};
    const float len2 = dot(h, h);
    if (!(len2 > 1e-12f)) return false;
    const float inv = 1.0f / std::sqrt(len2);
    h = {h.x * inv, h.y * inv, h.z * inv};
    return true;
}

float luminance(const float c[3]) { return (c[0] + c[1] + c[2]) * (1.0f / 3.0f); }
float maxComponent(const float c[3]) { return std::max(c[0], std::max(c[1], c[2])); }

float cosineHemispherePdf(const Vec3& wi) { return wi.z > 0 ? wi.z * kInvPi : 0.0f; }

}  // namespace

PaintParams sanitize(PaintParams p) {
    for (int k = 0; k < 3; ++k) {
        p.baseColor[k] = clampFinite(p.baseColor[k], 0.0f, 1.0f);
        p.flakeColor[k] = clampFinite(p.flakeColor[k], 0.0f, 1.0f);
    }
    const float total = maxComponent(p.baseColor) + maxComponent(p.flakeColor);
    if (total > 1.0f) {
        for (int k = 0; k < 3; ++k) {
            p.baseColor[k] /= total;
            p.flakeColor[k] /= total;
        }
    }
    p.flakeAlpha = clampFinite(p.flakeAlpha, kMinAlpha, 1.0f);
    p.coatIor = clampFinite(p.coatIor, 1.0f, 3.0f);
    return p;
}

float fresnelF0FromIor(float ior) {
    const float r = (ior - 1.0f) / (ior + 1.0f);
    return r * r;
}

float ggxD(float alpha, float cosThetaH) {
    if (cosThetaH <= 0) return 0.0f;
    const float a2 = alpha * alpha;
    const float c2 = cosThetaH * cosThetaH;
    const float d = c2 * (a2 - 1.0f) + 1.0f;
    return a2 / (kPi * d * d);
}

float ggxLambda(float alpha, float cosTheta) {
    const float c2 = std::max(cosTheta * cosTheta, kMinCos * kMinCos);
    const float tan2 = std::max(1.0f - c2, 0.0f) / c2;
    return 0.5f * (-1.0f + std::sqrt(1.0f + alpha * alpha * tan2));
}

float ggxG1(float alpha, float cosTheta) { return 1.0f / (1.0f + ggxLambda(alpha, cosTheta)); }

// Height-correlated masking-shadowing: symmetric in the two directions.
float ggxG2(float alpha, float cosThetaI, float cosThetaO) {
    return 1.0f / (1.0f + ggxLambda(alpha, cosThetaI) + ggxLambda(alpha, cosThetaO));
}

PaintValue evalPaint(const PaintParams& p, const Vec3& wi, const Vec3& wo) { return evalPaint(p, paintTerms(p), wi, wo); }

LobeChoice lobeChoice(const PaintParams& p) {
    const float flake = luminance(p.flakeColor);
    const float base = luminance(p.baseColor);
    const float total = flake + base;
    if (!(total > 1e-6f)) return {0.0f, 1.0f};
    return {flake / total, base / total};
}

float ggxReflectionPdf(float alpha, const Vec3& wi, const Vec3& wo) {
    if (wo.z <= kMinCos) return 0.0f;
    Vec3 h;
    if (!halfVector(wi, wo, h)) return 0.0f;
    if (dot(wo, h) <= 0.0f) return 0.0f;
    // Visible-normal density D(h) G1(wo) (wo.h) / wo.z, times the reflection
    // Jacobian 1 / (4 wo.h).
    return ggxD(alpha, h.z) * ggxG1(alpha, wo.z) / (4.0f * wo.z);
}

float pdfPaint(const PaintParams& p, const Vec3& wi, const Vec3& wo) { return pdfPaint(paintTerms(p), wi, wo); }

float samplePaint(const PaintParams& p, float u0, float u1, const Vec3& wo, Vec3& wi) {
    return samplePaint(p, paintTerms(p), u0, u1, wo, wi);
}

PaintTerms paintTerms(const PaintParams& p) {
    PaintTerms t;
    t.coatF0 = p.hasCoat ? fresnelF0FromIor(p.coatIor) : 0.0f;
    t.alpha2 = p.flakeAlpha * p.flakeAlpha;
    t.choice = lobeChoice(p);
    return t;
}

// The GGX terms below take 1 + 2 Lambda(c) as s(c) / c with s(c) = sqrt(c^2 + alpha^2 (1 - c^2)),
// so that D, the masking terms and the quotients they form take one division.

PaintValue evalPaint(const PaintParams& p, const PaintTerms& t, const Vec3& wi, const Vec3& wo) {
    PaintValue v;
    if (wi.z <= kMinCos || wo.z <= kMinCos) return v;
    Vec3 h;
    const bool haveHalf = halfVector(wi, wo, h);
    // Light crosses the coat twice: once in towards the flakes, once out.
    const float transmission =
        p.hasCoat ? (1.0f - schlickFresnel(t.coatF0, wi.z)) * (1.0f - schlickFresnel(t.coatF0, wo.z)) : 1.0f;

    if (haveHalf && h.z > 0.0f) {
        // f cos(theta_i) = D G2 / (4 cos(theta_o)) with G2 = 2 ci co / (s(ci) co + s(co) ci):
        // alpha^2 ci / (2 pi d^2 (s(ci) co + s(co) ci)), d the denominator term of D.
        const float a2 = t.alpha2, ci = wi.z, co = wo.z;
        const float d = h.z * h.z * (a2 - 1.0f) + 1.0f;
        const float si = std::sqrt(ci * ci + a2 * std::max(1.0f - ci * ci, 0.0f));
        const float so = std::sqrt(co * co + a2 * std::max(1.0f - co * co, 0.0f));
        const float flake = transmission * a2 * ci / (2.0f * kPi * d * d * (si * co + so * ci));
        for (int k = 0; k < 3; ++k) v.flake[k] = flake * p.flakeColor[k];
    }
    const float base = transmission * wi.z * kInvPi;
    for (int k = 0; k < 3; ++k) v.base[k] = base * p.baseColor[k];
    return v;
}

float pdfPaint(const PaintTerms& t, const Vec3& wi, const Vec3& wo) {
    if (wo.z <= kMinCos) return 0.0f;
    float pdf = 0.0f;
    if (t.choice.flake > 0) {
        // The visible-normal density D G1(wo) (wo.h) / wo.z over 4 (wo.h), with
        // G1 = 2 co / (co + s(co)): alpha^2 / (2 pi d^2 (co + s(co))).
        Vec3 h;
        if (halfVector(wi, wo, h) && dot(wo, h) > 0.0f && h.z > 0.0f) {
            const float a2 = t.alpha2, co = wo.z;
            const float d = h.z * h.z * (a2 - 1.0f) + 1.0f;
            const float so = std::sqrt(co * co + a2 * std::max(1.0f - co * co, 0.0f));
            pdf += t.choice.flake * a2 / (2.0f * kPi * d * d * (co + so));
        }
    }
    if (t.choice.base > 0) pdf += t.choice.base * cosineHemispherePdf(wi);
    return pdf;
}

float samplePaint(const PaintParams& p, const PaintTerms& t, float u0, float u1, const Vec3& wo, Vec3& wi) {
    wi = {0, 0, 1};
    if (wo.z <= kMinCos) return 0.0f;
    constexpr float kOneMinusEps = 0x1.fffffep-1f;
    u0 = clampFinite(u0, 0.0f, kOneMinusEps);
    u1 = clampFinite(u1, 0.0f, kOneMinusEps);
    const LobeChoice& c = t.choice;
    // Reuse u0 after the lobe choice, rescaled to [0, 1).
    if (u0 < c.flake) {
        const Vec3 m = sampleGgxVisibleNormal(p.flakeAlpha, wo, std::min(u0 / c.flake, kOneMinusEps), u1);
        const float d = 2.0f * dot(wo, m);
        wi = {d * m.x - wo.x, d * m.y - wo.y, d * m.z - wo.z};
    } else {
        const float u = c.base > 0 ? std::min((u0 - c.flake) / c.base, kOneMinusEps) : u0;
        const float r = std::sqrt(u);
        const float phi = 2.0f * kPi * u1;
        wi = {r * std::cos(phi), r * std::sin(phi), std::sqrt(std::max(0.0f, 1.0f - u))};
    }
    return pdfPaint(t, wi, wo);
}

SettledPaint settlePaint(const PaintParams& p, const PaintTerms& t, const float* flakeOut, const float* baseOut) {
    SettledPaint s;
    s.alpha = p.flakeAlpha;
    s.alpha2 = t.alpha2;
    s.coatPass2 = (1.0f - t.coatF0) * (1.0f - t.coatF0);
    s.hasCoat = p.hasCoat;
    s.choice = t.choice;
    const float* flake = flakeOut ? flakeOut : p.flakeColor;
    const float* base = baseOut ? baseOut : p.baseColor;
    const float flakeNorm = t.alpha2 / (2.0f * kPi);
    for (int k = 0; k < 3; ++k) {
        s.flakeScale[k] = flake[k] * flakeNorm;
        s.baseScale[k] = base[k] * kInvPi;
    }
    s.flakeDensityScale = t.choice.flake * flakeNorm;
    s.baseDensityScale = t.choice.base * kInvPi;
    return s;
}

}  // namespace paint
}  // namespace orv
