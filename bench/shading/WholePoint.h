// The harness of the whole-point benchmarks: the renderer stand-ins, the records of shading
// points spread over a sample's texture, the project's SVBRDF point, the lean references'
// shared steps (lookups, frames, MIS weights, the glossy child ray), and the check-then-time
// drivers. A point is createBSDF, one light evaluate, one specular sample with its child trace
// and the release; a reference reads the same texels with the same addressing, applies the same
// fallbacks, frames and formulas and makes the same renderer calls, but knows its material.
//
// Before timing, the outputs of both sides (the evaluated light, the light passed on, the sampled
// direction, its probability and the traced colour) are compared record by record; the benchmark
// is skipped with an error unless they agree to 1e-3 relative.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <algorithm>
#include <cstdio>
#include <map>
#include <benchmark/benchmark.h>

#include <vray/context.h>
#include <vray/lightingresults.h>
#include <vray/sampler.h>

#include "OrvFixtures.h"
#include "SampleMaterials.h"
#include "brdf/CharlieSheen.h"
#include "brdf/GGX.h"
#include "bsdf/BRDFReflectionsSampler.h"
#include "bsdf/ChildRay.h"
#include "bsdf/OrvSvbrdfBSDF.h"
#include "bsdf/Tilt.h"
#include "material/OrvMaterialBase.h"
#include "transmission/CCTransmissionModel.h"
#include "Interleaved.h"
#include "LoadedSamples.h"

namespace wholepoint {

using V = VUtils::simd::Vector3f;
using C = VUtils::simd::Color3f;
using benchshading::uniform;
using benchshading::upper;
using VUtils::VRayContext;

inline constexpr int kRecords = 256;
inline constexpr int kBatch = 32;
inline constexpr std::uint32_t kResolution = 512;
inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;

// ---------------------------------------------------------------- renderer stand-ins

// The renderer's calls cost one virtual call each, the same for both sides.
class Core : public VUtils::VRayCore {
public:
    VUtils::RenderSettings s;
    VRayContext child;
    const VUtils::RenderSettings& settings() const override { return s; }
    VRayContext* newChild(const VRayContext&, int, const C&, std::uint64_t, const V&) override { return &child; }
    void releaseChild(VRayContext*) override {}
    void traceRay(VRayContext& rc) override { rc.result.color = C(0.8f, 0.9f, 1.0f); }
    bool findIntersection(const VRayContext&, VUtils::IntersectionData&) override { return false; }
    C directLight(VRayContext&, VUtils::BRDFSampler&) override { return C(0.0f); }
    C diffuseLighting(VRayContext&) override { return C(0.0f); }
    int misEnabled(const VRayContext&) override { return 1; }
};

// Hands out the record's second and third sample numbers.
class Driver : public VUtils::SamplingDriver {
public:
    float u1 = 0.5f, u2 = 0.5f;
    C sampleColor(VUtils::AdaptiveColorSampler&, const VRayContext&, VRayContext&, int, int, float) override {
        return C(0.0f);
    }
    float getRandom(const VRayContext&, int dimension) override { return dimension == 1 ? u1 : u2; }
};

// Each sample file, written at the benchmark's texture edge and loaded on first use.
inline OrvMaterialBase* loadedSample(const std::string& file) {
    static std::map<std::string, std::unique_ptr<benchshading::LoadedSamples>> cache;
    auto& slot = cache[file];
    if (!slot) slot = std::make_unique<benchshading::LoadedSamples>(kResolution, std::vector<std::string>{file});
    return slot->find(file);
}

// Views from above, normals near +z, positions spread over the whole texture (the material's
// texture is widthMm across; the UV unit is one millimetre).
struct Points {
    Core core;
    Driver driver;
    VUtils::LightingResultsAllocator allocator;
    VUtils::VRayThreadData thread;
    std::vector<VRayContext> rc;
    std::vector<V> uvw, light;
    std::vector<float> u0, u1, u2, probLight;
    // The sheen layer the BSDF hands its reflection sampler, as traceForward has it: found once
    // per material, not per point.
    const VUtils::OrvSheenBRDFModel* sheenLayer = nullptr;

