// Textbook lobes that the model benchmarks are measured against. Each does the work of
// the model it stands beside, written plainly after the published formulas and behind
// the same virtual interface: eval answers value, Fresnel factor and the density of its
// own sampler; sample answers a direction, its weight and its density.
//
// GGX: Walter et al. 2007 (distribution, Smith term), Heitz 2014 (anisotropic Lambda,
// height-correlated term), Heitz 2018 (visible-normal sampling). Compensation: Kulla and
// Conty 2017 with the albedo tables or the fits the models use. Sheen: Estevez and
// Kulla 2017. Ward: the energy-bounded lobe with its half-vector sampler.
#pragma once

#include <algorithm>
#include <cmath>

#include <vray/simd.h>

#include "brdf/AlbedoTables.h"
#include "brdf/OrvBRDFModel.h"

namespace textbook {

using V = VUtils::simd::Vector3f;
using C = VUtils::simd::Color3f;
using Model = plugins::common::brdf::OrvBRDFModelT<V, C, float>;
using Params = plugins::common::brdf::ModelParamsT<V, C, float>;

constexpr float kPi = 3.14159265f;
constexpr float kInvPi = 0.318309886f;

// Fifth power of (1 - c) from two squarings and one multiply, with no pow call. At c = 1 the
// result is f0 and at c = 0 it is 1; for f0 = 0.04 and c = 0.5, m^5 = 0.03125 and the result is
// 0.04 + 0.96 * 0.03125 = 0.07.
inline float schlick(float c, float f0) {
    const float m = 1.0f - c;
    const float m2 = m * m;
    return f0 + (1.0f - f0) * m2 * m2 * m;
}

// Scales by the reciprocal of the Euclidean length: one square root, one division and three
// multiplies.
inline V normalized(const V& v) { return v * (1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z)); }

// Mirrors wo about h as 2 c h - wo. This is a reflection only when h is unit length and c is
// dot(wo, h), which is what every caller passes. For wo = h = (0, 0, 1) and c = 1 it returns (0,
// 0, 1).
inline V reflect(const V& wo, const V& h, float c) { return V(2.0f * c * h.x - wo.x, 2.0f * c * h.y - wo.y, 2.0f * c * h.z - wo.z); }

// A direction in the frame of the anisotropy axes.
struct Rotation {
    // Cosine and sine of the angle, computed once in the constructor and shared by both directions
    // of the turn.
    float c, s;
    explicit Rotation(float angle) : c(std::cos(angle)), s(std::sin(angle)) {}
    // toLobe turns by +angle and fromLobe by -angle, so each undoes the other, and z is left
    // unchanged. With angle pi/2, toLobe maps (1, 0, z) to (0, 1, z) and fromLobe maps it back.
    V toLobe(const V& d) const { return V(d.x * c - d.y * s, d.y * c + d.x * s, d.z); }
    V fromLobe(const V& d) const { return V(d.x * c + d.y * s, d.y * c - d.x * s, d.z); }
};

// ---------------------------------------------------------------- GGX

inline float isotropicD(float a2, float cosThetaH) {
    // a2 is alpha squared. At cosThetaH = 1, d equals a2 and the result is 1 / (pi a2); for alpha
    // = 0.5 that is about 1.273.
    const float d = cosThetaH * cosThetaH * (a2 - 1.0f) + 1.0f;
    return a2 / (kPi * d * d);
}

// h must already be in the lobe frame. With ax = ay = a and a unit h, q becomes (sin^2 / a^2 +
// cos^2), which matches isotropicD. At h = (0, 0, 1) the result is 1 / (pi ax ay).
inline float anisotropicD(float ax, float ay, const V& h) {
    const float x = h.x / ax, y = h.y / ay;
    const float q = x * x + y * y + h.z * h.z;
    return 1.0f / (kPi * ax * ay * q * q);
}

// Separable Smith masking of one direction.
inline float isotropicG1(float a2, float mu) { return 2.0f * mu / (mu + std::sqrt(a2 + (1.0f - a2) * mu * mu)); }

// mu must be nonzero because it divides. G1 = 1 / (1 + Lambda); Lambda is 0 at mu = 1. For a2 =
// 0.25 and mu = 0.5: sqrt(1.75) = 1.3229, giving Lambda = 0.1614.
inline float isotropicLambda(float a2, float mu) {
    const float mu2 = mu * mu;
    return 0.5f * (std::sqrt(1.0f + a2 * (1.0f - mu2) / mu2) - 1.0f);
}

