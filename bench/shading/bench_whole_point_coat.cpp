// One whole shading point of the two coated sample materials against a lean reference of the
// same point, in the same run and interleaved: the varnished wood (a rough GGX coat layer with
// GGX transmission over a GGX base) and the car paint (the decoding library's car-paint BRDF
// under a mirror clear coat with its own normal map).
//
// A point is createBSDF, one light evaluate, the glossy child with one coat sample and one
// specular sample (as traceForward runs both samplers on the child it spawns), and the release.
// The coat is the top of both materials: its reflection is what the coat sampler traces, so it
// is part of the point. The reference reads the same texels with the same addressing (the
// 512-px sample files, positions spread over the whole texture), applies the same finite-value
// fallbacks, frames, tilt, Snell and Fresnel terms, model formulas and MIS weights and makes the
// same renderer calls, but knows its material. The car-paint reference evaluates the paint
// itself, from the parameters the file states and the formulas the decoding library applies;
// its second form (CarPaintLibrary) asks the decoding library for the paint through the calls
// its interface offers, as the plug-in must, and is lean around them.
//
// Before timing, the outputs of both (the evaluated light, the light passed on, and for each of
// the two samples the traced colour, the direction and its probability) are compared record by
// record; the benchmark is skipped with an error unless they agree to 1e-3 relative.
//
// ratio_min / ratio_median: project over reference, fastest and median batches.
// BM_ProjectPointOnly_* / BM_LeanPointOnly_*: each side alone, for callgrind.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>

#include <benchmark/benchmark.h>

#include "WholePoint.h"
#include "bsdf/ClearCoatReflectionsSampler.h"
#include "bsdf/Tilt.h"
#include "transmission/CCTransmissionModel.h"