    explicit Points(float extentMm) : rc(kRecords), uvw(kRecords), light(kRecords), u0(kRecords), u1(kRecords),
                                      u2(kRecords), probLight(kRecords) {
        thread.threadIndex = 0;
        thread.lightingAllocator = &allocator;
        core.child.vray = &core;
        core.child.sampler = &driver;
        core.child.threadData = &thread;
        std::uint64_t s = 777;
        for (int i = 0; i < kRecords; ++i) {
            const std::size_t k = std::size_t(i);
            VRayContext& c = rc[k];
            c.vray = &core;
            c.sampler = &driver;
            c.threadData = &thread;
            c.lightingAllocator = &allocator;
            const V n = VUtils::simd::normalize(V(0.2f * (uniform(s) - 0.5f), 0.2f * (uniform(s) - 0.5f), 1.0f));
            c.normal = c.gnormal = c.isect.faceNormal = n;
            c.ray.setDirection(-upper(s, 0.1f));
            c.ray.dDdx = V(1e-3f, 0.0f, 0.0f);
            c.ray.dDdy = V(0.0f, 1e-3f, 0.0f);
            c.isect.hit = true;
            c.isect.wpoint = V(uniform(s), uniform(s), 0.0f);
            c.isect.dPdu = V(1.0f, 0.0f, 0.0f);
            c.isect.dPdv = V(0.0f, 1.0f, 0.0f);
            uvw[k] = V(extentMm * uniform(s), extentMm * uniform(s), 0.0f);
            c.isect.uvw = uvw[k];
            light[k] = upper(s, 0.05f);
            u0[k] = uniform(s);
            u1[k] = uniform(s);
            u2[k] = uniform(s);
            probLight[k] = 0.2f + 2.0f * uniform(s);
        }
    }
};

// What one point hands back, compared between the two sides.
struct PointOut {
    C evaluated, passed, traced;
    V direction;
    float probability = 0.0f;
};

// ---------------------------------------------------------------- the project's point

inline constexpr int kGlossyRayKind = 3;
inline constexpr std::uint64_t kGlossyRayFlags = 0x9002;

// The glossy child ray as traceForward spawns and sets it up (both sides make the same calls).
inline VRayContext* glossyChild(const VRayContext& rc, const V& spawnNormal) {
    VRayContext* child = rc.spawn(kGlossyRayKind, C(1.0f), kGlossyRayFlags, spawnNormal);
    if (!child) return nullptr;
    child->ray.dDdx = V(0.0f);
    child->ray.dDdy = V(0.0f);
    child->ray.minDist = 0.0f;
    child->ray.maxDist = 1e18f;
    child->ray.origin = rc.isect.wpoint;
    return child;
}

inline __attribute__((noinline)) PointOut projectPoint(OrvMaterialBase& m, Points& p, int i) {
    const std::size_t k = std::size_t(i);
    VRayContext& rc = p.rc[k];
    PointOut out;
    auto* b = static_cast<VUtils::OrvSvbrdfBSDF*>(m.createBSDF(rc, p.uvw[k], nullptr));
    C light(1.0f), unshadowed(1.0f);
    out.evaluated = b->evaluate(rc, p.light[k], light, unshadowed, p.probLight[k], 3);
    out.passed = light;
    // The specular reflection sampler's one sample, with its child, as traceForward runs it.
    if (VRayContext* child = glossyChild(rc, b->spawnNormal)) {
        const VUtils::SvbrdfBSDFParams& block = b->block;
        VUtils::BRDFReflectionsSampler sampler(
            rc, &b->localView, block.coatRefraction, block.specularModel, &block.model, block.coatTransmission,
            block.coatIor, b->outerIor, b->spawnNormal, b->baseFrame, b->tiltedCoatNormal, p.sheenLayer);
        child->ray.weight = C(1.0f);
        child->ray.filterWeight = C(1.0f);
        p.driver.u1 = p.u1[k];
        p.driver.u2 = p.u2[k];
        sampler.sample(out.traced, rc, *child, p.u0[k]);
        sampler.elementResults.release();
        out.direction = child->ray.dir;
        out.probability = child->ray.rayProbability;
        rc.release(child);
    }
    m.releaseBSDF(rc, b);
    return out;
}

// ---------------------------------------------------------------- lean lookups

// One texture, its layout and physical size settled once.
struct LeanTexture {
    const float* data = nullptr;
    std::int64_t width = 0, height = 0;
    float widthMm = 0.0f, heightMm = 0.0f;