// Only the square of w.z enters, so its sign is ignored. For a unit w with ax = ay this reduces to
// isotropicLambda.
inline float anisotropicLambda(float ax, float ay, const V& w) {
    const float x = ax * w.x, y = ay * w.y;
    return 0.5f * (std::sqrt(1.0f + (x * x + y * y) / (w.z * w.z)) - 1.0f);
}

// Visible-normal sample for view wo (Heitz 2018).
inline V sampleVisibleNormal(const V& wo, float ax, float ay, float u0, float u1) {
    // Stretches the view by the roughness so that the rest samples a unit hemisphere.
    const V vh = normalized(V(ax * wo.x, ay * wo.y, wo.z));
    const float lensq = vh.x * vh.x + vh.y * vh.y;
    // Builds a tangent perpendicular to the stretched view. When the view is straight up, lensq is
    // 0 and the x axis is used instead, avoiding a division by zero.
    const V t1 = lensq > 0.0f ? V(-vh.y, vh.x, 0.0f) * (1.0f / std::sqrt(lensq)) : V(1.0f, 0.0f, 0.0f);
    // Cross product of vh and t1, completing an orthonormal frame around the view.
    const V t2(vh.y * t1.z - vh.z * t1.y, vh.z * t1.x - vh.x * t1.z, vh.x * t1.y - vh.y * t1.x);
    // A uniform point on the unit disk in polar form: the radius is sqrt(u0) so that area is
    // uniform.
    const float r = std::sqrt(u0);
    const float phi = 2.0f * kPi * u1;
    const float p1 = r * std::cos(phi);
    float p2 = r * std::sin(phi);
    const float s = 0.5f * (1.0f + vh.z);
    // Squeezes the lower half of the disk as the view tilts. When vh.z = 1, s = 1 and p2 is
    // unchanged; at a grazing view s = 0.5.
    p2 = (1.0f - s) * std::sqrt(1.0f - p1 * p1) + s * p2;
    // Lifts the disk point onto the hemisphere; the max keeps rounding from taking a negative
    // square root.
    const float p3 = std::sqrt(std::max(0.0f, 1.0f - p1 * p1 - p2 * p2));
    const V nh = t1 * p1 + t2 * p2 + vh * p3;
    // Unstretches the normal back to the rough surface. Clamping z at 0 before normalising keeps
    // the normal from pointing below the surface.
    return normalized(V(ax * nh.x, ay * nh.y, std::max(0.0f, nh.z)));
}

// Isotropic GGX with the separable Smith term and Schlick's Fresnel term on f0.
class IsotropicGGX : public Model {
public:
    // result is the BRDF times the cosine of wi: the 4 mu_o mu_i denominator keeps only mu_o.
    // Fresnel is evaluated at dot(wo, h).
    void eval(C& result, const Params* p, const V& wo, const V& wi, C& fresnel, float& pdf) const override {
        const V h = normalized(wo + wi);
        const float a2 = p->alpha * p->alpha;
        const float d = isotropicD(a2, h.z);
        const float g1o = isotropicG1(a2, wo.z);
        const float f = schlick(wo.x * h.x + wo.y * h.y + wo.z * h.z, p->f0);
        result = p->specularColor * (f * g1o * isotropicG1(a2, wi.z) * d / (4.0f * wo.z));
        fresnel = C(f);
        // The visible-normal density of h times the reflection Jacobian. It uses the same
        // expression as sample, so eval and sample report matching densities.
        pdf = g1o * d / (4.0f * wo.z);
    }

    void sample(V& wi, const Params* p, const float* u, const V& wo, C& fresnel, float& pdf,
                C& weight) const override {
        const float a = p->alpha;
        // Draws a half vector from the visible normals and reflects wo about it.
        const V h = sampleVisibleNormal(wo, a, a, u[0], u[1]);
        const float c = wo.x * h.x + wo.y * h.y + wo.z * h.z;
        wi = reflect(wo, h, c);
        // A reflection below the horizon yields pdf 0 and zero weight and Fresnel, so callers can
        // discard the sample.
        if (wi.z <= 0.0f) {
            pdf = 0.0f;
            weight = fresnel = C(0.0f);
            return;
        }
        const float a2 = a * a;
        const float f = schlick(c, p->f0);
        pdf = isotropicG1(a2, wo.z) * isotropicD(a2, h.z) / (4.0f * wo.z);
        // value / pdf with D and G1(wo) cancelled: the weight for 'Isotropic GGX' is F times
        // G1(wi) times the colour.
        weight = p->specularColor * (f * isotropicG1(a2, wi.z));
        fresnel = C(f);
    }
};

