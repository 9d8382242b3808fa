// One whole shading point of the two energy-preserving GGX samples against a lean reference of
// the same point, in the same run and interleaved (the harness is WholePoint.h). A point is
// createBSDF, one light evaluate, one specular sample with its child trace, and the release.
//
// The references read the same texels with the same addressing and the same finite-value
// fallbacks, build the same frames and tilt, and evaluate the same lobes: anisotropic GGX with
// Schlick's Fresnel per colour channel (F0 = f0 times the specular colour), the Smith term of
// the sample (height-correlated for the tabulated sample, separable for the fitted one), the
// multiple-scattering lobe of the sample's energy compensation, and the Lambert lobe darkened
// by the compensated specular albedo. The tabulated sample's albedos are read from the tables
// as the project stores them (AlbedoTables.h); the fitted sample's are its polynomials. Both
// weigh the light with the power heuristic and make the same renderer calls. Each evaluation
// stands on its own, as a model's does: nothing found for the light is reused by the sample.
//
// ratio_min / ratio_median: project over reference, fastest and median batches.
// BM_ProjectPointOnly_* / BM_LeanPointOnly_*: each side alone, for callgrind.
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include <benchmark/benchmark.h>

#include "WholePoint.h"
#include "brdf/AlbedoTables.h"
#include "brdf/EPGGXInstances.h"
#include "transmission/CCTransmissionModel.h"