    explicit LeanTexture(const TextureSlot& slot) {
        if (!slot.hasData()) return;
        data = slot.image->data();
        width = std::int64_t(slot.image->width());
        height = std::int64_t(slot.image->height());
        widthMm = slot.widthMm;
        heightMm = slot.heightMm;
    }
    // The texel coordinate of a position: width times the periods, texel centres at halves.
    float x(float u) const { return float(width) * (widthMm > 0.0f ? u / widthMm : 0.0f) - 0.5f; }
    float y(float v) const { return float(height) * (heightMm > 0.0f ? v / heightMm : 0.0f) - 0.5f; }
};

inline std::int64_t wrapCell(std::int64_t c, std::int64_t n) {
    if (c >= 0 && c < n) return c;
    c %= n;
    return c < 0 ? c + n : c;
}

// floor of a coordinate inside the 32-bit range (the reference's positions stay there).
inline std::int64_t floorCell(float x, float& fraction) {
    std::int64_t c = std::int64_t(x);
    if (float(c) > x) --c;
    fraction = x - float(c);
    return c;
}

template <int N>
inline void leanBilinear(const LeanTexture& t, float u, float v, float* out) {
    float fx = 0.0f, fy = 0.0f;
    const std::int64_t cx = floorCell(t.x(u), fx), cy = floorCell(t.y(v), fy);
    const std::int64_t x0 = wrapCell(cx, t.width), y0 = wrapCell(cy, t.height);
    const std::int64_t x1 = x0 + 1 == t.width ? 0 : x0 + 1, y1 = y0 + 1 == t.height ? 0 : y0 + 1;
    const float* r0 = t.data + y0 * t.width * N;
    const float* r1 = t.data + y1 * t.width * N;
    const float* a = r0 + x0 * N;
    const float* b = r0 + x1 * N;
    const float* c = r1 + x0 * N;
    const float* d = r1 + x1 * N;
    for (int ch = 0; ch < N; ++ch) {
        const float lower = (1.0f - fx) * a[ch] + fx * b[ch];
        const float upper = (1.0f - fx) * c[ch] + fx * d[ch];
        out[ch] = (1.0f - fy) * lower + fy * upper;
    }
}

inline float leanNearest(const LeanTexture& t, float u, float v) {
    float fx = 0.0f, fy = 0.0f;
    const std::int64_t cx = floorCell(t.x(u) + 0.5f, fx), cy = floorCell(t.y(v) + 0.5f, fy);
    return t.data[wrapCell(cy, t.height) * t.width + wrapCell(cx, t.width)];
}

inline C finiteColor(const float* c, const C& fallback) {
    return C(std::isfinite(c[0]) ? c[0] : fallback.r, std::isfinite(c[1]) ? c[1] : fallback.g,
             std::isfinite(c[2]) ? c[2] : fallback.b);
}

// ---------------------------------------------------------------- lean frames and shared steps

inline float dot3(const V& a, const V& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The frame from the normal alone: the tangent in the plane of the axis the normal leans
// from least.
inline void leanFrame(const V& n, V f[3]) {
    const float x = n.x, y = n.y, z = n.z;
    const float xy = x * x + y * y, xz = x * x + z * z;
    if (xz <= xy) {
        const float s = 1.0f / std::sqrt(xy);
        f[0] = V(y * s, -x * s, 0.0f);
        f[1] = V(x * z * s, y * z * s, -xy * s);
    } else {
        const float s = 1.0f / std::sqrt(xz);
        f[0] = V(-z * s, 0.0f, x * s);
        f[1] = V(x * y * s, -xz * s, y * z * s);
    }
    f[2] = n;
}

// The material's UV transform applied to a surface position.
inline V transformedUv(const V transform[4], const V& uvw) {
    return transform[0] * uvw.x + transform[1] * uvw.y + transform[2] * uvw.z + transform[3];
}

// The shading normal on the side the BSDF shades: turned when either back-side indicator is set.
inline V viewerSideNormal(const VRayContext& rc) { return (rc.backside || rc.realBackside) ? -rc.normal : rc.normal; }

inline V toLocal(const V f[3], const V& d) { return V(dot3(f[0], d), dot3(f[1], d), dot3(f[2], d)); }
inline V toWorld(const V f[3], const V& l) { return f[0] * l.x + f[1] * l.y + f[2] * l.z; }

// A tangent-space normal turned to world through the frame at n0, as a normal map is.
inline bool mappedNormal(const float t[3], const V f[3], V& out) {
    const float len2 = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
    if (!(len2 > 0.0f && std::isfinite(len2))) return false;
    const float pre = (len2 >= 1e-8f && len2 <= 1e8f) ? 1.0f : 1.0f / std::sqrt(len2);
    const V w = f[0] * (t[0] * pre) + f[1] * (t[1] * pre) + f[2] * (t[2] * pre);
    const float w2 = dot3(w, w);
    out = (w2 > 0.0f && std::isfinite(w2)) ? w * (1.0f / std::sqrt(w2)) : f[2];
    return true;
}

inline float powerWeight(float pdf, float ratioScale) {
    const float r = pdf * ratioScale;
    return r < 1e18f ? 1.0f / (1.0f + r * r) : 0.0f;
}

inline bool leanMayTrace(const VRayContext& rc) {
    const VUtils::RenderSettings& s = rc.settings();
    if (!s.reflectionsOn) return false;
    const int limit = (rc.ray.rayFlags & 0x1010) ? std::max(s.maxReflectDepth, s.maxRefractDepth)
                                                 : std::max(s.maxGIDepth, s.depthCapOn ? s.depthCap : 0);
    return rc.ray.rayDepth < limit;
}

// Spawns the glossy child, aims it along o with the probability given, traces it and returns
// its colour times weight; the element results of the child are collected as the sampler does.
inline C leanTrace(const VRayContext& rc, VRayContext& child, const V& o, float probability, const C& weight) {
    child.ray.setRayProbability(probability);
    V h = o - rc.ray.dir;
    const float hl = std::sqrt(dot3(h, h));
    if (hl > 0.0f) h = h * (1.0f / hl);
    child.ray.dDdx = rc.ray.dDdx - h * (2.0f * dot3(h, rc.ray.dDdx));
    child.ray.dDdy = rc.ray.dDdy - h * (2.0f * dot3(h, rc.ray.dDdy));
    child.ray.setDirection(o);
    child.lightingMask = 0;
    child.lightingAllocator = child.threadData->lightingAllocator;
    child.ray.pathWeight = child.parent ? child.parent->ray.pathWeight : C(1.0f);
    child.trace();
    benchmark::DoNotOptimize(child.lightingResults);
    return child.result.color * weight;
}

inline VRayContext* leanSpawn(const VRayContext& rc, const V& spawnNormal) {
    VRayContext* child = glossyChild(rc, spawnNormal);
    if (!child) return nullptr;
    child->ray.weight = C(1.0f);
    child->ray.filterWeight = C(1.0f);
    return child;
}

// x clamped to [0, 1].
inline float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

// Unpolarised Fresnel reflectance of a smooth boundary, from index a at cosine ca into index b
// at cosine cb.
inline float leanDielectric(float a, float b, float ca, float cb) {
    const float rs = (a * ca - b * cb) / (a * ca + b * cb);
    const float rp = (a * cb - b * ca) / (b * ca + a * cb);
    return 0.5f * (rs * rs + rp * rp);
}

// Snell across the coat of normal n, from index a into index b; d points away from the
// boundary on n's side and comes back the same way on the other. False when it cannot cross.
struct Crossing {
    float transmittance = 0.0f, cosA = 0.0f, cosB = 0.0f;
};
inline bool leanCross(const V& n, float a, float b, V& d, Crossing& c) {
    const float cosA = dot3(n, d), eta = a / b;
    const float k = 1.0f - (1.0f - cosA * cosA) * eta * eta;
    if (!(k >= 0.0f) || !(cosA > 0.0f)) return false;
    const float cosB = std::sqrt(k);
    d = d * eta + n * (cosB - eta * cosA);
    c.cosA = cosA;
    c.cosB = cosB;
    c.transmittance = 1.0f - clamp01(leanDielectric(a, b, cosA, cosB));
    return true;
}

// The anisotropic GGX lobe with the separable Smith term: f cos(wi) per unit Fresnel factor
// and the sampler's density of wi, over one division; the Fresnel factor of the half angle.
struct LeanGgx {
    float value = 0.0f, density = 0.0f, fresnel = 0.0f;
};
inline LeanGgx leanGgx(float ax, float ay, float f0, const V& wo, const V& wi) {
    LeanGgx g;
    if (!(ax * ay > 1.4210855e-14f)) return g;
    const float sx = wo.x + wi.x, sy = wo.y + wi.y, sz = wo.z + wi.z;
    const float woDotS = wo.x * sx + wo.y * sy + wo.z * sz;
    const float cosD = std::sqrt(std::max(0.0f, 0.5f * woDotS));
    const float m = 1.0f - cosD, m2 = m * m;
    g.fresnel = clamp01(f0 + (1.0f - f0) * m2 * m2 * m);
    // D = |s|^4 / (ax ay) / (pi q^2), q = (sx / ax)^2 + (sy / ay)^2 + sz^2.
    const float x = sx / ax, y = sy / ay;
    const float q = x * x + y * y + sz * sz;
    const float dNum = 4.0f * woDotS * woDotS / (ax * ay), dDen = std::max(kPi * q * q, 1e-37f);
    float gNum = 0.0f, gDen = 1.0f;
    if (wo.z > 0.0f && wi.z > 0.0f) {
        const float to = ax * ax * wo.x * wo.x + ay * ay * wo.y * wo.y;
        const float ti = ax * ax * wi.x * wi.x + ay * ay * wi.y * wi.y;
        gNum = 4.0f * wo.z * wi.z;
        gDen = (wo.z + std::sqrt(wo.z * wo.z + to)) * (wi.z + std::sqrt(wi.z * wi.z + ti));
    }
    const float den = 4.0f * dDen * gDen * wo.z * woDotS;
    if (!(cosD >= 1e-8f) || !(std::fabs(den) >= 1e-30f)) return g;
    const float r = 1.0f / den;
    g.value = dNum * gNum * woDotS * r;
    const float density = dNum * std::fabs(sz) * gDen * wo.z * r;
    g.density = density < 1e-8f ? 0.0f : density;
    return g;
}

// ---------------------------------------------------------------- checks and timing

inline bool close(float a, float b) { return std::fabs(a - b) <= 1e-3f * std::max(std::fabs(a), std::fabs(b)) + 1e-6f; }
inline bool close(const C& a, const C& b) { return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b); }
// Directions: the distance against the length.
inline bool close(const V& a, const V& b) {
    const V d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) <= 1e-3f * std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

// Empty when the two outputs of record i agree, else what differs. A rejected sample's
// direction is whatever the child held.
inline std::string pointMismatch(const PointOut& a, const PointOut& b, int i) {
    const bool sameDirection = a.probability == 0.0f || close(a.direction, b.direction);
    if (close(a.evaluated, b.evaluated) && close(a.passed, b.passed) && close(a.traced, b.traced) &&
        close(a.probability, b.probability) && sameDirection)
        return {};
    char text[400];
    std::snprintf(text, sizeof text,
                  "record %d differs: evaluated %g %g %g / %g %g %g, traced %g %g %g / %g %g %g, "
                  "probability %g / %g, same direction %d",
                  i, a.evaluated.r, a.evaluated.g, a.evaluated.b, b.evaluated.r, b.evaluated.g, b.evaluated.b,
                  a.traced.r, a.traced.g, a.traced.b, b.traced.r, b.traced.g, b.traced.b, a.probability,
                  b.probability, int(sameDirection));
    return text;
}

template <class Project, class Lean>
std::string firstMismatch(Project project, Lean lean) {
    for (int i = 0; i < kRecords; ++i) {
        std::string text = pointMismatch(project(i), lean(i), i);
        if (!text.empty()) return text;
    }
    return {};
}

// The width of the material's texture in millimetres: its first slot that holds data.
inline float textureExtentMm(const OrvMaterialBase& m) {
    for (int id = 0; id < kTextureSlotCount; ++id)
        if ((*m.textures)[TextureSlotId(id)].hasData()) return (*m.textures)[TextureSlotId(id)].widthMm;
    return 1.0f;
}

// The SVBRDF BSDF's point; kinds with another BSDF pass their own.
using ProjectPointFn = PointOut (*)(OrvMaterialBase&, Points&, int);

// Checks the reference against the project over every record, then times both interleaved.
template <class LeanData, class LeanPoint>
void wholePoint(benchmark::State& state, const char* file, LeanPoint leanPoint,
                ProjectPointFn projectPointOf = projectPoint) {
    OrvMaterialBase* m = loadedSample(file);
    if (!m) return state.SkipWithError("sample did not load");
    if (!LeanData::fits(*m)) return state.SkipWithError("the sample's layout is not the reference's");
    Points p(textureExtentMm(*m));
    p.sheenLayer = dynamic_cast<const VUtils::OrvSheenBRDFModel*>(m->sheenModel.get());
    const LeanData lean(*m);
    const std::string mismatch = firstMismatch([&](int i) { return projectPointOf(*m, p, i); },
                                               [&](int i) { return leanPoint(lean, p, i); });
    if (!mismatch.empty()) return state.SkipWithError(mismatch.c_str());
    float sink = 0.0f;
    benchshading::interleaved<kBatch, kRecords>(
        state, [&](int i) { sink += leanPoint(lean, p, i).traced.r; },
        [&](int i) { sink += projectPointOf(*m, p, i).traced.r; });
    benchmark::DoNotOptimize(sink);
}

// One side alone over every record, for instruction counts.
template <class LeanData, class LeanPoint>
void oneSide(benchmark::State& state, const char* file, bool project, LeanPoint leanPoint,
             ProjectPointFn projectPointOf = projectPoint) {
    OrvMaterialBase* m = loadedSample(file);
    if (!m || !LeanData::fits(*m)) return state.SkipWithError("sample missing or not the reference's layout");
    Points p(textureExtentMm(*m));
    p.sheenLayer = dynamic_cast<const VUtils::OrvSheenBRDFModel*>(m->sheenModel.get());
    const LeanData lean(*m);
    float sink = 0.0f;
    for (auto _ : state)
        for (int i = 0; i < kRecords; ++i)
            sink += project ? projectPointOf(*m, p, i).traced.r : leanPoint(lean, p, i).traced.r;
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace wholepoint