// Anisotropic GGX in the frame turned by anisoRotation; separable Smith term.
class AnisotropicGGX : public Model {
public:
    // Both directions are turned into the lobe frame before any term is evaluated. The separable
    // Smith factors are formed from Lambda as 1 / (1 + Lambda).
    void eval(C& result, const Params* p, const V& wo, const V& wi, C& fresnel, float& pdf) const override {
        const Rotation rot(p->anisoRotation);
        const V o = rot.toLobe(wo), i = rot.toLobe(wi);
        const V h = normalized(o + i);
        const float d = anisotropicD(p->alphaX, p->alphaY, h);
        const float g1o = 1.0f / (1.0f + anisotropicLambda(p->alphaX, p->alphaY, o));
        const float g1i = 1.0f / (1.0f + anisotropicLambda(p->alphaX, p->alphaY, i));
        const float f = schlick(o.x * h.x + o.y * h.y + o.z * h.z, p->f0);
        result = p->specularColor * (f * g1o * g1i * d / (4.0f * o.z));
        fresnel = C(f);
        pdf = g1o * d / (4.0f * o.z);
    }

    void sample(V& wi, const Params* p, const float* u, const V& wo, C& fresnel, float& pdf,
                C& weight) const override {
        const Rotation rot(p->anisoRotation);
        const V o = rot.toLobe(wo);
        const V h = sampleVisibleNormal(o, p->alphaX, p->alphaY, u[0], u[1]);
        const float c = o.x * h.x + o.y * h.y + o.z * h.z;
        const V i = reflect(o, h, c);
        // wi is returned in the caller's frame. The horizon test uses i.z, which is the same value
        // because the rotation leaves z alone.
        wi = rot.fromLobe(i);
        if (i.z <= 0.0f) {
            pdf = 0.0f;
            weight = fresnel = C(0.0f);
            return;
        }
        const float f = schlick(c, p->f0);
        const float g1o = 1.0f / (1.0f + anisotropicLambda(p->alphaX, p->alphaY, o));
        pdf = g1o * anisotropicD(p->alphaX, p->alphaY, h) / (4.0f * o.z);
        // value / pdf with D and G1(o) cancelled: F times G1(i) times the colour.
        weight = p->specularColor * (f / (1.0f + anisotropicLambda(p->alphaX, p->alphaY, i)));
        fresnel = C(f);
    }
};

// ---------------------------------------------------------------- compensation

// Plain interpolation in the albedo tables, entries placed at k / (n - 1).
inline void axis(float x, int n, int& i0, int& i1, float& t) {
    // Clamps x to [0, 1] and scales it onto table entries 0 .. n - 1. For n = 32 and x = 0.5: s =
    // 15.5, i0 = 15, i1 = 16, t = 0.5. At x = 1: i0 = i1 = 31 and t = 0.
    const float s = std::min(std::max(x, 0.0f), 1.0f) * float(n - 1);
    i0 = int(s);
    i1 = std::min(i0 + 1, n - 1);
    t = s - float(i0);
}

inline float lerp1(const float* table, int n, float x) {
    int i0, i1;
    float t;
    axis(x, n, i0, i1, t);
    return table[i0] + t * (table[i1] - table[i0]);
}

// The table is row-major with rows by cols entries. It interpolates along y inside rows i0 and i1,
// then blends the two along x.
inline float lerp2(const float* table, int rows, int cols, float x, float y) {
    int i0, i1, j0, j1;
    float tx, ty;
    axis(x, rows, i0, i1, tx);
    axis(y, cols, j0, j1, ty);
    const float a = table[i0 * cols + j0] + ty * (table[i0 * cols + j1] - table[i0 * cols + j0]);
    const float b = table[i1 * cols + j0] + ty * (table[i1 * cols + j1] - table[i1 * cols + j0]);
    return a + tx * (b - a);
}

// Reads an n by n by n block: slices of n * n along x, each sliced slice interpolated by lerp2 in
// y and z.
inline float lerp3(const float* table, int n, float x, float y, float z) {
    int i0, i1;
    float t;
    axis(x, n, i0, i1, t);
    const float a = lerp2(table + i0 * n * n, n, n, y, z);
    const float b = lerp2(table + i1 * n * n, n, n, y, z);
    return a + t * (b - a);
}

// What the single-scattering lobe loses: 1 - E(mu_i), 1 - E(mu_o), 1 - E_avg.
struct Loss {
    // Defaults of 0 are what kNone returns, since no branch then writes them.
    float i = 0.0f, o = 0.0f, avg = 0.0f;
};

