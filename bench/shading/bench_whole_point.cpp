// One whole shading point of a sample material against a lean reference of the same point,
// in the same run and interleaved. A point is createBSDF, one light evaluate, one specular
// sample with its child trace, and the release; the reference reads the same texels with the
// same addressing (the 512-px sample files, positions spread over the whole texture), applies
// the same finite-value fallbacks, frames, tilt and model formulas, weighs the light the same
// way and makes the same renderer calls, but knows its material: which slots hold data and
// how many channels they have are settled once, before the timing.
//
// Before timing, the outputs of both (the evaluated light, the light passed on, the sampled
// direction, its probability and the traced colour) are compared record by record; the
// benchmark is skipped with an error unless they agree to 1e-3 relative.
//
// ratio_min / ratio_median: project over reference, fastest and median batches.
// BM_ProjectPointOnly / BM_LeanPointOnly: each side alone, for callgrind (instruction counts
// per point are the counts of one run over the count of points it shades).
#include <cmath>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "WholePoint.h"
#include "brdf/CharlieSheen.h"
#include "brdf/GGX.h"
#include "bsdf/Tilt.h"
#include "transmission/CCTransmissionModel.h"

namespace {

using namespace wholepoint;

// ---------------------------------------------------------------- lean Ward point

// The anisotropic Ward lobe of the woven sample: diffuse, specular colour, two roughnesses,
// a rotation from the nearest texel, a normal map, a coat of index 1 (which changes nothing),
// no Fresnel texture (f0 = 1), no alpha and no transmission (the light is not passed on).
struct LeanWard {
    V uvTransform[4];
    LeanTexture diffuse, specular, lobe, rotation, normal;