namespace {

using namespace wholepoint;

// ---------------------------------------------------------------- what a coated point hands back

struct CoatPointOut {
    PointOut base;  // the light, and the specular sample
    C coatTraced;
    V coatDirection;
    float coatProbability = 0.0f;
};

// The coat sample's own numbers: the polar angle from the record's third number, the azimuth
// from the driver's first, so that it does not repeat the specular sample's half vector.
inline float coatU0(const Points& p, std::size_t k) { return p.u2[k]; }

// ---------------------------------------------------------------- the project's point

__attribute__((noinline)) CoatPointOut projectCoatPoint(OrvMaterialBase& m, Points& p, int i) {
    const std::size_t k = std::size_t(i);
    VRayContext& rc = p.rc[k];
    CoatPointOut out;
    auto* b = static_cast<VUtils::OrvSvbrdfBSDF*>(m.createBSDF(rc, p.uvw[k], nullptr));
    C light(1.0f), unshadowed(1.0f);
    out.base.evaluated = b->evaluate(rc, p.light[k], light, unshadowed, p.probLight[k], 3);
    out.base.passed = light;
    // One glossy child, the coat's sample and then the specular one on it, as traceForward runs
    // them.
    if (VRayContext* child = glossyChild(rc, b->spawnNormal)) {
        const VUtils::SvbrdfBSDFParams& block = b->block;
        p.driver.u1 = p.u1[k];
        p.driver.u2 = p.u2[k];
        if (block.coatIor > 1.0f) {
            VUtils::ClearCoatReflectionsSampler coat(rc, b, &block.coatColor, block.coatIor * b->outerIorScale);
            coat.sample(out.coatTraced, rc, *child, coatU0(p, k));
            coat.elementResults.release();
            out.coatDirection = child->ray.dir;
            out.coatProbability = child->ray.rayProbability;
        }
        VUtils::BRDFReflectionsSampler sampler(
            rc, &b->localView, block.coatRefraction, block.specularModel, &block.model, block.coatTransmission,
            block.coatIor, b->outerIor, b->spawnNormal, b->baseFrame, b->tiltedCoatNormal,
            p.sheenLayer);
        child->ray.weight = C(1.0f);
        child->ray.filterWeight = C(1.0f);
        sampler.sample(out.base.traced, rc, *child, p.u0[k]);
        sampler.elementResults.release();
        out.base.direction = child->ray.dir;
        out.base.probability = child->ray.rayProbability;
        rc.release(child);
    }
    m.releaseBSDF(rc, b);
    return out;
}

// ---------------------------------------------------------------- lean steps both share

inline V unit(const V& v) { return v * (1.0f / std::sqrt(dot3(v, v))); }

// The coat's normal-incidence reflectance from its index, and Schlick's term at cosine c.
inline float f0FromIndex(float eta) {
    const float r = (1.0f - eta) / (1.0f + eta);
    return r * r;
}
inline float schlick(float f0, float c) {
    const float m = 1.0f - c, m2 = m * m;
    return clamp01(f0 + (1.0f - f0) * m2 * m2 * m);
}


// A reflection at or below the horizon of N, not straight into the surface, lifted to an eighth
// of a degree above it.
inline bool belowHorizon(float c) { return c > -1.0f && c < 1e-6f; }
inline V lifted(const V& r, const V& N) {
    auto cross = [](const V& a, const V& b) {
        return V(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    };
    const V t = unit(cross(unit(cross(N, r)), N));
    const V l = t + N * VUtils::kTiltTangent;
    const float len = std::sqrt(dot3(l, l));
    return len < 1e-6f ? t : l * (1.0f / len);
}

// Traces the child along o with its differentials mirrored about the unit half vector h, the
// probability given, and returns its colour times weight.
inline C leanTraceAbout(const VRayContext& rc, VRayContext& child, const V& o, const V& h, float probability,
                        const C& weight) {
    child.ray.setRayProbability(probability);
    child.ray.dDdx = rc.ray.dDdx - h * (2.0f * dot3(h, rc.ray.dDdx));
    child.ray.dDdy = rc.ray.dDdy - h * (2.0f * dot3(h, rc.ray.dDdy));
    child.ray.setDirection(o);
    child.lightingMask = 0;
    child.lightingAllocator = child.threadData->lightingAllocator;
    child.ray.pathWeight = child.parent ? child.parent->ray.pathWeight : C(1.0f);
    child.trace();
    return child.result.color * weight;
}

inline void rejected(VRayContext& child, C& traced) {
    child.ray.setRayProbability(0.0f);
    traced = C(0.0f);
}

// ---------------------------------------------------------------- lean layered coat point

// The varnished wood: a rough coat layer (GGX reflection with the height-correlated Smith term,
// Schlick's Fresnel from its index) whose index, roughness, normal, transmission colour and
// internal reflection are textures, refracting light (with eta^2 in the weight, not the
// density) onto an anisotropic GGX base (separable Smith term, no Fresnel texture: f0 = 1) with
// a Lambert diffuse and its own normal map; an alpha texture, no transmission, no rotation.
struct LeanLayeredCoat {
    V uvTransform[4];
    LeanTexture coatIor, coatNormal, coatRoughness, coatColor, internalReflection, alpha, normal, diffuse, specular,
        lobe;
    float coatIorDefault = 1.0f;
    bool sampled = false;

    explicit LeanLayeredCoat(const OrvMaterialBase& m)
        : coatIor((*m.textures)[ClearcoatIOR]),
          coatNormal((*m.textures)[ClearcoatNormal]),
          coatRoughness((*m.textures)[SpecularRoughness]),
          coatColor((*m.textures)[CoatTransmissionColor]),
          internalReflection((*m.textures)[InternalReflectionAmount]),
          alpha((*m.textures)[Alpha]),
          normal((*m.textures)[Normal]),
          diffuse((*m.textures)[DiffuseColor]),
          specular((*m.textures)[SpecularColor]),
          lobe((*m.textures)[SpecularLobe]),
          coatIorDefault(m.coatIor),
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
        for (TextureSlotId id : {Fresnel, SpecularAmount, AnisoRotation, TransmissionColor, SheenColor, SheenLobe})
            if (t[id].hasData()) return false;
        const auto* coat = m.coatTransmission.get();
        return m.representationType == RepresentationType::SvbrdfGGX && has(ClearcoatIOR, 1) &&
               has(ClearcoatNormal, 3) && has(SpecularRoughness, 1) && has(CoatTransmissionColor, 3) &&
               has(InternalReflectionAmount, 1) && has(Alpha, 1) && has(Normal, 3) && has(DiffuseColor, 3) &&
               has(SpecularColor, 3) && has(SpecularLobe, 2) &&
               dynamic_cast<const pb::AnisotropicGGXBRDF<V, C, float>*>(m.specularModel.get()) && !m.sheenModel &&
               coat && typeid(*coat) == typeid(pt::RefractiveCCTModelOrv18<V, C, float>) &&
               m.coatTransmissionKind == CoatTransmissionKind::LayeredSvbsdf && !m.material->hasTransmission &&
               !m.deactivateAlpha;
    }
};


// The rough coat lobe from the cosines about the coat normal: view vz, light lz, the half
// vector's hz and its tangential part squared t2 (|h| = 1), and m = h . view. Weight is value
// over density (D F G / (4 vz) over D hz / (4 m)); the density is per solid angle.
struct LeanCoatLobe {
    float weight = 0.0f, pdf = 0.0f, fresnel = 1.0f;
};
inline LeanCoatLobe leanRoughCoat(float vz, float lz, float hz, float t2, float m, float alpha, float f0) {
    LeanCoatLobe c;
    if (!(lz > 0.0f) || !(vz > 0.0f) || !(m > 0.0f)) return c;
    const float a2 = alpha * alpha;
    const float q = vz * std::sqrt(lz * lz + a2 * (1.0f - lz * lz)) + lz * std::sqrt(vz * vz + a2 * (1.0f - vz * vz));
    c.fresnel = schlick(f0, m);
    const float d = a2 * hz * hz + t2;
    const float D = a2 / std::max(kPi * d * d, 1e-37f);
    float pdf = m >= 1e-8f ? D * std::fabs(hz) / (4.0f * m) : 0.0f;
    if (pdf < 1e-8f) pdf = 0.0f;
    c.pdf = pdf;
    const float w = pdf > 0.0f ? c.fresnel * (2.0f * lz) * m / (q * std::min(hz, 1.0f)) : 0.0f;
    c.weight = std::isfinite(w) ? w : 0.0f;
    return c;
}

// A mirror coat: the Fresnel term at the half angle between the view and the reflection, with
// density 1.
inline LeanCoatLobe leanSmoothCoat(const V& v, const V& l, float f0) {
    LeanCoatLobe c;
    c.fresnel = c.weight = schlick(f0, dot3(unit(v + l), v));
    c.pdf = 1.0f;
    return c;
}

// The lobe towards a light direction l (world) for the view v, about the coat normal nc.
inline LeanCoatLobe leanRoughCoatTowards(const V& nc, const V& v, const V& l, float alpha, float f0) {
    const V h = unit(v + l);
    const float hz = dot3(nc, h);
    const V t = h - nc * hz;
    return leanRoughCoat(dot3(nc, v), dot3(nc, l), hz, dot3(t, t), dot3(h, v), alpha, f0);
}

__attribute__((noinline)) CoatPointOut leanLayeredCoatPoint(const LeanLayeredCoat& g, Points& p, int i) {
    const std::size_t k = std::size_t(i);
    VRayContext& rc = p.rc[k];
    CoatPointOut out;
    const V& uvw = p.uvw[k];
    const V uv = transformedUv(g.uvTransform, uvw);
    const float u = uv.x, v = uv.y;

    float ior = 0.0f, cn[3], rough = 0.0f, ctc[3], ir = 0.0f, a = 0.0f, t[3], dc[3], sc[3], ab[2];
    leanBilinear<1>(g.coatIor, u, v, &ior);
    leanBilinear<3>(g.coatNormal, u, v, cn);
    leanBilinear<1>(g.coatRoughness, u, v, &rough);
    leanBilinear<3>(g.coatColor, u, v, ctc);
    leanBilinear<1>(g.internalReflection, u, v, &ir);
    leanBilinear<1>(g.alpha, u, v, &a);
    leanBilinear<3>(g.normal, u, v, t);
    leanBilinear<3>(g.diffuse, u, v, dc);
    leanBilinear<3>(g.specular, u, v, sc);
    leanBilinear<2>(g.lobe, u, v, ab);
    if (!std::isfinite(ior)) ior = g.coatIorDefault;
    if (ior > 0.0f && ior < 1.0f) ior = std::min(std::max(1.0f / ior, 1.0f), 1e4f);
    if (!std::isfinite(rough)) rough = 0.0f;
    if (!std::isfinite(ir)) ir = 0.0f;
    const float A = std::isfinite(a) ? a : 1.0f;
    if (!(std::isfinite(ab[0]) && std::isfinite(ab[1]))) ab[0] = ab[1] = 1.0f;
    const float ax = ab[0], ay = ab[1];
    float alpha = std::sqrt(ax * ay);
    if (!std::isfinite(alpha)) alpha = 1.0f;
    const C coatTransmissionColor = finiteColor(ctc, C(1.0f));
    const C diffuseColor = finiteColor(dc, C(0.0f)) * A;
    C specularColor = finiteColor(sc, C(0.0f)) * A;
    C coatColor(A);
    const C filter = coatTransmissionColor * coatTransmissionColor * (1.0f + ir);
    const float eta2 = (1.0f / ior) * (1.0f / ior), coatF0 = f0FromIndex(ior);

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
    const bool crossed = leanCross(nc, 1.0f, ior, inside, viewCrossing);
    const float coatTransmittance = crossed ? viewCrossing.transmittance : 0.0f;
    if (!crossed) inside = view;
    if (dot3(n, inside) < 0.0f) n = VUtils::tiltAboveGrazing(n, inside);
    V base[3], coat[3];
    leanFrame(n, base);
    leanFrame(nc, coat);
    const V wo = crossed ? toLocal(base, inside) : V(0.0f, 0.0f, -1.0f);
    const bool trace = crossed && leanMayTrace(rc) && wo.z >= 0.0f;
    if (!trace) specularColor = coatColor = C(0.0f);
    const bool specularOn = alpha > 1e-6f, roughCoat = rough > 1e-6f;
    const int mis = rc.vray->misEnabled(rc);
    const V spawnNormal = rc.realBackside ? -rc.gnormal : rc.gnormal;
    // Lobes whose light the traced samples share (otherwise the light sample carries it all).
    const bool tracing = trace && g.sampled, baseTraced = trace && coatTransmittance > 0.0f;
    const bool specularSampled = rc.ray.rayKind != kGlossyRayKind && !(rc.ray.rayFlags & 0x20);

    // One light: off the coat, and refracted into it onto the base.
    {
        const V l0 = p.light[k];
        const float ratioScale = kTwoPi / p.probLight[k];
        C value(0.0f);
        if (roughCoat && ior > 1.0f) {
            const LeanCoatLobe c = leanRoughCoatTowards(nc, view, l0, rough, coatF0);
            const float w = tracing ? powerWeight(c.pdf, ratioScale) : 1.0f;
            value = coatColor * (kPi * c.weight * c.pdf * w);
        }
        V l = l0;
        Crossing c;
        float gain = 0.0f, cosineRatio = 1.0f;
        if (leanCross(nc, 1.0f, ior, l, c) && c.cosB > 0.0f) {
            cosineRatio = c.cosA / c.cosB;
            gain = c.transmittance * coatTransmittance * cosineRatio * eta2;
        }
        const V b = toLocal(base, l);
        const float baseRatioScale = ratioScale * (eta2 * cosineRatio);
        if (b.z > 0.0f) {
            const LeanGgx s = specularOn ? leanGgx(ax, ay, 1.0f, wo, b) : LeanGgx();
            const float diffusePdf = b.z * (1.0f / kPi);
            const float wSpec = tracing && baseTraced && specularSampled ? powerWeight(s.density, baseRatioScale) : 1.0f;
            const float wDiff = mis && baseTraced ? powerWeight(diffusePdf, baseRatioScale) : 1.0f;
            value += filter * (specularColor * (s.value * s.fresnel * wSpec) + diffuseColor * (diffusePdf * wDiff)) *
                     (gain * kPi);
        }
        out.base.evaluated = value;
        out.base.passed = C(0.0f);  // no transmission, and none where the alpha covers
    }

    // The glossy child: one coat sample, then one specular sample out through the coat.
    if (VRayContext* child = leanSpawn(rc, spawnNormal)) {
        p.driver.u1 = p.u1[k];
        p.driver.u2 = p.u2[k];
        if (ior > 1.0f) {
            const float u1 = child->sampler->getRandom(*child, 1);
            if (!(dot3(view, spawnNormal) > 0.0f)) {
                rejected(*child, out.coatTraced);
            } else {
                V hLocal(0.0f, 0.0f, 1.0f), h = nc;
                if (rough != 0.0f) {
                    const float a2 = rough * rough, u0 = coatU0(p, k);
                    const float cos2 = clamp01((1.0f - u0) / ((a2 - 1.0f) * u0 + 1.0f));
                    const float cosT = std::sqrt(cos2), sinT = std::sqrt(1.0f - cos2), phi = kTwoPi * u1;
                    hLocal = V(std::cos(phi) * sinT, std::sin(phi) * sinT, cosT);
                    h = toWorld(coat, hLocal);
                }
                const V r = rc.ray.dir - h * (2.0f * dot3(rc.ray.dir, h));
                const float rn = dot3(r, spawnNormal);
                if (roughCoat && !(rn > 0.0f)) {
                    rejected(*child, out.coatTraced);
                } else if (rough != 0.0f && !belowHorizon(rn)) {
                    // About the drawn half vector: its cosines are those it was drawn with.
                    const float m = dot3(h, view);
                    const float vz = dot3(nc, view), lz = 2.0f * m * hLocal.z - vz;
                    const LeanCoatLobe c =
                        leanRoughCoat(vz, lz, hLocal.z, hLocal.x * hLocal.x + hLocal.y * hLocal.y, m, rough, coatF0);
                    out.coatTraced = leanTraceAbout(rc, *child, r, h, kTwoPi * c.pdf, coatColor * c.weight);
                } else {
                    const V o = belowHorizon(rn) ? lifted(r, spawnNormal) : r;
                    const LeanCoatLobe c = rough != 0.0f ? leanRoughCoatTowards(nc, view, o, rough, coatF0)
                                                         : leanSmoothCoat(view, o, coatF0);
                    const float probability = roughCoat ? kTwoPi * c.pdf : child->ray.rayProbability;
                    out.coatTraced = leanTraceAbout(rc, *child, o, unit(o - rc.ray.dir), probability,
                                                    coatColor * c.weight);
                }
            }
            out.coatDirection = child->ray.dir;
            out.coatProbability = child->ray.rayProbability;
        }

        const float u0 = p.u0[k];
        const float u1 = child->sampler->getRandom(*child, 1);
        child->sampler->getRandom(*child, 2);
        child->ray.weight = C(1.0f);
        child->ray.filterWeight = C(1.0f);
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
            const LeanGgx s = leanGgx(ax, ay, 1.0f, wo, wi);
            if (wi.z > 0.0f && s.density > 0.0f) {
                pdf = s.density;
                weight = specularColor * (s.value * s.fresnel / s.density);
            }
        }
        V o = toWorld(base, wi);
        Crossing c;
        const bool through = leanCross(nc, ior, 1.0f, o, c) && c.cosA > 0.0f;
        if (through) {
            pdf *= eta2 * (c.cosB / c.cosA);
            weight = weight * c.transmittance;
        }
        if (through && dot3(o, spawnNormal) > 0.0f && pdf >= 1e-9f) {
            out.base.traced = leanTrace(rc, *child, o, pdf * kTwoPi, weight);
        } else {
            rejected(*child, out.base.traced);
        }
        out.base.direction = child->ray.dir;
        out.base.probability = child->ray.rayProbability;
        rc.release(child);
    }
    return out;
}