// Selects, at compile time, where the single-scattering loss comes from. kNone means no
// compensation.
enum Policy { kNone, kTabulated, kDassault, kKullaConty };

// A polynomial in alpha times a polynomial in mu, clamped to [0, 1]. At alpha = 0 the loss is 0.
inline float dassaultLoss(float alpha, float mu) {
    const float h = ((0.73343f * alpha - 2.6175f) * alpha + 2.772f) * alpha - 0.20277f;
    const float p = (((4.51786f * mu - 13.70343f) * mu + 15.8884f) * mu - 9.11369f) * mu + 3.09507f;
    return std::min(std::max(1.4594f * alpha * mu * h * p, 0.0f), 1.0f);
}

// r is sqrt(alpha). The result is a2^6 * mu^(3/4) / (a1^6 + mu^2), with the sixth powers formed in
// double before narrowing to float, and floored at 0.
inline float kullaContyLoss(float r, float mu) {
    const float r2 = r * r, r3 = r2 * r, r4 = r2 * r2;
    const float a1 = 0.0632331f * mu + 3.1434f * r - 7.47567f * r2 + 13.0482f * r3 - 7.0401f * r4;
    const float a2 = 4.07985f * r - 0.170718f * std::sqrt(mu) - 11.5295f * r2 + 18.4967f * r3 - 9.23618f * r4;
    const double a1c = double(a1) * a1 * a1, a2c = double(a2) * a2 * a2;
    const float num = float(a2c * a2c) * std::sqrt(mu * std::sqrt(mu));
    return std::max(0.0f, num / (float(a1c * a1c) + mu * mu));
}

template <int P>
inline Loss singleScatteringLoss(float alpha, float muI, float muO) {
    Loss l;
    // The tables are indexed by sqrt(alpha) and a cosine, read as 32 entries per axis.
    if (P == kTabulated) {
        const float r = std::sqrt(alpha);
        const float* e = &MARVESK::brdf::GGXDirectionalAlbedo[0][0];
        l.avg = 1.0f - lerp1(MARVESK::brdf::GGXAverageAlbedo, 32, r);
        l.i = 1.0f - lerp2(e, 32, 32, r, muI);
        l.o = 1.0f - lerp2(e, 32, 32, r, muO);
    } else if (P == kDassault) {
        // The Dassault average uses alpha directly, while the Kulla-Conty fit below works in r =
        // sqrt(alpha).
        l.avg = alpha * (0.113f + alpha * (1.8695f + alpha * (-2.2268f + 0.83397f * alpha)));
        l.i = dassaultLoss(alpha, muI);
        l.o = dassaultLoss(alpha, muO);
    } else if (P == kKullaConty) {
        const float r = std::sqrt(alpha);
        l.avg = 0.592665f * r * r * r / (1.0f - 1.47034f * r + 1.47196f * r * r);
        l.i = kullaContyLoss(r, muI);
        l.o = kullaContyLoss(r, muO);
    }
    return l;
}

// The multiple-scattering lobe times mu_i for one channel's f0.
inline float multipleScattering(const Loss& l, float f0, float amount, float muI) {
    // Returns 0 when the average loss is under 1e-5, which also keeps the division by l.avg away
    // from zero.
    if (l.avg < 1e-5f) return 0.0f;
    // Average Fresnel, scaled by the specular amount and capped at 1. For f0 = 0.04: 0.04 * 20/21
    // + 1/21 = 0.0857; for f0 = 1 it is exactly 1.
    const float fAvg = std::min(1.0f, (f0 * (20.0f / 21.0f) + 1.0f / 21.0f) * amount);
    return l.i * l.o / (kPi * l.avg) * fAvg * fAvg * (1.0f - l.avg) / (1.0f - fAvg * l.avg) * muI;
}

