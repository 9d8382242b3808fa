// Car-paint reflectance beneath a smooth clear coat: a GGX flake lobe and a
// Lambert base, both seen through the coat's Fresnel transmission on the way
// in and out. The coat's own reflection is not part of it: the renderer
// reflects off the coat itself, and counting it here as well would reflect
// that light twice. Pure math on local-frame unit vectors (z = normal); wi
// towards the light, wo towards the viewer. Values include the light cosine.
#pragma once

namespace orv {
namespace paint {

struct Vec3 {
    float x, y, z;
};

struct PaintParams {
    // Effective colours: weights already applied, max(flake) + max(base) <= 1.
    float baseColor[3] = {0, 0, 0};
    float flakeColor[3] = {0, 0, 0};
    float flakeAlpha = 0.3f;
    bool hasCoat = false;  // flakes and base lie beneath a coat of index coatIor
    float coatIor = 1.5f;
};

// Clamps every parameter into its physical range (non-finite values become
// the range's lower end) and scales the colours so that max(flake) +
// max(base) <= 1, which keeps the albedo at most 1.
PaintParams sanitize(PaintParams p);

// Lower bound of GGX roughness: below it the lobe is a spike that float
// precision cannot integrate.
constexpr float kMinAlpha = 2e-3f;

float fresnelF0FromIor(float ior);
float schlickFresnel(float f0, float cosTheta);
float ggxD(float alpha, float cosThetaH);
float ggxLambda(float alpha, float cosTheta);
float ggxG1(float alpha, float cosTheta);
float ggxG2(float alpha, float cosThetaI, float cosThetaO);

// BRDF times cos(theta_i), per lobe, RGB.
struct PaintValue {
    float flake[3] = {0, 0, 0};
    float base[3] = {0, 0, 0};
};
PaintValue evalPaint(const PaintParams& p, const Vec3& wi, const Vec3& wo);

// Probabilities of picking each lobe when sampling; they sum to 1 (the base
// lobe takes everything when both are black).
struct LobeChoice {
    float flake, base;
};
LobeChoice lobeChoice(const PaintParams& p);

// Density per unit solid angle with which samplePaint produces wi.
float pdfPaint(const PaintParams& p, const Vec3& wi, const Vec3& wo);

// Samples wi for wo from u in [0, 1)^2; returns its density (0 when wo is at
// or below the horizon, wi then (0, 0, 1)).
float samplePaint(const PaintParams& p, float u0, float u1, const Vec3& wo, Vec3& wi);

// What every evaluation of one set of parameters shares; a uniform paint finds
// it once. The three calls below answer what the ones above answer.
struct PaintTerms {
    float coatF0 = 0.0f;  // normal-incidence reflectance of the coat, 0 without one
    float alpha2 = 0.0f;  // flake roughness squared
    LobeChoice choice{0.0f, 1.0f};
};
PaintTerms paintTerms(const PaintParams& p);
PaintValue evalPaint(const PaintParams& p, const PaintTerms& t, const Vec3& wi, const Vec3& wo);
float pdfPaint(const PaintTerms& t, const Vec3& wi, const Vec3& wo);
float samplePaint(const PaintParams& p, const PaintTerms& t, float u0, float u1, const Vec3& wo, Vec3& wi);

// Visible-normal GGX sampling and its reflected-direction density.
Vec3 sampleGgxVisibleNormal(float alpha, const Vec3& wo, float u0, float u1);
float ggxReflectionPdf(float alpha, const Vec3& wi, const Vec3& wo);

}  // namespace paint
}  // namespace orv