// ---------------------------------------------------------------- lean car-paint point

// The car paint: a GGX flake lobe (height-correlated Smith term) and a Lambert base, both seen
// through the coat's Schlick transmission twice, sampled by lobe choice (visible normals for the
// flakes, the cosine for the base), under a mirror coat of its own index with a normal map. The
// paint is uniform: its parameters are the file's, weighed and bounded as the decoding library
// does, settled once.
struct LeanCarPaint {
    V uvTransform[4];
    LeanTexture coatNormal;
    float coatIor = 1.5f;
    float base[3] = {0.05f, 0.05f, 0.05f}, flake[3] = {0.5f, 0.5f, 0.5f};
    float flakeAlpha = 0.3f, paintIor = 1.5f, paintF0 = 0.04f;
    float flakeShare = 0.0f, baseShare = 1.0f;  // the sampler's lobe choice
    bool sampled = false;
    // For the reference that asks the decoding library: its objects, and millimetres per
    // texture unit as the library takes its coordinate.
    const orv::decoding::v1_9::CPUDecoder* decoder = nullptr;
    const orv::decoding::v1_9::Sampler* librarySampler = nullptr;
    float uScale = 1.0f, vScale = 1.0f;

    explicit LeanCarPaint(const OrvMaterialBase& m)
        : coatNormal((*m.textures)[ClearcoatNormal]), coatIor(m.coatIor), sampled(m.reflectSubdivs != 0),
          decoder(m.cpuDecoder), librarySampler(m.sampler) {
        for (int k = 0; k < 4; ++k) uvTransform[k] = m.uvTransform[k];
        if (decoder && decoder->getWidthMM() > 0.0f) uScale = 1.0f / decoder->getWidthMM();
        if (decoder && decoder->getHeightMM() > 0.0f) vScale = 1.0f / decoder->getHeightMM();
        // The parameters the file states (the writer's own record of it, at any texture size).
        float weight = 0.5f;
        for (const auto& s : orv::samples::makeSampleMaterials(8)) {
            if (s.fileName != "car_paint.orv") continue;
            for (const auto& property : s.file.materials[0].representations[0].root.properties) {
                const float* f = reinterpret_cast<const float*>(property.value.data());
                namespace cp = orv::writer::carpaint;
                if (property.name == cp::kBaseColor) std::memcpy(base, f, 12);
                if (property.name == cp::kFlakeColor) std::memcpy(flake, f, 12);
                if (property.name == cp::kFlakeWeight) std::memcpy(&weight, f, 4);
                if (property.name == cp::kFlakeRoughness) std::memcpy(&flakeAlpha, f, 4);
                if (property.name == cp::kClearcoatIOR) std::memcpy(&paintIor, f, 4);
            }
        }
        // The flakes take the weight's share, the base the rest; colours kept in [0, 1] and
        // scaled together where their maxima sum above 1; the roughness above the spike limit.
        weight = std::isfinite(weight) ? clamp01(weight) : 0.5f;
        for (int c = 0; c < 3; ++c) {
            base[c] = clamp01(base[c] * (1.0f - weight));
            flake[c] = clamp01(flake[c] * weight);
        }
        const float total = std::max(base[0], std::max(base[1], base[2])) + std::max(flake[0], std::max(flake[1], flake[2]));
        if (total > 1.0f)
            for (int c = 0; c < 3; ++c) {
                base[c] /= total;
                flake[c] /= total;
            }
        flakeAlpha = std::min(std::max(flakeAlpha, 2e-3f), 1.0f);
        paintIor = std::min(std::max(paintIor, 1.0f), 3.0f);
        paintF0 = f0FromIndex(paintIor);
        const float f = (flake[0] + flake[1] + flake[2]) / 3.0f, b = (base[0] + base[1] + base[2]) / 3.0f;
        if (f + b > 1e-6f) {
            flakeShare = f / (f + b);
            baseShare = b / (f + b);
        }
    }
    static bool fits(const OrvMaterialBase& m) {
        namespace pt = plugins::common::transmission;
        const TextureSet& t = *m.textures;
        for (int id = 0; id < kTextureSlotCount; ++id)
            if (id != ClearcoatNormal && t[TextureSlotId(id)].hasData()) return false;
        const auto* coat = m.coatTransmission.get();
        return m.representationType == RepresentationType::CarPaint && m.cpuDecoder && m.sampler &&
               t[ClearcoatNormal].hasData() && t[ClearcoatNormal].image->channels() == 3 && coat &&
               typeid(*coat) == typeid(pt::RefractiveCCTModel<V, C, float>) &&
               m.coatTransmissionKind == CoatTransmissionKind::Dirac && m.coatIor > 1.0f && !m.isSpectral &&
               !m.material->hasTransmission && !m.sheenModel && !m.diffuseModel;
    }
};