// Value of the energy-preserving lobe for the single-scattering factor s = D G / (4 mu_o):
// FresnelMode 1 tints f0 per channel, FresnelMode 0 normalises a scalar term by f0.
template <int P, int FresnelMode>
inline C compensatedValue(const Params* p, float s, float c, float muI, float muO, C& fresnel) {
    // The loss is computed for every policy. Under kNone it stays zero and the early returns skip
    // it.
    const Loss l = singleScatteringLoss<P>(p->alpha, muI, muO);
    const C& sc = p->specularColor;
    const float w = p->specularAmount;
    if (FresnelMode == 1) {
        // Mode 1 gives each channel its own f0 = f0 times that channel of the specular colour,
        // then scales by the amount.
        const float f0r = p->f0 * sc.r, f0g = p->f0 * sc.g, f0b = p->f0 * sc.b;
        fresnel = C(schlick(c, f0r), schlick(c, f0g), schlick(c, f0b)) * w;
        if (P == kNone) return fresnel * s;
        return fresnel * s + C(multipleScattering(l, f0r, w, muI), multipleScattering(l, f0g, w, muI),
                               multipleScattering(l, f0b, w, muI));
    }
    // Mode 0 floors f0 at 1e-3 so the normalisation cannot divide by zero. At c = 1 the factor is
    // exactly sc * w. The multiple-scattering term still takes the unfloored p->f0.
    const float f0 = std::max(p->f0, 1e-3f);
    fresnel = sc * (schlick(c, f0) / f0 * w);
    if (P == kNone) return fresnel * s;
    return fresnel * s + sc * multipleScattering(l, p->f0, w, muI);
}

// Isotropic energy-preserving GGX: height-correlated Smith term plus compensation.
template <int P, int FresnelMode>
class IsotropicEnergyPreservingGGX : public Model {
public:
    void eval(C& result, const Params* p, const V& wo, const V& wi, C& fresnel, float& pdf) const override {
        const V h = normalized(wo + wi);
        const float a2 = p->alpha * p->alpha;
        const float d = isotropicD(a2, h.z);
        const float lo = isotropicLambda(a2, wo.z);
        // The height-correlated term 1 / (1 + Lambda_o + Lambda_i) folded into s, the
        // single-scattering factor.
        const float s = d / ((1.0f + lo + isotropicLambda(a2, wi.z)) * 4.0f * wo.z);
        // The argument order is muI = wi.z then muO = wo.z, matching compensatedValue's
        // parameters.
        result = compensatedValue<P, FresnelMode>(p, s, wo.x * h.x + wo.y * h.y + wo.z * h.z, wi.z, wo.z, fresnel);
        // The same visible-normal density as the separable lobes, with G1(wo) = 1 / (1 + lo).
        pdf = d / ((1.0f + lo) * 4.0f * wo.z);
    }

    void sample(V& wi, const Params* p, const float* u, const V& wo, C& fresnel, float& pdf,
                C& weight) const override {
        const float a = p->alpha;
        const V h = sampleVisibleNormal(wo, a, a, u[0], u[1]);
        const float c = wo.x * h.x + wo.y * h.y + wo.z * h.z;
        wi = reflect(wo, h, c);
        if (wi.z <= 0.0f) {
            pdf = 0.0f;
            weight = fresnel = C(0.0f);
            return;
        }
        const float a2 = a * a;
        const float d = isotropicD(a2, h.z);
        const float lo = isotropicLambda(a2, wo.z);
        const float s = d / ((1.0f + lo + isotropicLambda(a2, wi.z)) * 4.0f * wo.z);
        pdf = d / ((1.0f + lo) * 4.0f * wo.z);
        // The full value is divided by pdf here, because the compensation term does not cancel
        // against it.
        weight = compensatedValue<P, FresnelMode>(p, s, c, wi.z, wo.z, fresnel) * (1.0f / pdf);
    }
};

template <int P, int FresnelMode>
class AnisotropicEnergyPreservingGGX : public Model {
public:
    void eval(C& result, const Params* p, const V& wo, const V& wi, C& fresnel, float& pdf) const override {
        const Rotation rot(p->anisoRotation);
        const V o = rot.toLobe(wo), i = rot.toLobe(wi);
        const V h = normalized(o + i);
        const float d = anisotropicD(p->alphaX, p->alphaY, h);
        const float lo = anisotropicLambda(p->alphaX, p->alphaY, o);
        const float s = d / ((1.0f + lo + anisotropicLambda(p->alphaX, p->alphaY, i)) * 4.0f * o.z);
        // Cosines are taken in the lobe frame, which equal the caller's because the rotation keeps
        // z.
        result = compensatedValue<P, FresnelMode>(p, s, o.x * h.x + o.y * h.y + o.z * h.z, i.z, o.z, fresnel);
        pdf = d / ((1.0f + lo) * 4.0f * o.z);
    }

