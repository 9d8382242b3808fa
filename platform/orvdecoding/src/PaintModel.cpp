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

// A paint looked up at one position is settled there and evaluated as a uniform one: one
// set of formulas for both.

PaintValue evalPaint(const PaintParams& p, const PaintTerms& t, const Vec3& wi, const Vec3& wo) {
    return evalPaint(settlePaint(p, t), wi, wo);
}

float pdfPaint(const PaintTerms& t, const Vec3& wi, const Vec3& wo) { return pdfPaint(settleDensity(t), wi, wo); }

float samplePaint(const PaintParams& p, const PaintTerms& t, float u0, float u1, const Vec3& wo, Vec3& wi) {
    return samplePaint(settlePaint(p, t), u0, u1, wo, wi);
}

SettledPaint settleDensity(const PaintTerms& t) {
    SettledPaint s;
    s.alpha2 = t.alpha2;
    s.choice = t.choice;
    s.flakeDensityScale = t.choice.flake * t.alpha2 / (2.0f * kPi);
    s.baseDensityScale = t.choice.base * kInvPi;
    return s;
}

SettledPaint settlePaint(const PaintParams& p, const PaintTerms& t, const float* flakeOut, const float* baseOut) {
    SettledPaint s = settleDensity(t);
    s.alpha = p.flakeAlpha;
    s.coatPass2 = (1.0f - t.coatF0) * (1.0f - t.coatF0);
    s.hasCoat = p.hasCoat;
    const float* flake = flakeOut ? flakeOut : p.flakeColor;
    const float* base = baseOut ? baseOut : p.baseColor;
    const float flakeNorm = t.alpha2 / (2.0f * kPi);
    for (int k = 0; k < 3; ++k) {
        s.flakeScale[k] = flake[k] * flakeNorm;
        s.baseScale[k] = base[k] * kInvPi;
    }
    return s;
}

}  // namespace paint
}  // namespace orv