// 1 + 2 Lambda of GGX at cosine c, as the paint's Smith terms take it: sqrt(1 + alpha^2 tan^2).
inline float paintLambda(float alpha, float c) {
    const float c2 = std::max(c * c, 1e-12f);
    const float tan2 = std::max(1.0f - c2, 0.0f) / c2;
    return 0.5f * (-1.0f + std::sqrt(1.0f + alpha * alpha * tan2));
}
inline float paintD(float alpha, float hz) {
    if (hz <= 0.0f) return 0.0f;
    const float a2 = alpha * alpha, d = hz * hz * (a2 - 1.0f) + 1.0f;
    return a2 / (kPi * d * d);
}

// The paint towards wi for wo (both in the base frame), its value (BRDF times cosine) and the
// sampler's density; lambdaO is Lambda at wo, the same for every direction of the point.
struct PaintLobe {
    C value;
    float density = 0.0f;
};
inline PaintLobe leanPaint(const LeanCarPaint& c, const V& wo, float lambdaO, const V& wi) {
    PaintLobe r;
    r.value = C(0.0f);
    if (wo.z <= 1e-6f) return r;
    const V s(wi.x + wo.x, wi.y + wo.y, wi.z + wo.z);
    const float s2 = dot3(s, s);
    const bool half = s2 > 1e-12f;
    const V h = half ? s * (1.0f / std::sqrt(s2)) : V(0.0f);
    const float d = half ? paintD(c.flakeAlpha, h.z) : 0.0f;
    if (half && dot3(wo, h) > 0.0f) r.density = c.flakeShare * d / ((1.0f + lambdaO) * 4.0f * wo.z);
    if (wi.z > 0.0f) r.density += c.baseShare * wi.z * (1.0f / kPi);
    if (wi.z <= 1e-6f) return r;
    const float transmission = (1.0f - schlick(c.paintF0, clamp01(wi.z))) * (1.0f - schlick(c.paintF0, clamp01(wo.z)));
    const float flake = transmission * d / ((1.0f + paintLambda(c.flakeAlpha, wi.z) + lambdaO) * 4.0f * wo.z);
    const float base = transmission * wi.z * (1.0f / kPi);
    r.value = C(flake * c.flake[0] + base * c.base[0], flake * c.flake[1] + base * c.base[1],
                flake * c.flake[2] + base * c.base[2]);
    return r;
}