    void sample(V& wi, const Params* p, const float* u, const V& wo, C& fresnel, float& pdf,
                C& weight) const override {
        const Rotation rot(p->anisoRotation);
        const V o = rot.toLobe(wo);
        const V h = sampleVisibleNormal(o, p->alphaX, p->alphaY, u[0], u[1]);
        const float c = o.x * h.x + o.y * h.y + o.z * h.z;
        const V i = reflect(o, h, c);
        wi = rot.fromLobe(i);
        if (i.z <= 0.0f) {
            pdf = 0.0f;
            weight = fresnel = C(0.0f);
            return;
        }
        const float d = anisotropicD(p->alphaX, p->alphaY, h);
        const float lo = anisotropicLambda(p->alphaX, p->alphaY, o);
        const float s = d / ((1.0f + lo + anisotropicLambda(p->alphaX, p->alphaY, i)) * 4.0f * o.z);
        pdf = d / ((1.0f + lo) * 4.0f * o.z);
        // As in the isotropic lobe, the weight is the compensated value divided by the
        // visible-normal density.
        weight = compensatedValue<P, FresnelMode>(p, s, c, i.z, o.z, fresnel) * (1.0f / pdf);
    }
};

// 1 - E_spec at one cosine and on average, for the diffuse scale.
template <int P>
inline float diffuseScale(float alpha, float f0, float muI, float muO) {
    // kNone leaves the diffuse lobe unscaled. Every other policy but kTabulated uses the analytic
    // branch.
    if (P == kNone) return 1.0f;
    float avg, ei, eo;
    if (P == kTabulated) {
        const float r = std::sqrt(alpha);
        const float* e = &MARVESK::brdf::SpecularDirectionalAlbedo[0][0][0];
        // Tables of 16 entries per axis, indexed by f0, sqrt(alpha) and, for the directional
        // table, the cosine.
        avg = lerp2(&MARVESK::brdf::SpecularAverageAlbedo[0][0], 16, 16, f0, r);
        ei = lerp3(e, 16, f0, r, muI);
        eo = lerp3(e, 16, f0, r, muO);
    } else {
        // s5 = (1 - alpha)^5 blends Schlick's directional value with the average Fresnel. At alpha
        // = 0 it is pure Schlick; at alpha = 1 it is fAvg at every angle.
        const float s = 1.0f - alpha;
        const float s5 = s * s * s * s * s;
        const float fAvg = 0.95238f * f0 + 0.04762f;
        auto directional = [&](float mu) {
            const float m = 1.0f - mu;
            return (f0 + (1.0f - f0) * m * m * m * m * m) * s5 + fAvg * (1.0f - s5);
        };
        avg = f0 + f0 * (1.0f - f0) * (-0.33263f * alpha - 0.072359f);
        ei = directional(muI);
        eo = directional(muO);
    }
    // When the specular layer keeps all energy on average, nothing is left for the diffuse lobe,
    // and the zero return avoids dividing by nearly 0.
    if (1.0f - avg < 1e-5f) return 0.0f;
    return std::max(0.0f, 1.0f - ei) * std::max(0.0f, 1.0f - eo) / (1.0f - avg);
}

// Lambert lobe scaled by what the compensated specular layer leaves.
template <int P, int FresnelMode>
class EnergyPreservingDiffuse : public Model {
public:
    static float blend(const Params* p, float muI, float muO) {
        // Mode 1 tints f0 per channel, so the single scalar here uses the largest channel.
        const float f0 = FresnelMode == 1 ? p->f0 * p->specularColor.maxComponent() : p->f0;
        const float w = p->specularAmount;
        // Blends by the specular amount: w = 0 gives the plain Lambert lobe with a scale of 1.
        return (1.0f - w) + w * diffuseScale<P>(p->alpha, f0, muI, muO);
    }

    void eval(C& result, const Params* p, const V& wo, const V& wi, C& fresnel, float& pdf) const override {
        // Cosine density, which is 0 below the horizon. result is the value times the cosine, like
        // the specular lobes.
        pdf = std::max(0.0f, wi.z) * kInvPi;
        result = p->diffuseColor * (pdf * blend(p, wi.z, wo.z));
        fresnel = C(0.0f);
    }

    void sample(V& wi, const Params* p, const float* u, const V& wo, C& fresnel, float& pdf,
                C& weight) const override {
        // Cosine-weighted hemisphere through the disk: radius sqrt(u0) and height sqrt(1 - u0), so
        // the direction is unit length.
        const float r = std::sqrt(u[0]), phi = 2.0f * kPi * u[1];
        wi = V(r * std::cos(phi), r * std::sin(phi), std::sqrt(std::max(0.0f, 1.0f - u[0])));
        pdf = wi.z * kInvPi;
        // value / pdf: the cos / pi factors cancel, leaving the colour times the blend.
        weight = p->diffuseColor * blend(p, wi.z, wo.z);
        fresnel = C(0.0f);
    }
};