namespace {

using namespace wholepoint;

constexpr float kInvPi = 0.31830987f;

// ---------------------------------------------------------------- albedo tables

// A table axis of n entries placed at k / (n - 1): the two neighbours of x and the upper weight;
// x is clamped to [0, 1] first, NaN reading entry 0.
struct Axis {
    int i0 = 0, i1 = 0;
    float t = 0.0f;
    Axis(float x, int n) {
        const float c = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
        const float s = c * float(n - 1);
        i0 = int(s);
        i1 = i0 + 1 < n ? i0 + 1 : n - 1;
        t = s - float(i0);
    }
};

inline float mix(float a, float b, float t) { return a + t * (b - a); }

template <int N, int M>
inline float bilinearTable(const float (&table)[N][M], const Axis& x, const Axis& y) {
    return mix(mix(table[x.i0][y.i0], table[x.i0][y.i1], y.t), mix(table[x.i1][y.i0], table[x.i1][y.i1], y.t), x.t);
}

inline float cosineInUnit(float c) { return c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f; }
inline float unitClamp(float x) { return x > 1.0f ? 1.0f : (x < 0.0f ? 0.0f : x); }

// What single scattering loses: 1 - E at both cosines and 1 - E_avg.
struct Loss {
    float atI = 0.0f, atO = 0.0f, average = 0.0f;
};

// ---------------------------------------------------------------- the two compensations

// Albedos from the tables: E(mu) and its average over sqrt(alpha); the compensated specular
// albedo over f0 and sqrt(alpha) for the diffuse lobe.
struct TabulatedAlbedos {
    static Loss loss(float alpha, float ci, float co) {
        namespace mb = MARVESK::brdf;
        const Axis r(std::sqrt(std::max(alpha, 0.0f)), mb::kGGXAlbedoSize);
        Loss l;
        l.average = 1.0f - std::min(1.0f, mix(mb::GGXAverageAlbedo[r.i0], mb::GGXAverageAlbedo[r.i1], r.t));
        l.atI = unitClamp(1.0f - bilinearTable(mb::GGXDirectionalAlbedo, r, Axis(cosineInUnit(ci), mb::kGGXAlbedoSize)));
        l.atO = unitClamp(1.0f - bilinearTable(mb::GGXDirectionalAlbedo, r, Axis(cosineInUnit(co), mb::kGGXAlbedoSize)));
        return l;
    }
    static float diffuseScale(float alpha, float f0, float ci, float co) {
        namespace mb = MARVESK::brdf;
        constexpr int n = mb::kSpecularAlbedoSize;
        const Axis f(f0, n), r(std::sqrt(std::max(alpha, 0.0f)), n), i(cosineInUnit(ci), n), o(cosineInUnit(co), n);
        const auto& t = mb::SpecularDirectionalAlbedo;
        const float average = bilinearTable(mb::SpecularAverageAlbedo, f, r);
        const float albedoI = mix(bilinearTable(t[f.i0], r, i), bilinearTable(t[f.i1], r, i), f.t);
        const float albedoO = mix(bilinearTable(t[f.i0], r, o), bilinearTable(t[f.i1], r, o), f.t);
        return scaleFromAlbedos(average, albedoI, albedoO);
    }
    static float scaleFromAlbedos(float average, float albedoI, float albedoO) {
        const float rest = std::max(0.0f, 1.0f - average);
        if (rest < 1e-5f) return 0.0f;
        return std::max(0.0f, 1.0f - albedoI) * std::max(0.0f, 1.0f - albedoO) / rest;
    }
};

// The polynomial fits in alpha and mu; the diffuse lobe's albedo is the Schlick fit
// (f0 + (1 - f0)(1 - mu)^5) s + fAvg (1 - s), s = (1 - alpha)^5.
struct FittedAlbedos {
    static Loss loss(float alpha, float ci, float co) {
        const float factor = 1.4594f * alpha * (((0.73343f * alpha - 2.6175f) * alpha + 2.772f) * alpha - 0.20277f);
        auto at = [&](float c) {
            const float mu = cosineInUnit(c);
            const float p = (((4.51786f * mu - 13.70343f) * mu + 15.8884f) * mu - 9.11369f) * mu + 3.09507f;
            return unitClamp(factor * mu * p);
        };
        Loss l;
        const float average = (((2.2268f - 0.83397f * alpha) * alpha - 1.8695f) * alpha - 0.113f) * alpha + 1.0f;
        l.average = 1.0f - std::min(1.0f, average);
        l.atI = at(ci);
        l.atO = at(co);
        return l;
    }
    static float diffuseScale(float alpha, float f0, float ci, float co) {
        const float t = 1.0f - alpha, s = t * t * t * t * t;
        const float fAvgPart = (0.95238f * f0 + 0.04762f) * (1.0f - s);
        auto at = [&](float c) {
            const float m = 1.0f - cosineInUnit(c), m2 = m * m;
            return (f0 + (1.0f - f0) * (m2 * m2 * m)) * s + fAvgPart;
        };
        const float average = f0 + f0 * (1.0f - f0) * (-0.33263f * alpha - 0.072359f);
        return TabulatedAlbedos::scaleFromAlbedos(average, at(ci), at(co));
    }
};

// ---------------------------------------------------------------- the two Smith terms

// G as numerator / denominator from both cosines and stretched tangents (ax d.x)^2 + (ay d.y)^2.
struct HeightCorrelated {
    static void terms(float co, float ci, float to, float ti, float& num, float& den) {
        num = 2.0f * co * ci;
        den = ci * std::sqrt(co * co + to) + co * std::sqrt(ci * ci + ti);
    }
};
struct Separable {
    static void terms(float co, float ci, float to, float ti, float& num, float& den) {
        num = 4.0f * co * ci;
        den = (co + std::sqrt(co * co + to)) * (ci + std::sqrt(ci * ci + ti));
    }
};

// ---------------------------------------------------------------- the lobes

// The point's specular parameters.
struct EpLobe {
    float ax = 1.0f, ay = 1.0f, alpha = 1.0f, f0 = 1.0f;
    C specular, diffuse;
};

// f cos(wi) of the specular lobe per channel and the sampler's density of wi: single
// scattering times Schlick's term per channel, plus the multiple-scattering lobe.
struct EpValue {
    C value{0.0f, 0.0f, 0.0f, 0.0f};
    float density = 0.0f;
};

inline float schlick(float m5, float f0) { return unitClamp(f0 + (1.0f - f0) * m5); }

inline float multipleFresnel(float oneMinusAverage, float f0) {
    const float fAvg = std::min(1.0f, f0 * 0.952381f + 0.047619f);
    const float d = 1.0f - fAvg * oneMinusAverage;
    return d < 1e-5f ? 0.0f : fAvg * fAvg * (1.0f - oneMinusAverage) / d;
}

template <class Smith, class Albedos>
inline EpValue leanSpecular(const EpLobe& e, const V& wo, const V& wi) {
    EpValue out;
    const float ax = e.ax, ay = e.ay;
    float single = 0.0f, cosD = 0.0f;
    if (ax * ay > 1.4210855e-14f) {
        const float sx = wo.x + wi.x, sy = wo.y + wi.y, sz = wo.z + wi.z;
        const float woDotS = wo.x * sx + wo.y * sy + wo.z * sz;
        cosD = std::sqrt(std::max(0.0f, 0.5f * woDotS));
        // D = |s|^4 / (ax ay) / (pi q^2), q = (sx / ax)^2 + (sy / ay)^2 + sz^2; |s|^2 = 2 wo.s.
        const float x = sx / ax, y = sy / ay;
        const float q = x * x + y * y + sz * sz;
        const float dNum = 4.0f * woDotS * woDotS / (ax * ay), dDen = std::max(kPi * q * q, 1e-37f);
        float gNum = 0.0f, gDen = 1.0f;
        if (wo.z > 0.0f && wi.z > 0.0f) {
            const float tx = ax * wo.x, ty = ay * wo.y, ux = ax * wi.x, uy = ay * wi.y;
            Smith::terms(wo.z, wi.z, tx * tx + ty * ty, ux * ux + uy * uy, gNum, gDen);
        }
        const float den = 4.0f * dDen * gDen * wo.z * woDotS;
        if (cosD >= 1e-8f && std::fabs(den) >= 1e-30f) {
            const float r = 1.0f / den;
            single = dNum * gNum * woDotS * r;
            const float density = dNum * std::fabs(sz) * gDen * wo.z * r;
            out.density = density < 1e-8f ? 0.0f : density;
        }
    }
    const float m = 1.0f - cosD, m2 = m * m, m5 = m2 * m2 * m;
    const C f0(e.f0 * e.specular.r, e.f0 * e.specular.g, e.f0 * e.specular.b);
    out.value = C(schlick(m5, f0.r), schlick(m5, f0.g), schlick(m5, f0.b)) * single;
    const Loss l = Albedos::loss(e.alpha, wi.z, wo.z);
    if (l.average >= 1e-5f) {
        const float ab = l.atI * l.atO;
        const float shape = ab < 1e-5f ? 0.0f : ab / l.average * kInvPi * std::max(0.0f, wi.z);
        if (shape > 0.0f)
            out.value += C(multipleFresnel(l.average, f0.r), multipleFresnel(l.average, f0.g),
                           multipleFresnel(l.average, f0.b)) *
                         shape;
    }
    return out;
}

// ---------------------------------------------------------------- lean energy-preserving point

// The brushed-metal samples: diffuse and specular colours, two roughnesses, f0, a normal map;
// no rotation, no specular amount, no alpha, no transmission, no sheen, a coat of index 1.
template <class Smith, class Albedos>
struct LeanEp {
    V uvTransform[4];
    LeanTexture diffuse, specular, lobe, fresnel, normal;
    bool sampled = false;