// A visible GGX normal for wo: stretched to unit roughness, drawn on the projected hemisphere,
// unstretched.
inline V visibleNormal(float alpha, const V& wo, float u0, float u1) {
    V vh(alpha * wo.x, alpha * wo.y, wo.z);
    vh = vh * (1.0f / std::sqrt(dot3(vh, vh)));
    const float lensq = vh.x * vh.x + vh.y * vh.y;
    const V t1 = lensq > 1e-14f ? V(-vh.y, vh.x, 0.0f) * (1.0f / std::sqrt(lensq)) : V(1.0f, 0.0f, 0.0f);
    const V t2(vh.y * t1.z - vh.z * t1.y, vh.z * t1.x - vh.x * t1.z, vh.x * t1.y - vh.y * t1.x);
    const float r = std::sqrt(u0), phi = kTwoPi * u1;
    const float p1 = r * std::cos(phi), s = 0.5f * (1.0f + vh.z);
    const float p2 = (1.0f - s) * std::sqrt(std::max(0.0f, 1.0f - p1 * p1)) + s * r * std::sin(phi);
    const float pz = std::sqrt(std::max(0.0f, 1.0f - p1 * p1 - p2 * p2));
    const V nh = t1 * p1 + t2 * p2 + vh * pz;
    const V m(alpha * nh.x, alpha * nh.y, std::max(nh.z, 1e-7f));
    return m * (1.0f / std::sqrt(dot3(m, m)));
}