    explicit LeanWard(const OrvMaterialBase& m)
        : diffuse((*m.textures)[DiffuseColor]),
          specular((*m.textures)[SpecularColor]),
          lobe((*m.textures)[SpecularLobe]),
          rotation((*m.textures)[AnisoRotation]),
          normal((*m.textures)[Normal]) {
        for (int k = 0; k < 4; ++k) uvTransform[k] = m.uvTransform[k];
    }
    // The sample's layout as this reference reads it.
    static bool fits(const OrvMaterialBase& m) {
        const TextureSet& t = *m.textures;
        auto has = [&](TextureSlotId id, std::uint64_t channels) {
            return t[id].hasData() && t[id].image->channels() == channels;
        };
        for (TextureSlotId id : {ClearcoatIOR, ClearcoatNormal, TransmissionRoughness, SpecularRoughness,
                                 CoatTransmissionColor, InternalReflectionAmount, Alpha, TransmissionColor, Fresnel,
                                 SpecularAmount, SheenColor, SheenLobe})
            if (t[id].hasData()) return false;
        return m.representationType == RepresentationType::SvbrdfWard && has(DiffuseColor, 3) &&
               has(SpecularColor, 3) && has(SpecularLobe, 2) && has(AnisoRotation, 1) && has(Normal, 3) &&
               m.coatIor == 1.0f && !m.material->hasTransmission && !m.deactivateAlpha && !m.sheenModel;
    }
};

// exp(e) and the exponent's guards as the lobe value and density take them.
inline float wardDensityExp(float e, float expE) { return e >= -30.0f ? expE : 0.0f; }

__attribute__((noinline)) PointOut leanWardPoint(const LeanWard& w, Points& p, int i) {
    const std::size_t k = std::size_t(i);
    VRayContext& rc = p.rc[k];
    PointOut out;
    const V& uvw = p.uvw[k];
    const V uv = transformedUv(w.uvTransform, uvw);
    const float u = uv.x, v = uv.y;

    float t[3], dc[3], sc[3], ab[2];
    leanBilinear<3>(w.normal, u, v, t);
    leanBilinear<3>(w.diffuse, u, v, dc);
    leanBilinear<3>(w.specular, u, v, sc);
    leanBilinear<2>(w.lobe, u, v, ab);
    float rot = leanNearest(w.rotation, u, v);
    if (!std::isfinite(rot)) rot = 0.0f;
    if (!(std::isfinite(ab[0]) && std::isfinite(ab[1]))) ab[0] = ab[1] = 1.0f;
    const float ax = ab[0], ay = ab[1];
    float alpha = std::sqrt(ax * ay);
    if (!std::isfinite(alpha)) alpha = 1.0f;
    const C diffuseColor = finiteColor(dc, C(0.0f));
    C specularColor = finiteColor(sc, C(0.0f));

    // Frames: N0's for the normal map, then the base's at the (tilted) mapped normal.
    const V n0 = viewerSideNormal(rc);
    V f0[3];
    leanFrame(n0, f0);
    V n = n0;
    mappedNormal(t, f0, n);
    const V view = -rc.ray.dir;
    if (dot3(n, view) < 0.0f) n = VUtils::tiltAboveGrazing(n, view);
    V base[3];
    leanFrame(n, base);
    const V wo = toLocal(base, view);
    const bool trace = leanMayTrace(rc) && wo.z >= 0.0f;
    if (!trace) specularColor = C(0.0f);
    const bool specularOn = alpha > 1e-6f;
    const int mis = rc.vray->misEnabled(rc);
    const V spawnNormal = rc.realBackside ? -rc.gnormal : rc.gnormal;

    // The lobe's frame: turned by the rotation only when there is one.
    const bool turned = rot != 0.0f;
    const float cr = turned ? std::cos(rot) : 1.0f, sr = turned ? std::sin(rot) : 0.0f;
    const V woL(wo.x * cr - wo.y * sr, wo.y * cr + wo.x * sr, wo.z);
    const bool rough = ax * ay > 1.4210855e-14f;

    // One light.
    {
        const V l = p.light[k];
        const V b = toLocal(base, l);
        const float ratioScale = kTwoPi / p.probLight[k];
        C value(0.0f);
        if (b.z > 0.0f) {
            const float pi = kPi;
            float specValue = 0.0f, specPdf = 0.0f;
            if (specularOn && rough) {
                const V wiL(b.x * cr - b.y * sr, b.y * cr + b.x * sr, b.z);
                const float sx = woL.x + wiL.x, sy = woL.y + wiL.y, sz = woL.z + wiL.z;
                if (std::fabs(sz) > 1e-8f) {
                    const float qx = sx / (sz * ax), qy = sy / (sz * ay);
                    const float e = -(qx * qx + qy * qy);
                    const float E = std::exp(e);
                    const float s2 = sx * sx + sy * sy + sz * sz, sz2 = sz * sz;
                    const float den = pi * ax * ay * sz2 * sz2;
                    specValue = (E * s2 > 0.0f && den >= 1.17549435e-38f ? E * s2 / den : 0.0f) * wiL.z;
                    // The density of the normalised half vector h = s / |s| shares the exponent.
                    const float invLen = 1.0f / std::sqrt(s2);
                    const float c = (woL.x * sx + woL.y * sy + woL.z * sz) * invLen;
                    const float hz = std::fabs(sz * invLen);
                    if (c > 1e-8f && hz > 1e-8f) {
                        const float pden = ax * pi * ay * c * hz * hz * hz;
                        const float num = wardDensityExp(e, E) * 0.25f;
                        specPdf = num > 0.0f && pden >= 1.17549435e-38f ? num / pden : 0.0f;
                    }
                }
            }
            const float diffusePdf = b.z * (1.0f / kPi);
            const float ws = powerWeight(specPdf, ratioScale), wd = mis ? powerWeight(diffusePdf, ratioScale) : 1.0f;
            value = specularColor * (specValue * kPi * ws) + diffuseColor * (diffusePdf * kPi * wd);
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
        V o;
        if (rough) {
            // Azimuth uniform in the stretched angle, in u0's quadrant, without the angle itself.
            const float k2 = std::tan(kTwoPi * u0) * (ay / ax);
            float cosPhi = 1.0f / std::sqrt(1.0f + k2 * k2), sinPhi = k2 * cosPhi;
            if (u0 > 0.25f && u0 < 0.75f) {
                cosPhi = -cosPhi;
                sinPhi = -sinPhi;
            }
            // The polar angle's exponent is ln u1 itself: the lobe's exponential is u1.
            const float uc = std::max(1e-8f, u1);
            const float cx = cosPhi / ax, sy = sinPhi / ay;
            const float t2 = -std::log(uc) / (cx * cx + sy * sy);
            const float cosTheta = 1.0f / std::sqrt(1.0f + t2), sinTheta = std::sqrt(t2) * cosTheta;
            const V h(cosPhi * sinTheta, sinPhi * sinTheta, cosTheta);
            const float c = dot3(h, woL);
            V wi = h * (2.0f * c) - woL;
            wi = wi * (1.0f / std::sqrt(dot3(wi, wi)));
            if (wi.z > 0.0f && std::fabs(c) > 1e-8f) {
                // Value over density: u1 / (4 pi ax ay c^2 hz^4) wi.z over u1 / (4 pi ax ay |c| hz^3).
                const float ac = std::fabs(c);
                pdf = uc * 0.25f / (kPi * ax * ay * ac * cosTheta * cosTheta * cosTheta);
                weight = specularColor * (wi.z / (ac * cosTheta));
            }
            const V d(wi.x * cr + wi.y * sr, wi.y * cr - wi.x * sr, wi.z);
            o = toWorld(base, d);
        }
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


// ---------------------------------------------------------------- lean GGX sheen + coat point

// The lacquered sample: an anisotropic GGX lobe (separable Smith term, Schlick's Fresnel on the
// f0 texture) under a Charlie sheen of uniform hemisphere sampling, with a Lambert diffuse, all
// under a smooth refractive clear coat with its own normal map. No alpha, no transmission, no
// rotation. The sheen's value and its albedo table are the project's header functions (the
// formula, not the plumbing, is what they hold); everything else is written out here.
struct LeanGgxSheen {
    V uvTransform[4];
    LeanTexture diffuse, specular, lobe, fresnel, normal, sheenColor, sheenLobe, coatNormal;
    float coatIor = 1.0f;
    float eta2 = 1.0f;  // (outer / coat index)^2
    bool sampled = false;

    explicit LeanGgxSheen(const OrvMaterialBase& m)
        : diffuse((*m.textures)[DiffuseColor]),
          specular((*m.textures)[SpecularColor]),
          lobe((*m.textures)[SpecularLobe]),
          fresnel((*m.textures)[Fresnel]),
          normal((*m.textures)[Normal]),
          sheenColor((*m.textures)[SheenColor]),
          sheenLobe((*m.textures)[SheenLobe]),
          coatNormal((*m.textures)[ClearcoatNormal]),
          coatIor(m.coatIor),
          eta2((1.0f / m.coatIor) * (1.0f / m.coatIor)),
          sampled(m.reflectSubdivs != 0) {
        for (int k = 0; k < 4; ++k) uvTransform[k] = m.uvTransform[k];
    }
    static bool fits(const OrvMaterialBase& m) {
        namespace pb = plugins::common::brdf;
        namespace pt = plugins::common::transmission;
        const TextureSet& t = *m.textures;
        auto has = [&](TextureSlotId id, std::uint64_t channels) {
            return t[id].hasData() && t[id].image->channels() == channels;
        };
        for (TextureSlotId id : {ClearcoatIOR, TransmissionRoughness, SpecularRoughness, CoatTransmissionColor,
                                 InternalReflectionAmount, Alpha, TransmissionColor, SpecularAmount, AnisoRotation})
            if (t[id].hasData()) return false;
        const auto* sheen = dynamic_cast<const pb::CharlieSheenBRDF<V, C, float>*>(m.sheenModel.get());
        const auto* coat = m.coatTransmission.get();
        return m.representationType == RepresentationType::SvbrdfGGX && has(DiffuseColor, 3) &&
               has(SpecularColor, 3) && has(SpecularLobe, 2) && has(Fresnel, 1) && has(Normal, 3) &&
               has(SheenColor, 3) && has(SheenLobe, 1) && has(ClearcoatNormal, 3) &&
               dynamic_cast<const pb::AnisotropicGGXBRDF<V, C, float>*>(m.specularModel.get()) && sheen &&
               sheen->samplingMode && coat && typeid(*coat) == typeid(pt::RefractiveCCTModel<V, C, float>) &&
               m.coatTransmissionKind == CoatTransmissionKind::Dirac && m.coatIor > 1.0f &&
               !m.material->hasTransmission;
    }
};



// The light the sheen leaves to the lobes under it.
inline float leanSheenLeaves(float roughness, float maxSheen, const V& wo, const V& wi) {
    namespace pb = plugins::common::brdf;
    const float eo = pb::sheenAlbedoLookup(roughness, std::max(0.0f, wo.z));
    const float ei = pb::sheenAlbedoLookup(roughness, std::max(0.0f, wi.z));
    return std::min(std::max(1.0f - maxSheen * std::max(eo, ei), 0.0f), 1.0f);
}

__attribute__((noinline)) PointOut leanGgxSheenPoint(const LeanGgxSheen& g, Points& p, int i) {
    namespace pb = plugins::common::brdf;
    const std::size_t k = std::size_t(i);
    VRayContext& rc = p.rc[k];
    PointOut out;
    const V& uvw = p.uvw[k];
    const V uv = transformedUv(g.uvTransform, uvw);
    const float u = uv.x, v = uv.y;

    float cn[3], t[3], dc[3], sc[3], ab[2], shc[3], f0 = 0.0f, shr = 0.0f;
    leanBilinear<3>(g.coatNormal, u, v, cn);
    leanBilinear<3>(g.normal, u, v, t);
    leanBilinear<3>(g.diffuse, u, v, dc);
    leanBilinear<3>(g.specular, u, v, sc);
    leanBilinear<2>(g.lobe, u, v, ab);
    leanBilinear<1>(g.fresnel, u, v, &f0);
    leanBilinear<3>(g.sheenColor, u, v, shc);
    leanBilinear<1>(g.sheenLobe, u, v, &shr);
    if (!(std::isfinite(ab[0]) && std::isfinite(ab[1]))) ab[0] = ab[1] = 1.0f;
    const float ax = ab[0], ay = ab[1];
    float alpha = std::sqrt(ax * ay);
    if (!std::isfinite(alpha)) alpha = 1.0f;
    if (!std::isfinite(f0)) f0 = 1.0f;
    if (!std::isfinite(shr)) shr = 0.5f;
    const C diffuseColor = finiteColor(dc, C(0.0f)), sheenColor = finiteColor(shc, C(0.0f));
    C specularColor = finiteColor(sc, C(0.0f));
    const float maxSheen = std::max(sheenColor.r, std::max(sheenColor.g, sheenColor.b));

    // Both normal maps through N0's frame, each tilted towards the view; the base normal again
    // towards the view inside the coat.
    const V n0 = viewerSideNormal(rc);
    V f0Frame[3];
    leanFrame(n0, f0Frame);
    V n = n0, nc = n0;
    mappedNormal(t, f0Frame, n);
    mappedNormal(cn, f0Frame, nc);
    const V view = -rc.ray.dir;
    if (dot3(n, view) < 0.0f) n = VUtils::tiltAboveGrazing(n, view);
    if (dot3(nc, view) < 0.0f) nc = VUtils::tiltAboveGrazing(nc, view);
    V inside = view;
    Crossing viewCrossing;
    const bool crossed = leanCross(nc, 1.0f, g.coatIor, inside, viewCrossing);
    const float coatTransmittance = crossed ? viewCrossing.transmittance : 0.0f;
    if (!crossed) inside = view;
    if (dot3(n, inside) < 0.0f) n = VUtils::tiltAboveGrazing(n, inside);
    V base[3];
    leanFrame(n, base);
    const V wo = crossed ? toLocal(base, inside) : V(0.0f, 0.0f, -1.0f);
    const bool trace = crossed && leanMayTrace(rc) && wo.z >= 0.0f;
    if (!trace) specularColor = C(0.0f);
    const bool specularOn = alpha > 1e-6f;
    const int mis = rc.vray->misEnabled(rc);
    const V spawnNormal = rc.realBackside ? -rc.gnormal : rc.gnormal;
    // Lobes whose light the traced samples share (otherwise the light sample carries it all).
    const bool tracing = trace && g.sampled, baseTraced = trace && coatTransmittance > 0.0f;
    const bool specularSampled = rc.ray.rayKind != kGlossyRayKind && !(rc.ray.rayFlags & 0x20);

    // One light, refracted into the coat.
    {
        V l = p.light[k];
        Crossing c;
        float gain = 0.0f, cosineRatio = 1.0f;
        if (leanCross(nc, 1.0f, g.coatIor, l, c) && c.cosB > 0.0f) {
            cosineRatio = c.cosA / c.cosB;
            gain = c.transmittance * coatTransmittance * cosineRatio;
        }
        const V b = toLocal(base, l);
        const float ratioScale = kTwoPi / p.probLight[k] * (g.eta2 * cosineRatio);
        C value(0.0f);
        if (b.z > 0.0f) {
            V h(wo.x + b.x, wo.y + b.y, wo.z + b.z);
            h = h * (1.0f / std::sqrt(dot3(h, h)));
            const float sheen =
                pb::charlieSheenValue(std::max(0.0f, wo.z), b.z, std::max(0.0f, h.z), shr);
            const float sheenPdf = 1.0f / kTwoPi;
            const float below = gain * leanSheenLeaves(shr, maxSheen, wo, b);
            const LeanGgx s = specularOn ? leanGgx(ax, ay, f0, wo, b) : LeanGgx();
            const float diffusePdf = b.z * (1.0f / kPi);
            const float wSheen = mis && tracing && baseTraced ? powerWeight(sheenPdf, ratioScale) : 1.0f;
            const float wSpec = tracing && baseTraced && specularSampled ? powerWeight(s.density, ratioScale) : 1.0f;
            const float wDiff = mis && baseTraced ? powerWeight(diffusePdf, ratioScale) : 1.0f;
            value = (sheenColor * (sheen * gain * wSheen) + specularColor * (s.value * s.fresnel * below * wSpec) +
                     diffuseColor * (diffusePdf * below * wDiff)) *
                    kPi;
        }
        out.evaluated = value;
        out.passed = C(0.0f);  // no alpha, no transmission
    }

    // One specular sample, out through the coat.
    if (VRayContext* child = leanSpawn(rc, spawnNormal)) {
        const float u0 = p.u0[k];
        p.driver.u1 = p.u1[k];
        p.driver.u2 = p.u2[k];
        const float u1 = child->sampler->getRandom(*child, 1);
        child->sampler->getRandom(*child, 2);
        C weight(0.0f);
        float pdf = 0.0f;
        V wi(-wo.x, -wo.y, wo.z);
        if (ax * ay > 1.4210855e-14f) {
            // Half vector with density D(h) cos(theta_h): u1 the polar angle, u0 the azimuth.
            const float phi = kTwoPi * u0, r = std::sqrt(std::max(0.0f, u1));
            const float hx = std::fabs(ax) * r * std::cos(phi), hy = std::fabs(ay) * r * std::sin(phi);
            const float hz = std::sqrt(std::max(0.0f, 1.0f - u1));
            const V h = V(hx, hy, hz) * (1.0f / std::sqrt(hx * hx + hy * hy + hz * hz));
            wi = h * (2.0f * dot3(h, wo)) - wo;
            const LeanGgx s = leanGgx(ax, ay, f0, wo, wi);
            if (wi.z > 0.0f && s.density > 0.0f) {
                pdf = s.density;
                weight = specularColor * (s.value * s.fresnel / s.density * leanSheenLeaves(shr, maxSheen, wo, wi));
            }
        }
        V o = toWorld(base, wi);
        Crossing c;
        bool out_ = leanCross(nc, g.coatIor, 1.0f, o, c) && c.cosA > 0.0f;
        if (out_) {
            pdf *= g.eta2 * (c.cosB / c.cosA);
            weight = weight * (c.transmittance / g.eta2);
        }
        if (out_ && dot3(o, spawnNormal) > 0.0f && pdf >= 1e-9f) {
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


void BM_WholePoint_Ward(benchmark::State& state) {
    wholePoint<LeanWard>(state, "ward_fabric.orv", leanWardPoint);
}
void BM_WholePoint_GgxSheenCoat(benchmark::State& state) {
    wholePoint<LeanGgxSheen>(state, "ggx_sheen_clearcoat.orv", leanGgxSheenPoint);
}
void BM_ProjectPointOnly_GgxSheenCoat(benchmark::State& state) {
    oneSide<LeanGgxSheen>(state, "ggx_sheen_clearcoat.orv", true, leanGgxSheenPoint);
}
void BM_LeanPointOnly_GgxSheenCoat(benchmark::State& state) {
    oneSide<LeanGgxSheen>(state, "ggx_sheen_clearcoat.orv", false, leanGgxSheenPoint);
}
void BM_ProjectPointOnly_Ward(benchmark::State& state) {
    oneSide<LeanWard>(state, "ward_fabric.orv", true, leanWardPoint);
}
void BM_LeanPointOnly_Ward(benchmark::State& state) {
    oneSide<LeanWard>(state, "ward_fabric.orv", false, leanWardPoint);
}

// ---------------------------------------------------------------- single lookups

// One colour (RGB) and one scalar lookup of the Ward sample, each road on its own, for
// callgrind's instruction counts per lookup: through the texture slot (OrvData's lookups and
// the finite check), through the slot's settled lookup as createBSDF reads it, and the lean
// fetch.
inline C finiteOr(const C& value, const C& fallback) {
    const __m128 finite = _mm_cmpord_ps(_mm_sub_ps(value.m, value.m), _mm_setzero_ps());
    return C(_mm_or_ps(_mm_and_ps(finite, value.m), _mm_andnot_ps(finite, fallback.m)));
}

__attribute__((noinline)) C slotColor(const OrvData& d, const TextureSlot& slot, float u, float v) {
    C value;
    if (!d.sampleColor(slot, u, v, value)) return C(0.0f);
    return finiteOr(value, C(0.0f));
}
__attribute__((noinline)) C settledColor(const TextureLookup& t, float u, float v) {
    if (!t.present() || t.channels != 3) return C(0.0f);
    float c[3];
    t.bilinear<3>(u, v, c);
    return finiteOr(C(c[0], c[1], c[2]), C(0.0f));
}
__attribute__((noinline)) C leanColor(const LeanTexture& t, float u, float v) {
    float c[3];
    leanBilinear<3>(t, u, v, c);
    return finiteColor(c, C(0.0f));
}
__attribute__((noinline)) float slotScalar(const OrvData& d, const TextureSlot& slot, float u, float v) {
    float value = 0.0f;
    if (!d.sampleScalar(slot, u, v, value) || !std::isfinite(value)) return 1.0f;
    return value;
}
__attribute__((noinline)) float settledScalar(const TextureLookup& t, float u, float v) {
    if (!t.present()) return 1.0f;
    float value = 0.0f;
    t.bilinear<1>(u, v, &value);
    return std::isfinite(value) ? value : 1.0f;
}
__attribute__((noinline)) float leanScalar(const LeanTexture& t, float u, float v) {
    float value = 0.0f;
    leanBilinear<1>(t, u, v, &value);
    return std::isfinite(value) ? value : 1.0f;
}

void BM_LookupsOnly_Ward(benchmark::State& state) {
    OrvMaterialBase* m = loadedSample("ward_fabric.orv");
    if (!m) return state.SkipWithError("sample did not load");
    const TextureSlot& colorSlot = (*m->textures)[DiffuseColor];
    const TextureSlot& scalarSlot = (*m->textures)[Height];
    if (!colorSlot.hasData() || colorSlot.image->channels() != 3 || !scalarSlot.hasData() ||
        scalarSlot.image->channels() != 1)
        return state.SkipWithError("the sample's layout is not the reference's");
    const TextureLookup colorLookup = TextureLookup::of(colorSlot), scalarLookup = TextureLookup::of(scalarSlot);
    const LeanTexture leanColorTexture(colorSlot), leanScalarTexture(scalarSlot);
    Points p(colorSlot.widthMm);
    // The roads agree before they are counted.
    for (int i = 0; i < kRecords; ++i) {
        const float u = p.uvw[std::size_t(i)].x, v = p.uvw[std::size_t(i)].y;
        if (!close(slotColor(*m, colorSlot, u, v), settledColor(colorLookup, u, v)) ||
            !close(slotColor(*m, colorSlot, u, v), leanColor(leanColorTexture, u, v)) ||
            !close(slotScalar(*m, scalarSlot, u, v), settledScalar(scalarLookup, u, v)) ||
            !close(slotScalar(*m, scalarSlot, u, v), leanScalar(leanScalarTexture, u, v)))
            return state.SkipWithError("the lookups disagree");
    }
    float sink = 0.0f;
    for (auto _ : state)
        for (int i = 0; i < kRecords; ++i) {
            const float u = p.uvw[std::size_t(i)].x, v = p.uvw[std::size_t(i)].y;
            sink += slotColor(*m, colorSlot, u, v).r + settledColor(colorLookup, u, v).r +
                    leanColor(leanColorTexture, u, v).r;
            sink += slotScalar(*m, scalarSlot, u, v) + settledScalar(scalarLookup, u, v) +
                    leanScalar(leanScalarTexture, u, v);
        }
    benchmark::DoNotOptimize(sink);
}

BENCHMARK(BM_WholePoint_Ward)->MinTime(0.5);
BENCHMARK(BM_LookupsOnly_Ward)->Iterations(40);
BENCHMARK(BM_ProjectPointOnly_Ward)->Iterations(40);
BENCHMARK(BM_LeanPointOnly_Ward)->Iterations(40);
BENCHMARK(BM_WholePoint_GgxSheenCoat)->MinTime(0.5);
BENCHMARK(BM_ProjectPointOnly_GgxSheenCoat)->Iterations(40);
BENCHMARK(BM_LeanPointOnly_GgxSheenCoat)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();