    explicit LeanEp(const OrvMaterialBase& m)
        : diffuse((*m.textures)[DiffuseColor]),
          specular((*m.textures)[SpecularColor]),
          lobe((*m.textures)[SpecularLobe]),
          fresnel((*m.textures)[Fresnel]),
          normal((*m.textures)[Normal]),
          sampled(m.reflectSubdivs != 0) {
        for (int k = 0; k < 4; ++k) uvTransform[k] = m.uvTransform[k];
    }
    static bool fits(const OrvMaterialBase& m) {
        namespace pb = plugins::common::brdf;
        namespace pt = plugins::common::transmission;
        using Smith_ = std::conditional_t<std::is_same<Smith, HeightCorrelated>::value, pb::SmithHeightCorrelated,
                                          pb::SmithSeparable>;
        using Policy = std::conditional_t<std::is_same<Albedos, TabulatedAlbedos>::value, pb::PolicyTabulated,
                                          pb::PolicyDassault>;
        using Spec = pb::AnisotropicEPGGXBRDF<V, C, float, 1, 1, Smith_, Policy>;
        using Diff = pb::EPGGXDiffuseBRDF<V, C, float, 1, 1, Smith_, Policy>;
        const TextureSet& t = *m.textures;
        auto has = [&](TextureSlotId id, std::uint64_t channels) {
            return t[id].hasData() && t[id].image->channels() == channels;
        };
        for (int id = 0; id < kTextureSlotCount; ++id) {
            const TextureSlotId s = TextureSlotId(id);
            if (s != DiffuseColor && s != SpecularColor && s != SpecularLobe && s != Fresnel && s != Normal &&
                t[s].hasData())
                return false;
        }
        const auto* coat = m.coatTransmission.get();
        return m.representationType == RepresentationType::EPSvbrdfGGX && has(DiffuseColor, 3) &&
               has(SpecularColor, 3) && has(SpecularLobe, 2) && has(Fresnel, 1) && has(Normal, 3) &&
               m.specularModel && typeid(*m.specularModel) == typeid(Spec) && m.diffuseModel &&
               typeid(*m.diffuseModel) == typeid(Diff) && !m.sheenModel && m.coatIor == 1.0f &&
               (!coat || typeid(*coat) == typeid(pt::RefractiveCCTModel<V, C, float>)) &&
               !m.material->hasTransmission && !m.isSpectral;
    }
};

template <class Smith, class Albedos>
__attribute__((noinline)) PointOut leanEpPoint(const LeanEp<Smith, Albedos>& g, Points& p, int i) {
    const std::size_t k = std::size_t(i);
    VRayContext& rc = p.rc[k];
    PointOut out;
    const V& uvw = p.uvw[k];
    const V uv = transformedUv(g.uvTransform, uvw);
    const float u = uv.x, v = uv.y;

    float t[3], dc[3], sc[3], ab[2], f0 = 0.0f;
    leanBilinear<3>(g.normal, u, v, t);
    leanBilinear<3>(g.diffuse, u, v, dc);
    leanBilinear<3>(g.specular, u, v, sc);
    leanBilinear<2>(g.lobe, u, v, ab);
    leanBilinear<1>(g.fresnel, u, v, &f0);
    if (!(std::isfinite(ab[0]) && std::isfinite(ab[1]))) ab[0] = ab[1] = 1.0f;
    EpLobe e;
    e.ax = ab[0];
    e.ay = ab[1];
    e.alpha = std::sqrt(e.ax * e.ay);
    if (!std::isfinite(e.alpha)) e.alpha = 1.0f;
    e.f0 = std::isfinite(f0) ? f0 : 1.0f;
    e.diffuse = finiteColor(dc, C(0.0f));
    e.specular = finiteColor(sc, C(0.0f));

    // Frames: N0's for the normal map, then the base's at the (tilted) mapped normal.
    const V n0 = viewerSideNormal(rc);
    V f0Frame[3];
    leanFrame(n0, f0Frame);
    V n = n0;
    mappedNormal(t, f0Frame, n);
    const V view = -rc.ray.dir;
    if (dot3(n, view) < 0.0f) n = VUtils::tiltAboveGrazing(n, view);
    V base[3];
    leanFrame(n, base);
    const V wo = toLocal(base, view);
    const bool trace = leanMayTrace(rc) && wo.z >= 0.0f;
    if (!trace) e.specular = C(0.0f);
    const bool specularOn = e.alpha > 1e-6f;
    const int mis = rc.vray->misEnabled(rc);
    const V spawnNormal = rc.realBackside ? -rc.gnormal : rc.gnormal;
    const bool specularWeighed = trace && g.sampled && rc.ray.rayKind != kGlossyRayKind && !(rc.ray.rayFlags & 0x20);
    // The diffuse lobe's darkening takes f0 times the strongest specular channel.
    const float diffuseF0 = std::max(e.specular.r, std::max(e.specular.g, e.specular.b)) * e.f0;

    // One light.
    {
        const V l = p.light[k];
        const V b = toLocal(base, l);
        const float ratioScale = kTwoPi / p.probLight[k];
        C value(0.0f);
        if (b.z > 0.0f) {
            const EpValue s = specularOn ? leanSpecular<Smith, Albedos>(e, wo, b) : EpValue();
            const float diffusePdf = b.z * kInvPi;
            const float scale = Albedos::diffuseScale(e.alpha, diffuseF0, b.z, wo.z);
            const float wSpec = specularWeighed ? powerWeight(s.density, ratioScale) : 1.0f;
            const float wDiff = mis && trace ? powerWeight(diffusePdf, ratioScale) : 1.0f;
            value = (s.value * wSpec + e.diffuse * (diffusePdf * scale * wDiff)) * kPi;
        }
        out.evaluated = value;
        out.passed = C(0.0f);  // no alpha, no transmission: A T = 0
    }

    // One specular sample.
    if (VRayContext* child = leanSpawn(rc, spawnNormal)) {
        const float u0 = p.u0[k];
        p.driver.u1 = p.u1[k];
        p.driver.u2 = p.u2[k];
        const float u1 = child->sampler->getRandom(*child, 1);
        child->sampler->getRandom(*child, 2);
        C weight(0.0f);
        float pdf = 0.0f;
        V wi(-wo.x, -wo.y, wo.z);
        if (e.ax * e.ay > 1.4210855e-14f) {
            // Half vector with density D(h) cos(theta_h): u1 the polar angle, u0 the azimuth.
            const float phi = kTwoPi * u0, r = std::sqrt(std::max(0.0f, u1));
            const float hx = std::fabs(e.ax) * r * std::cos(phi), hy = std::fabs(e.ay) * r * std::sin(phi);
            const float hz = std::sqrt(std::max(0.0f, 1.0f - u1));
            const V h = V(hx, hy, hz) * (1.0f / std::sqrt(hx * hx + hy * hy + hz * hz));
            wi = h * (2.0f * dot3(h, wo)) - wo;
            const EpValue s = leanSpecular<Smith, Albedos>(e, wo, wi);
            if (wi.z > 0.0f && s.density > 0.0f) {
                pdf = s.density;
                weight = s.value * (1.0f / s.density);
            }
        }
        const V o = toWorld(base, wi);
        if (dot3(o, spawnNormal) > 0.0f && pdf >= 1e-9f) {
            out.traced = leanTrace(rc, *child, o, pdf * kTwoPi, weight);
        } else {
            child->ray.setRayProbability(0.0f);
            out.traced = C(0.0f);
        }
        out.direction = child->ray.dir;
        out.probability = child->ray.rayProbability;
        rc.release(child);
    }
    return out;
}

using LeanTabulated = LeanEp<HeightCorrelated, TabulatedAlbedos>;
using LeanFitted = LeanEp<Separable, FittedAlbedos>;

constexpr const char* kTabulatedFile = "ep_ggx_tabulated.orv";
constexpr const char* kFittedFile = "ep_ggx_dassault.orv";

void BM_WholePoint_EpTabulated(benchmark::State& state) {
    wholePoint<LeanTabulated>(state, kTabulatedFile, leanEpPoint<HeightCorrelated, TabulatedAlbedos>);
}
void BM_ProjectPointOnly_EpTabulated(benchmark::State& state) {
    oneSide<LeanTabulated>(state, kTabulatedFile, true, leanEpPoint<HeightCorrelated, TabulatedAlbedos>);
}
void BM_LeanPointOnly_EpTabulated(benchmark::State& state) {
    oneSide<LeanTabulated>(state, kTabulatedFile, false, leanEpPoint<HeightCorrelated, TabulatedAlbedos>);
}
void BM_WholePoint_EpFitted(benchmark::State& state) {
    wholePoint<LeanFitted>(state, kFittedFile, leanEpPoint<Separable, FittedAlbedos>);
}
void BM_ProjectPointOnly_EpFitted(benchmark::State& state) {
    oneSide<LeanFitted>(state, kFittedFile, true, leanEpPoint<Separable, FittedAlbedos>);
}
void BM_LeanPointOnly_EpFitted(benchmark::State& state) {
    oneSide<LeanFitted>(state, kFittedFile, false, leanEpPoint<Separable, FittedAlbedos>);
}

BENCHMARK(BM_WholePoint_EpTabulated)->MinTime(0.5);
BENCHMARK(BM_ProjectPointOnly_EpTabulated)->Iterations(40);
BENCHMARK(BM_LeanPointOnly_EpTabulated)->Iterations(40);
BENCHMARK(BM_WholePoint_EpFitted)->MinTime(0.5);
BENCHMARK(BM_ProjectPointOnly_EpFitted)->Iterations(40);
BENCHMARK(BM_LeanPointOnly_EpFitted)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