// The paint's value and density for wi, from the decoding library as its interface asks: the
// density and the value in two calls.
inline PaintLobe libraryPaint(const LeanCarPaint& c, const float* uvMm, const V& wo, const V& wi) {
    const float woA[3] = {wo.x, wo.y, wo.z}, wiA[3] = {wi.x, wi.y, wi.z};
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    PaintLobe r;
    r.density = c.librarySampler->pdf(wiA, woA, uvMm);
    c.decoder->eval(rgb, nullptr, wiA, woA, uvMm, nullptr, 0);
    r.value = C(rgb[0], rgb[1], rgb[2]);
    return r;
}

// kThroughLibrary: the paint from the decoding library's calls (a density and a value per light,
// a draw and a value per sample) instead of evaluated in place. The library's interface asks
// for those calls of every caller, so this reference measures what the plug-in adds around them.
template <bool kThroughLibrary>
CoatPointOut leanCarPaintPointT(const LeanCarPaint& g, Points& p, int i) {
    const std::size_t k = std::size_t(i);
    VRayContext& rc = p.rc[k];
    CoatPointOut out;
    const V& uvw = p.uvw[k];
    const V uv = transformedUv(g.uvTransform, uvw);

    float cn[3];
    leanBilinear<3>(g.coatNormal, uv.x, uv.y, cn);

    // The base at N0 (tilted towards the view); the coat normal mapped through N0's frame and
    // tilted. The coat does not bend the view: the paint sees the light directions themselves.
    const V n0 = viewerSideNormal(rc);
    V base[3];
    leanFrame(n0, base);
    V nc = n0;
    mappedNormal(cn, base, nc);
    const V view = -rc.ray.dir;
    if (dot3(nc, view) < 0.0f) nc = VUtils::tiltAboveGrazing(nc, view);
    if (dot3(n0, view) < 0.0f) {
        V n;
        n = VUtils::tiltAboveGrazing(n0, view);
        leanFrame(n, base);
    }
    // From outside into a denser coat every direction above it crosses.
    const bool crossed = dot3(nc, view) > 0.0f;
    const V wo = toLocal(base, view);
    const bool trace = crossed && leanMayTrace(rc) && wo.z >= 0.0f;
    const V spawnNormal = rc.realBackside ? -rc.gnormal : rc.gnormal;
    const bool tracing = trace && g.sampled;
    const bool specularSampled = rc.ray.rayKind != kGlossyRayKind && !(rc.ray.rayFlags & 0x20);
    const float lambdaO = kThroughLibrary ? 0.0f : paintLambda(g.flakeAlpha, wo.z);
    const float uvMm[2] = {g.uScale * uv.x, g.vScale * uv.y};

    // One light.
    {
        const V b = toLocal(base, p.light[k]);
        C value(0.0f);
        if (b.z > 0.0f) {
            const PaintLobe paint = kThroughLibrary ? libraryPaint(g, uvMm, wo, b) : leanPaint(g, wo, lambdaO, b);
            const float w = tracing && specularSampled ? powerWeight(paint.density, kTwoPi / p.probLight[k]) : 1.0f;
            value = paint.value * (kPi * w);
        }
        out.base.evaluated = value;
        out.base.passed = C(0.0f);  // no transmission, no alpha
    }

    // The glossy child: the mirror coat's reflection, then one paint sample.
    if (VRayContext* child = leanSpawn(rc, spawnNormal)) {
        p.driver.u1 = p.u1[k];
        p.driver.u2 = p.u2[k];
        child->sampler->getRandom(*child, 1);
        if (!(dot3(view, spawnNormal) > 0.0f)) {
            rejected(*child, out.coatTraced);
        } else {
            const V r = rc.ray.dir - nc * (2.0f * dot3(rc.ray.dir, nc));
            const V o = belowHorizon(dot3(r, spawnNormal)) ? lifted(r, spawnNormal) : r;
            // The Fresnel term at the half angle between the view and the reflection.
            const V h = unit(view + o);
            const float fresnel = schlick(f0FromIndex(g.coatIor), dot3(h, view));
            out.coatTraced = leanTraceAbout(rc, *child, o, unit(o - rc.ray.dir), child->ray.rayProbability,
                                            C(trace ? fresnel : 0.0f));
        }
        out.coatDirection = child->ray.dir;
        out.coatProbability = child->ray.rayProbability;

        constexpr float kOneMinusEps = 0x1.fffffep-1f;
        const float u0 = std::min(std::max(p.u0[k], 0.0f), kOneMinusEps);
        const float u1 = std::min(std::max(child->sampler->getRandom(*child, 1), 0.0f), kOneMinusEps);
        child->sampler->getRandom(*child, 2);
        child->ray.weight = C(1.0f);
        child->ray.filterWeight = C(1.0f);
        C weight(0.0f);
        float pdf = 0.0f;
        V wi(0.0f, 0.0f, 1.0f);
        if (kThroughLibrary) {
            const float uu[2] = {u0, u1}, woA[3] = {wo.x, wo.y, wo.z};
            float wiA[3] = {0.0f, 0.0f, 1.0f};
            pdf = g.librarySampler->sample(uu, woA, uvMm, wiA);
            wi = V(wiA[0], wiA[1], wiA[2]);
            if (pdf > 0.0f && wi.z > 0.0f) {
                float rgb[3] = {0.0f, 0.0f, 0.0f};
                g.decoder->eval(rgb, nullptr, wiA, woA, uvMm, nullptr, 0);
                weight = C(rgb[0], rgb[1], rgb[2]) * (1.0f / pdf);
            }
        } else if (wo.z > 1e-6f) {
            if (u0 < g.flakeShare) {
                const V m = visibleNormal(g.flakeAlpha, wo, std::min(u0 / g.flakeShare, kOneMinusEps), u1);
                wi = m * (2.0f * dot3(wo, m)) - wo;
            } else {
                const float uc = g.baseShare > 0.0f ? std::min((u0 - g.flakeShare) / g.baseShare, kOneMinusEps) : u0;
                const float r = std::sqrt(uc), phi = kTwoPi * u1;
                wi = V(r * std::cos(phi), r * std::sin(phi), std::sqrt(std::max(0.0f, 1.0f - uc)));
            }
            const PaintLobe paint = leanPaint(g, wo, lambdaO, wi);
            if (paint.density > 0.0f) {
                pdf = paint.density;
                weight = paint.value * (1.0f / pdf);
            } else {
                wi = V(0.0f, 0.0f, 1.0f);
            }
        }
        const V o = toWorld(base, wi);
        if (dot3(o, spawnNormal) > 0.0f && pdf >= 1e-9f) {
            out.base.traced = leanTrace(rc, *child, o, pdf * kTwoPi, weight);
        } else {
            rejected(*child, out.base.traced);
        }
        out.base.direction = child->ray.dir;
        out.base.probability = child->ray.rayProbability;
        rc.release(child);
    }
    return out;
}

