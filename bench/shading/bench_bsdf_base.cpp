// Per-shading-point building blocks of the BSDFs against plain textbook code doing the same
// work, measured in the same run and interleaved: each benchmark iteration times one batch of
// the reference and one batch of the subject over the same pre-generated records. The counters
// report the subject/reference ratio of the fastest batches (ratio_min) and of the median
// batches (ratio_median), and the median time per call of each.
//
// - tangentFrame from a UVW generator's derivatives vs a textbook frame along the gradient of u
//   (Gram-Schmidt against the normal) behind the same virtual derivative query;
// - tangentFrame without derivatives vs a textbook orthonormal basis from the normal alone;
// - setupCommon with a refracting clear coat vs a textbook setup (view, normals turned to face
//   it, Snell and Fresnel into the coat with its critical angle, two orthonormal bases, their
//   transposes, the local view and the side it lies on);
// - one clear-coat sampler sample vs a textbook GGX half-vector sample with its reflection,
//   horizon test, density, Smith, Fresnel, weight and tinted sums; both set the child's
//   probability, prepare it and trace it through the same renderer call.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <vray/context.h>
#include <vray/sampler.h>
#include <vray/uvwgen.h>

#include "Interleaved.h"
#include "bsdf/ClearCoatReflectionsSampler.h"
#include "bsdf/OrvBSDFBase.h"
#include "bsdf/TangentFrame.h"
#include "transmission/CCTransmissionModel.h"

