#include "PaintModel.h"

#include <algorithm>
#include <cmath>

namespace orv {
namespace paint {
namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kInvPi = 1.0f / kPi;
// Below this a direction counts as lying in the tangent plane.
constexpr float kMinCos = 1e-6f;

float clampFinite(float v, float lo, float hi) { return std::isfinite(v) ? std::min(std::max(v, lo), hi) : lo; }

float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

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

float schlickFresnel(float f0, float cosTheta) {
    const float m = 1.0f - std::min(std::max(cosTheta, 0.0f), 1.0f);
    const float m2 = m * m;
    return f0 + (1.0f - f0) * m2 * m2 * m;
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

Vec3 sampleGgxVisibleNormal(float alpha, const Vec3& wo, float u0, float u1) {
    // Stretch to the unit-roughness configuration, sample the projected
    // hemisphere of visible normals, unstretch.
    Vec3 vh{alpha * wo.x, alpha * wo.y, wo.z};
    const float vl = std::sqrt(dot(vh, vh));
    vh = {vh.x / vl, vh.y / vl, vh.z / vl};
    const float lensq = vh.x * vh.x + vh.y * vh.y;
    const Vec3 t1 = lensq > 1e-14f ? Vec3{-vh.y / std::sqrt(lensq), vh.x / std::sqrt(lensq), 0.0f} : Vec3{1, 0, 0};
    const Vec3 t2{vh.y * t1.z - vh.z * t1.y, vh.z * t1.x - vh.x * t1.z, vh.x * t1.y - vh.y * t1.x};
    const float r = std::sqrt(u0);
    const float phi = 2.0f * kPi * u1;
    const float p1 = r * std::cos(phi);
    float p2 = r * std::sin(phi);
    const float s = 0.5f * (1.0f + vh.z);
    p2 = (1.0f - s) * std::sqrt(std::max(0.0f, 1.0f - p1 * p1)) + s * p2;
    const float pz = std::sqrt(std::max(0.0f, 1.0f - p1 * p1 - p2 * p2));
    const Vec3 nh{p1 * t1.x + p2 * t2.x + pz * vh.x, p1 * t1.y + p2 * t2.y + pz * vh.y, p1 * t1.z + p2 * t2.z + pz * vh.z};
    Vec3 m{alpha * nh.x, alpha * nh.y, std::max(nh.z, 1e-7f)};
    const float ml = std::sqrt(dot(m, m));
    return {m.x / ml, m.y / ml, m.z / ml};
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

}  // namespace paint
}  // namespace orv