__attribute__((noinline)) CoatPointOut leanCarPaintPoint(const LeanCarPaint& g, Points& p, int i) {
    return leanCarPaintPointT<false>(g, p, i);
}
__attribute__((noinline)) CoatPointOut leanLibraryCarPaintPoint(const LeanCarPaint& g, Points& p, int i) {
    return leanCarPaintPointT<true>(g, p, i);
}

// ---------------------------------------------------------------- checks and timing

std::string firstCoatMismatch(OrvMaterialBase& m, Points& p, CoatPointOut (*lean)(const void*, Points&, int),
                              const void* leanData) {
    // The stand-in renderer hands out the same child every time; a mirror coat's sample leaves
    // the probability a fresh child has, so each side starts from one.
    auto fresh = [&p] { p.core.child.ray.setRayProbability(VUtils::kDeltaRayProbability); };
    for (int i = 0; i < kRecords; ++i) {
        fresh();
        const CoatPointOut a = projectCoatPoint(m, p, i);
        fresh();
        const CoatPointOut b = lean(leanData, p, i);
        const std::string base = pointMismatch(a.base, b.base, i);
        if (!base.empty()) return base;
        const bool sameCoatDirection = a.coatProbability == 0.0f || close(a.coatDirection, b.coatDirection);
        if (!close(a.coatTraced, b.coatTraced) || !close(a.coatProbability, b.coatProbability) ||
            !sameCoatDirection) {
            char text[400];
            std::snprintf(text, sizeof text,
                          "record %d differs: coat traced %g %g %g / %g %g %g, coat probability %g / %g, "
                          "same coat direction %d",
                          i, a.coatTraced.r, a.coatTraced.g, a.coatTraced.b, b.coatTraced.r, b.coatTraced.g,
                          b.coatTraced.b, a.coatProbability, b.coatProbability, int(sameCoatDirection));
            return text;
        }
    }
    return {};
}