namespace {

using V = VUtils::simd::Vector3f;
using C = VUtils::simd::Color3f;
using benchshading::fastest;
using benchshading::median;
using benchshading::Pair;
using benchshading::uniform;
using benchshading::upper;
using VUtils::VRayContext;
using Clock = std::chrono::steady_clock;
namespace tr = plugins::common::transmission;

constexpr int kRecords = 1024;
constexpr int kBatch = 64;
constexpr float kPi = 3.1415927f;


struct Record {
    V normal, coatNormal, view, dPdu, dPdv;
    float u0, u1;
};

const std::vector<Record>& records() {
    static const std::vector<Record> all = [] {
        std::vector<Record> r(kRecords);
        std::uint64_t s = 99;
        for (Record& rec : r) {
            rec.normal = upper(s, 0.6f);
            rec.coatNormal = VUtils::simd::normalize(rec.normal + upper(s, 0.0f) * 0.05f);
            // The view on the normal's side.
            V v = upper(s, 0.1f);
            if (VUtils::simd::dot(v, rec.normal) < 0.05f) v = rec.normal;
            rec.view = v;
            rec.dPdu = V(1.0f + uniform(s), uniform(s) - 0.5f, 0.1f * uniform(s));
            rec.dPdv = V(uniform(s) - 0.5f, 1.0f + uniform(s), 0.1f * uniform(s));
            rec.u0 = uniform(s);
            rec.u1 = uniform(s);
        }
        return r;
    }();
    return all;
}

// The renderer's operations are reached out of line, as a renderer's are: seen here, the
// references' calls of them would be devirtualised and inlined, which the subjects' calls,
// compiled in the library, cannot be.
#define BENCH_RENDERER_CALL __attribute__((noinline))

// A renderer core whose traced rays cost one virtual call and see a white environment.
class MinimalCore : public VUtils::VRayCore {
public:
    VUtils::RenderSettings s;
    VRayContext child;
    BENCH_RENDERER_CALL const VUtils::RenderSettings& settings() const override { return s; }
    VRayContext* newChild(const VRayContext&, int, const C&, std::uint64_t, const V&) override { return &child; }
    void releaseChild(VRayContext*) override {}
    BENCH_RENDERER_CALL void traceRay(VRayContext& rc) override { rc.result.color = C(1.0f); }
    bool findIntersection(const VRayContext&, VUtils::IntersectionData&) override { return false; }
    C directLight(VRayContext&, VUtils::BRDFSampler&) override { return C(0.0f); }
    C diffuseLighting(VRayContext&) override { return C(0.0f); }
    int misEnabled(const VRayContext&) override { return 1; }
};

class MinimalDriver : public VUtils::SamplingDriver {
public:
    float value = 0.5f;
    C sampleColor(VUtils::AdaptiveColorSampler&, const VRayContext&, VRayContext&, int, int, float) override {
        return C(0.0f);
    }
    BENCH_RENDERER_CALL float getRandom(const VRayContext&, int) override { return value; }
};

class DerivativesUVWGen : public VUtils::UVWGenInterface {
public:
    const Record* rec = nullptr;
    V getUVW(const VRayContext&) override { return V(0.0f); }
    BENCH_RENDERER_CALL int getUVWDerivatives(const VRayContext&, V d[3], int) override {
        d[0] = rec->dPdu;
        d[1] = rec->dPdv;
        d[2] = rec->normal;
        return 1;
    }
};

class CoatBSDF : public VUtils::OrvBSDFBase {
public:
    VUtils::SvbrdfBSDFParams block;
    void setup(const VRayContext& rc, const V* rotation) override {
        surfaceNormal = spawnNormal = rc.normal;
        tiltedNormal = block.shadingNormal;
        tiltedCoatNormal = block.coatNormal;
        setupCommon(rc, block, rotation);
    }
    VUtils::BSDFParams* params() override { return &block; }
    C getDiffuseColor(C& l) override { return l; }
    C getReflectance(C& l) override { return l; }
    C evaluate(const VRayContext&, const V&, C& l, C&, float, int) override { return l; }
    VUtils::BRDFSampler* getBRDF(int) override { return this; }
};

// ---------------------------------------------------------------- textbook references

inline V cross3(const V& a, const V& b) {
    return V(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float dot3(const V& a, const V& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V unit(const V& a) { return a * (1.0f / std::sqrt(dot3(a, a))); }

// Orthonormal basis from a unit normal (Duff et al. 2017). Inline inside the other references,
// as a compiler would have it; behind a call of its own where it stands against tangentFrame.
inline void basisFromNormal(const V& n, V frame[3]) {
    const float sign = std::copysign(1.0f, n.z);
    const float a = -1.0f / (sign + n.z);
    const float b = n.x * n.y * a;
    frame[0] = V(1.0f + sign * n.x * n.x * a, sign * b, -sign * n.x);
    frame[1] = V(b, sign + n.y * n.y * a, -n.y);
    frame[2] = n;
}
__attribute__((noinline)) void textbookBasis(const V& n, V frame[3]) { basisFromNormal(n, frame); }

// Tangent along the gradient of u, made orthogonal to the normal, then turned by the texture
// rotation. With dP/du, dP/dv, dP/dw as the rows of J, the gradient of u is the first column of
// J's inverse, (dP/dv x dP/dw) / det J; only its direction is needed. (dP/du itself points
// elsewhere when the parametrisation is sheared, as it is in these records.)
__attribute__((noinline)) void textbookDerivativeFrame(const VRayContext& rc, const V& n, VUtils::UVWGenInterface* gen,
                                                       const V rotation[3], V frame[3]) {
    V d[3];
    gen->getUVWDerivatives(rc, d, 1);
    const V vw = cross3(d[1], d[2]);
    const V gradU = vw * std::copysign(1.0f, dot3(d[0], vw));
    const V t = unit(gradU - n * dot3(n, gradU));
    const V b = cross3(n, t);
    for (int k = 0; k < 3; ++k) frame[k] = t * rotation[k].x + b * rotation[k].y + n * rotation[k].z;
}

struct TextbookSetup {
    V baseFrame[3], baseToLocal[3], coatFrame[3], coatToLocal[3];
    V localView;
    float coatTransmittance = 1.0f;
    bool traceDisabled = false;
};

inline void transpose3(const V f[3], V t[3]) {
    for (int k = 0; k < 3; ++k) t[k] = V(f[0][k], f[1][k], f[2][k]);
}

// A normal facing away from v, turned to just above grazing on v's side (rarely taken).
__attribute__((noinline)) V textbookFaceViewer(const V& n, const V& v) {
    const V w = unit(cross3(unit(cross3(v, n)), v));
    return unit(w + v * 0.0021816650f);
}

// Whole-register copies: a copy through the vector's lanes sends it through integer registers.
inline V facingViewer(const V& n, const V& v) {
    V out(n.m);
    if (dot3(n, v) < 0.0f) out.m = textbookFaceViewer(n, v).m;
    return out;
}

__attribute__((noinline)) void textbookSetup(const VRayContext& rc, const V& baseNormal, const V& coatNormal, float ior,
                                             TextbookSetup& out) {
    const VUtils::RenderSettings& s = rc.settings();
    out.traceDisabled = !s.reflectionsOn || rc.ray.rayDepth >= std::max(s.maxReflectDepth, s.maxRefractDepth);
    V v = -unit(rc.ray.dir);
    // Both normals must face the viewer, the base one also the view refracted into the coat.
    V nb = facingViewer(baseNormal, v);
    const V nc = facingViewer(coatNormal, v);
    basisFromNormal(nc, out.coatFrame);
    transpose3(out.coatFrame, out.coatToLocal);
    // Snell and Fresnel from air into the coat; past the critical angle no view reaches the base.
    const float cosI = dot3(nc, v), eta = 1.0f / ior;
    const float k = 1.0f - (1.0f - cosI * cosI) * eta * eta;
    if (__builtin_expect(!(k >= 0.0f && cosI > 0.0f), 0)) {
        out.coatTransmittance = 0.0f;
        out.traceDisabled = true;
        basisFromNormal(nb, out.baseFrame);
        transpose3(out.baseFrame, out.baseToLocal);
        out.localView = V(0.0f, 0.0f, -1.0f);
        return;
    }
    const float cosT = std::sqrt(k);
    const float rs = (cosI - ior * cosT) / (cosI + ior * cosT), rp = (cosT - ior * cosI) / (cosT + ior * cosI);
    out.coatTransmittance = 1.0f - 0.5f * (rs * rs + rp * rp);
    v = v * eta + nc * (cosT - eta * cosI);
    nb.m = facingViewer(nb, v).m;
    basisFromNormal(nb, out.baseFrame);
    transpose3(out.baseFrame, out.baseToLocal);
    out.localView = out.baseToLocal[0] * v.x + out.baseToLocal[1] * v.y + out.baseToLocal[2] * v.z;
    if (out.localView.z < 0.0f) out.traceDisabled = true;
}

struct TextbookCoatSums {
    C colorSum{0.0f}, filterSum{0.0f};
};

// A GGX half-vector sample reflected into a light direction, with its density and weight; a
// reflection below the horizon is not traced. The traced child reports afresh and carries its
// parent's path weight; the sums of tint and Fresnel-weighted tint are kept.
__attribute__((noinline)) C textbookCoatSample(const VRayContext& rc, VRayContext& child, const V frame[3], float alpha,
                                               float ior, const C& tint, float u0, TextbookCoatSums& sums) {
    const float u1 = child.sampler->getRandom(child, 1);
    const float a2 = alpha * alpha;
    const float cos2 = (1.0f - u0) / ((a2 - 1.0f) * u0 + 1.0f);
    const float cosT = std::sqrt(cos2), sinT = std::sqrt(1.0f - cos2), phi = 2.0f * kPi * u1;
    const V h = frame[0] * (std::cos(phi) * sinT) + frame[1] * (std::sin(phi) * sinT) + frame[2] * cosT;
    const V& rd = rc.ray.dir;
    const V r = rd - h * (2.0f * dot3(rd, h));
    const V& n = frame[2];
    const float cv = -dot3(rd, n), cl = dot3(r, n), m = -dot3(rd, h);
    if (!(cl > 0.0f)) {
        child.ray.setRayProbability(0.0f);
        return C(0.0f);
    }
    const float d0 = cos2 * (a2 - 1.0f) + 1.0f;
    const float D = a2 / (kPi * d0 * d0);
    const float pdf = D * cosT / (4.0f * m);
    auto lambda = [a2](float c) { return 0.5f * (std::sqrt(1.0f + a2 * (1.0f / (c * c) - 1.0f)) - 1.0f); };
    const float G = 1.0f / (1.0f + lambda(cv) + lambda(cl));
    const float f0 = (1.0f - ior) / (1.0f + ior);
    const float q = 1.0f - m, q2 = q * q;
    const float F = f0 * f0 + (1.0f - f0 * f0) * (q2 * q2 * q);
    const float w = D * F * G / (4.0f * cv) / pdf;
    child.ray.setRayProbability(2.0f * kPi * pdf);
    // Direction differentials mirrored about the half vector.
    const V hv = unit(r - rd);
    child.ray.dDdx = rc.ray.dDdx - hv * (2.0f * dot3(hv, rc.ray.dDdx));
    child.ray.dDdy = rc.ray.dDdy - hv * (2.0f * dot3(hv, rc.ray.dDdy));
    child.ray.setDirection(r);
    child.lightingMask = 0;
    if (child.threadData) child.lightingAllocator = child.threadData->lightingAllocator;
    child.ray.pathWeight = child.parent ? child.parent->ray.pathWeight : C(1.0f);
    child.trace();
    sums.colorSum += tint;
    sums.filterSum += tint * F;
    return child.result.color * (tint * w);
}

// ---------------------------------------------------------------- harness

template <class Reference, class Subject>
void interleaved(benchmark::State& state, Reference reference, Subject subject) {
    benchshading::interleaved<kBatch, kRecords>(state, reference, subject);
}

struct Fixture {
    MinimalCore core;
    MinimalDriver driver;
    DerivativesUVWGen gen;
    VRayContext rc;
    V rotation[3] = {V(0.8f, 0.6f, 0.0f), V(-0.6f, 0.8f, 0.0f), V(0.0f, 0.0f, 1.0f)};
    tr::RefractiveCCTModel<V, C, float> coat;
    CoatBSDF bsdf;
    V sink;

    Fixture() {
        rc.vray = &core;
        rc.sampler = &driver;
        core.child.vray = &core;
        core.child.sampler = &driver;
        bsdf.block.coatTransmission = &coat;
        bsdf.block.coatIor = 1.5f;
        bsdf.block.coatRefraction = true;
        bsdf.block.coatRoughness = 0.3f;
        bsdf.block.coatTransmissionKind = VUtils::LayeredSvbsdf;
    }
    void at(const Record& rec) {
        rc.ray.setDirection(-rec.view);
        rc.normal = rc.gnormal = rec.normal;
        gen.rec = &rec;
    }
};

void BM_TangentFrameFromDerivatives(benchmark::State& state) {
    Fixture f;
    const std::vector<Record>& r = records();
    V frame[3];
    interleaved(
        state,
        [&](int i) {
            f.at(r[i]);
            textbookDerivativeFrame(f.rc, r[i].normal, &f.gen, f.rotation, frame);
            benchmark::DoNotOptimize(frame);
        },
        [&](int i) {
            f.at(r[i]);
            VUtils::tangentFrame(f.rc, r[i].normal, f.rotation, &f.gen, frame);
            benchmark::DoNotOptimize(frame);
        });
}
BENCHMARK(BM_TangentFrameFromDerivatives)->MinTime(0.3);

void BM_TangentFrameFromNormal(benchmark::State& state) {
    Fixture f;
    const std::vector<Record>& r = records();
    V frame[3];
    interleaved(
        state,
        [&](int i) {
            textbookBasis(r[i].normal, frame);
            benchmark::DoNotOptimize(frame);
        },
        [&](int i) {
            VUtils::tangentFrame(f.rc, r[i].normal, nullptr, nullptr, frame);
            benchmark::DoNotOptimize(frame);
        });
}
BENCHMARK(BM_TangentFrameFromNormal)->MinTime(0.3);

void BM_SetupCommon(benchmark::State& state) {
    Fixture f;
    const std::vector<Record>& r = records();
    TextbookSetup out;
    interleaved(
        state,
        [&](int i) {
            f.at(r[i]);
            textbookSetup(f.rc, r[i].normal, r[i].coatNormal, 1.5f, out);
            benchmark::DoNotOptimize(out);
        },
        [&](int i) {
            f.at(r[i]);
            f.bsdf.block.shadingNormal = r[i].normal;
            f.bsdf.block.coatNormal = r[i].coatNormal;
            f.bsdf.setup(f.rc, nullptr);
            benchmark::DoNotOptimize(f.bsdf.localView);
        });
}
BENCHMARK(BM_SetupCommon)->MinTime(0.3);

void BM_CoatSamplerSample(benchmark::State& state) {
    Fixture f;
    const std::vector<Record>& r = records();
    // One shading point per record, set up before timing.
    std::vector<CoatBSDF> points(kRecords);
    std::vector<VRayContext> contexts(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        f.at(r[i]);
        contexts[i] = f.rc;
        points[i].block = f.bsdf.block;
        points[i].block.shadingNormal = points[i].block.coatNormal = r[i].normal;
        points[i].setup(contexts[i], nullptr);
    }
    // A sampler serves all the samples of a shading point.
    std::vector<std::unique_ptr<VUtils::ClearCoatReflectionsSampler>> samplers;
    for (int i = 0; i < kRecords; ++i)
        samplers.push_back(std::make_unique<VUtils::ClearCoatReflectionsSampler>(contexts[i], &points[i],
                                                                                 &points[i].block.coatColor, 1.5f));
    std::vector<TextbookCoatSums> sums(kRecords);
    C result;
    interleaved(
        state,
        [&](int i) {
            f.driver.value = r[i].u1;
            result = textbookCoatSample(contexts[i], f.core.child, points[i].coatFrame.rows, 0.3f, 1.5f,
                                        points[i].block.coatColor, r[i].u0, sums[i]);
            benchmark::DoNotOptimize(result);
        },
        [&](int i) {
            f.driver.value = r[i].u1;
            samplers[i]->sample(result, contexts[i], f.core.child, r[i].u0);
            benchmark::DoNotOptimize(result);
        });
}
BENCHMARK(BM_CoatSamplerSample)->MinTime(0.3);

}  // namespace

BENCHMARK_MAIN();
