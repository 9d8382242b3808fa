/*
 * Clamps paint parameters, derives the shared terms (coat F0, squared roughness, lobe
 * probabilities), and folds them into a SettledPaint. The overloads that take PaintParams and
 * PaintTerms settle first and then forward to the SettledPaint versions, so per-position and
 * uniform paints run the same formulas. settleDensity fills only what a density needs, and
 * settlePaint adds colour and coat fields on top of it.
 */
#include "PaintModel.h"
#include "SettledPaint.h"

#include <algorithm>
#include <cmath>

namespace orv {
namespace paint {
namespace {

float luminance(const float c[3]) { return (c[0] + c[1] + c[2]) * (1.0f / 3.0f); }
float maxComponent(const float c[3]) { return std::max(c[0], std::max(c[1], c[2])); }

}  // namespace

PaintParams sanitize(PaintParams p) {
    for (int k = 0; k < 3; ++k) {
        p.baseColor[k] = clampFinite(p.baseColor[k], 0.0f, 1.0f);
        p.flakeColor[k] = clampFinite(p.flakeColor[k], 0.0f, 1.0f);
    }
    // Colours are clamped first, so total is at most 2. For example, maxima of 0.8 and 0.6 give
    // 1.4, and dividing both colours by it leaves maxima of about 0.571 and 0.429, which sum to 1.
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
    // An ior of 1.5 gives r = 0.2 and F0 = 0.04. Sanitized ior in [1, 3] keeps F0 within [0,
    // 0.25].
    const float r = (ior - 1.0f) / (ior + 1.0f);
    return r * r;
}

LobeChoice lobeChoice(const PaintParams& p) {
    const float flake = luminance(p.flakeColor);
    const float base = luminance(p.baseColor);
    const float total = flake + base;
    // The negated test also catches a NaN total. When both colours are black, the base lobe takes
    // everything.
    if (!(total > 1e-6f)) return {0.0f, 1.0f};
    return {flake / total, base / total};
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
    // This is coat transmission in and out. F0 = 0.04 gives 0.9216, and with no coat F0 is 0,
    // which gives 1.
    s.coatPass2 = (1.0f - t.coatF0) * (1.0f - t.coatF0);
    s.hasCoat = p.hasCoat;
    // A non-null flakeOut or baseOut replaces the parameters' own colour.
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