template <class LeanData, CoatPointOut (*leanPoint)(const LeanData&, Points&, int)>
CoatPointOut leanThrough(const void* data, Points& p, int i) {
    return leanPoint(*static_cast<const LeanData*>(data), p, i);
}

// Checks the reference against the project over every record, then times both interleaved.
template <class LeanData, CoatPointOut (*leanPoint)(const LeanData&, Points&, int)>
void wholeCoatPoint(benchmark::State& state, const char* file) {
    OrvMaterialBase* m = loadedSample(file);
    if (!m) return state.SkipWithError("sample did not load");
    if (!LeanData::fits(*m)) return state.SkipWithError("the sample's layout is not the reference's");
    Points p(textureExtentMm(*m));
    const LeanData lean(*m);
    const std::string mismatch = firstCoatMismatch(*m, p, leanThrough<LeanData, leanPoint>, &lean);
    if (!mismatch.empty()) return state.SkipWithError(mismatch.c_str());
    float sink = 0.0f;
    benchshading::interleaved<kBatch, kRecords>(
        state, [&](int i) { sink += leanPoint(lean, p, i).base.traced.r; },
        [&](int i) { sink += projectCoatPoint(*m, p, i).base.traced.r; });
    benchmark::DoNotOptimize(sink);
}

// One side alone over every record, for instruction counts.
template <class LeanData, CoatPointOut (*leanPoint)(const LeanData&, Points&, int)>
void oneCoatSide(benchmark::State& state, const char* file, bool project) {
    OrvMaterialBase* m = loadedSample(file);
    if (!m || !LeanData::fits(*m)) return state.SkipWithError("sample missing or not the reference's layout");
    Points p(textureExtentMm(*m));
    const LeanData lean(*m);
    float sink = 0.0f;
    for (auto _ : state)
        for (int i = 0; i < kRecords; ++i)
            sink += project ? projectCoatPoint(*m, p, i).base.traced.r : leanPoint(lean, p, i).base.traced.r;
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

constexpr const char* kLayered = "layered_coat.orv";
constexpr const char* kCarPaint = "car_paint.orv";

void BM_WholePoint_LayeredCoat(benchmark::State& state) {
    wholeCoatPoint<LeanLayeredCoat, leanLayeredCoatPoint>(state, kLayered);
}
void BM_ProjectPointOnly_LayeredCoat(benchmark::State& state) {
    oneCoatSide<LeanLayeredCoat, leanLayeredCoatPoint>(state, kLayered, true);
}
void BM_LeanPointOnly_LayeredCoat(benchmark::State& state) {
    oneCoatSide<LeanLayeredCoat, leanLayeredCoatPoint>(state, kLayered, false);
}
void BM_WholePoint_CarPaint(benchmark::State& state) {
    wholeCoatPoint<LeanCarPaint, leanCarPaintPoint>(state, kCarPaint);
}
void BM_ProjectPointOnly_CarPaint(benchmark::State& state) {
    oneCoatSide<LeanCarPaint, leanCarPaintPoint>(state, kCarPaint, true);
}
void BM_LeanPointOnly_CarPaint(benchmark::State& state) {
    oneCoatSide<LeanCarPaint, leanCarPaintPoint>(state, kCarPaint, false);
}
void BM_WholePoint_CarPaintLibrary(benchmark::State& state) {
    wholeCoatPoint<LeanCarPaint, leanLibraryCarPaintPoint>(state, kCarPaint);
}
void BM_LeanPointOnly_CarPaintLibrary(benchmark::State& state) {
    oneCoatSide<LeanCarPaint, leanLibraryCarPaintPoint>(state, kCarPaint, false);
}

BENCHMARK(BM_WholePoint_LayeredCoat)->MinTime(0.5);
BENCHMARK(BM_ProjectPointOnly_LayeredCoat)->Iterations(40);
BENCHMARK(BM_LeanPointOnly_LayeredCoat)->Iterations(40);
BENCHMARK(BM_WholePoint_CarPaint)->MinTime(0.5);
BENCHMARK(BM_ProjectPointOnly_CarPaint)->Iterations(40);
BENCHMARK(BM_LeanPointOnly_CarPaint)->Iterations(40);
BENCHMARK(BM_WholePoint_CarPaintLibrary)->MinTime(0.5);
BENCHMARK(BM_LeanPointOnly_CarPaintLibrary)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