// ---------------------------------------------------------------- Lambert

class Lambert : public Model {
public:
    // Value times cosine equals the colour times the density, so sample's weight is just the
    // colour.
    void eval(C& result, const Params* p, const V&, const V& wi, C& fresnel, float& pdf) const override {
        pdf = std::max(0.0f, wi.z) * kInvPi;
        result = p->diffuseColor * pdf;
        fresnel = C(0.0f);
    }
    void sample(V& wi, const Params* p, const float* u, const V&, C& fresnel, float& pdf, C& weight) const override {
        const float r = std::sqrt(u[0]), phi = 2.0f * kPi * u[1];
        wi = V(r * std::cos(phi), r * std::sin(phi), std::sqrt(std::max(0.0f, 1.0f - u[0])));
        pdf = wi.z * kInvPi;
        weight = p->diffuseColor;
        fresnel = C(0.0f);
    }
};

// ---------------------------------------------------------------- Ward

// Energy-bounded Ward lobe and its half-vector density; ax = ay for the isotropic lobe.
inline void wardLobe(const Params* p, float ax, float ay, const V& wo, const V& wi, C& result, C& fresnel,
                     float& pdf) {
    // s is the unnormalised wo + wi. s.x / s.z equals h.x / h.z, so the exponent needs no
    // normalisation.
    const V s = wo + wi;
    const float px = s.x / (s.z * ax), py = s.y / (s.z * ay);
    const float e = std::exp(-(px * px + py * py));
    const float s2 = s.x * s.x + s.y * s.y + s.z * s.z;
    const float invLen = 1.0f / std::sqrt(s2);
    const float c = (s.x * wo.x + s.y * wo.y + s.z * wo.z) * invLen;
    const float hz = s.z * invLen;
    const float f = schlick(c, p->f0);
    const float sz2 = s.z * s.z;
    // s2 / sz2^2 equals 1 / (hz^4 |s|^2), which gives the lobe without forming the half vector;
    // the factor wi.z makes this the value times the cosine.
    result = p->specularColor * (e * s2 / (kPi * ax * ay * sz2 * sz2) * f * wi.z);
    fresnel = C(f);
    // The half-vector density divided by the reflection Jacobian 4 c.
    pdf = e / (4.0f * kPi * ax * ay * c * hz * hz * hz);
}

class IsotropicWard : public Model {
public:
    void eval(C& result, const Params* p, const V& wo, const V& wi, C& fresnel, float& pdf) const override {
        wardLobe(p, p->alpha, p->alpha, wo, wi, result, fresnel, pdf);
    }
    void sample(V& wi, const Params* p, const float* u, const V& wo, C& fresnel, float& pdf,
                C& weight) const override {
        // Inverts the exponential in tan^2 of the half angle. Flooring u0 at 1e-8 caps t2 at about
        // 18.42 alpha^2. For alpha = 0.3 and u0 = 0.5: t2 = 0.0624, cos = 0.970, sin = 0.242.
        const float t2 = -std::log(std::max(1e-8f, u[0])) * p->alpha * p->alpha;
        const float cosTheta = 1.0f / std::sqrt(1.0f + t2);
        const float sinTheta = std::sqrt(t2) * cosTheta;
        const float phi = 2.0f * kPi * u[1];
        const V h(std::cos(phi) * sinTheta, std::sin(phi) * sinTheta, cosTheta);
        wi = reflect(wo, h, wo.x * h.x + wo.y * h.y + wo.z * h.z);
        if (wi.z <= 0.0f) {
            pdf = 0.0f;
            weight = fresnel = C(0.0f);
            return;
        }
        C value;
        wardLobe(p, p->alpha, p->alpha, wo, wi, value, fresnel, pdf);
        // The density comes from wardLobe for the same half vector, so value / pdf matches what
        // eval reports.
        weight = value * (1.0f / pdf);
    }
};

class AnisotropicWard : public Model {
public:
    void eval(C& result, const Params* p, const V& wo, const V& wi, C& fresnel, float& pdf) const override {
        const Rotation rot(p->anisoRotation);
        wardLobe(p, p->alphaX, p->alphaY, rot.toLobe(wo), rot.toLobe(wi), result, fresnel, pdf);
    }
    void sample(V& wi, const Params* p, const float* u, const V& wo, C& fresnel, float& pdf,
                C& weight) const override {
        const Rotation rot(p->anisoRotation);
        const V o = rot.toLobe(wo);
        const float ax = p->alphaX, ay = p->alphaY;
        // atan only returns (-pi/2, pi/2), so the next line moves phi into the quadrant of 2 pi
        // u0. For u0 = 0.5: atan(0) = 0, plus pi, gives pi.
        float phi = std::atan(ay / ax * std::tan(2.0f * kPi * u[0]));
        if (u[0] > 0.25f) phi += u[0] < 0.75f ? kPi : 2.0f * kPi;
        const float cp = std::cos(phi), sp = std::sin(phi);
        // The exponent divided by the directional roughness term gives tan^2 of the half angle for
        // this phi.
        const float t2 = -std::log(std::max(1e-8f, u[1])) / (cp * cp / (ax * ax) + sp * sp / (ay * ay));
        const float cosTheta = 1.0f / std::sqrt(1.0f + t2);
        const float sinTheta = std::sqrt(t2) * cosTheta;
        const V h(cp * sinTheta, sp * sinTheta, cosTheta);
        // The reflection and the horizon test are done in the lobe frame; only wi is turned back.
        const V i = reflect(o, h, o.x * h.x + o.y * h.y + o.z * h.z);
        wi = rot.fromLobe(i);
        if (i.z <= 0.0f) {
            pdf = 0.0f;
            weight = fresnel = C(0.0f);
            return;
        }
        C value;
        wardLobe(p, ax, ay, o, i, value, fresnel, pdf);
        weight = value * (1.0f / pdf);
    }
};

// ---------------------------------------------------------------- Charlie sheen

inline float charlieL(float x, float r) {
    // Five coefficients are interpolated between two fitted sets by t = (1 - r)^2: t = 0 at r = 1
    // and t = 1 at r = 0.
    const float t = (1.0f - r) * (1.0f - r);
    const float a = 21.5473f * (1.0f - t) + 25.3245f * t;
    const float b = 3.82987f * (1.0f - t) + 3.32435f * t;
    const float c = 0.19823f * (1.0f - t) + 0.16801f * t;
    const float d = -1.9776f * (1.0f - t) - 1.27393f * t;
    const float e = -4.32054f * (1.0f - t) - 4.85967f * t;
    return a / (1.0f + b * std::pow(x, c)) + d * x + e;
}

inline float charlieLambda(float mu, float r) {
    // Above mu = 0.5 the fit is mirrored about 0.5. Both branches give exp(L(0.5)) at mu = 0.5, so
    // Lambda is continuous there.
    return mu < 0.5f ? std::exp(charlieL(mu, r)) : std::exp(2.0f * charlieL(0.5f, r) - charlieL(1.0f - mu, r));
}

// Charlie sheen with uniform hemisphere sampling (density 1 / (2 pi)).
class CharlieSheen : public Model {
public:
    static float value(const Params* p, const V& wo, const V& wi) {
        // The roughness floor of 1e-3 keeps 1 / r finite. pow(sin2, 0.5 / r) is sin(theta_h)^(1 /
        // r).
        const float r = std::max(p->sheenRoughness, 1e-3f);
        const V h = normalized(wo + wi);
        const float sin2 = 1.0f - h.z * h.z;
        const float d = (2.0f + 1.0f / r) * std::pow(sin2, 0.5f / r) * (0.5f * kInvPi);
        const float g = 1.0f / (1.0f + charlieLambda(wo.z, r) + charlieLambda(wi.z, r));
        // Dividing by 4 wo.z (not by 4 wo.z wi.z) makes this the value times the cosine of wi, as
        // in the other lobes.
        return d * g / (4.0f * wo.z);
    }

    void eval(C& result, const Params* p, const V& wo, const V& wi, C& fresnel, float& pdf) const override {
        result = p->sheenColor * value(p, wo, wi);
        // Constant uniform-hemisphere density, whatever wi is.
        pdf = 0.5f * kInvPi;
        fresnel = C(0.0f);
    }

    void sample(V& wi, const Params* p, const float* u, const V& wo, C& fresnel, float& pdf,
                C& weight) const override {
        // z = u0 is uniform in [0, 1], which makes the directions uniform over the hemisphere.
        const float s = std::sqrt(std::max(0.0f, 1.0f - u[0] * u[0]));
        const float phi = 2.0f * kPi * u[1];
        wi = V(std::cos(phi) * s, std::sin(phi) * s, u[0]);
        pdf = 0.5f * kInvPi;
        // value / pdf, with the density 1 / (2 pi) inverted as 2 pi.
        weight = p->sheenColor * (value(p, wo, wi) * (2.0f * kPi));
        fresnel = C(1.0f);
    }
};

}  // namespace textbook
