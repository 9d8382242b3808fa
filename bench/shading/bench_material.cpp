// The material base per shading point, against the bare work it is made of, in the same run and
// interleaved (each iteration times a batch of the reference, then a batch of the subject, over
// the same records; ratio_min and ratio_median are subject over reference of the fastest and of
// the median batches):
// - createBSDF + releaseBSDF of each sample material (pool, parameter block, frames, setup)
//   against the bare texture lookups createBSDF performs for that kind, same slots, same
//   positions, through the same OrvData calls;
// - the BSDF's setup alone, on a block createBSDF filled, against the same bare lookups: a lower
//   bound of what createBSDF costs over its lookups whatever the filling costs (the frame at the
//   shading normal is handed in, as createBSDF does when a normal map made it, so setup builds
//   no frame there itself);
// - one light evaluate of the SVBRDF BSDF against the bare model calls it makes (the coat's
//   refractIn and rough lobe, the sheen's eval and layer attenuation, the specular and diffuse
//   eval), with the BSDF's own local view and base-local light direction;
// - render-host shading points per second of each sample material against the host's test
//   Lambert on the same scene, renders interleaved (ratio: Lambert's rate over the material's).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <vray/context.h>
#include <vray/lightingresults.h>
#include <vrayhost/driver.h>
#include <vrayhost/renderhost.h>
#include <vrayhost/scene.h>

#include "Interleaved.h"
#include "MaterialAsBSDF.h"
#include "LoadedSamples.h"
#include "OrvFixtures.h"
#include "SampleMaterials.h"
#include "bsdf/BRDFReflectionsSampler.h"
#include "bsdf/CoatLobe.h"
#include "bsdf/OrvSvbrdfBSDF.h"
#include "bsdf/ShadingFrame.h"
#include "bsdf/TangentFrame.h"
#include "transmission/CCTransmissionModel.h"
#include "lambert.h"
#include "material/OrvMaterialBase.h"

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

constexpr int kRecords = 256;
constexpr int kBatch = 32;


template <class Reference, class Subject>
void interleaved(benchmark::State& state, Reference reference, Subject subject) {
    benchshading::interleaved<kBatch, kRecords>(state, reference, subject);
}

// ---------------------------------------------------------------- renderer and materials

class QuietCore : public VUtils::VRayCore {
public:
    VUtils::RenderSettings s;
    const VUtils::RenderSettings& settings() const override { return s; }
    VRayContext* newChild(const VRayContext&, int, const C&, std::uint64_t, const V&) override { return nullptr; }
    void releaseChild(VRayContext*) override {}
    void traceRay(VRayContext& rc) override { rc.result.color = C(1.0f); }
    bool findIntersection(const VRayContext&, VUtils::IntersectionData&) override { return false; }
    C directLight(VRayContext&, VUtils::BRDFSampler&) override { return C(0.0f); }
    C diffuseLighting(VRayContext&) override { return C(0.0f); }
    int misEnabled(const VRayContext&) override { return 1; }
};

benchshading::LoadedSamples& loaded() {
    static benchshading::LoadedSamples l(64);
    return l;
}

OrvMaterialBase* sampleOrSkip(benchmark::State& state, const char* file) {
    OrvMaterialBase* m = loaded().find(file);
    if (!m) state.SkipWithError("sample did not load");
    return m;
}

// Shading points: views from above, normals near +z, positions spread over the texture.
struct Points {
    QuietCore core;
    VUtils::LightingResultsAllocator allocator;
    VUtils::VRayThreadData thread;
    std::vector<VRayContext> rc;
    std::vector<V> uvw, light;

    Points() : rc(kRecords), uvw(kRecords), light(kRecords) {
        thread.threadIndex = 0;
        thread.lightingAllocator = &allocator;
        std::uint64_t s = 777;
        for (int i = 0; i < kRecords; ++i) {
            VRayContext& c = rc[std::size_t(i)];
            c.vray = &core;
            c.threadData = &thread;
            c.lightingAllocator = &allocator;
            const V n = VUtils::simd::normalize(V(0.2f * (uniform(s) - 0.5f), 0.2f * (uniform(s) - 0.5f), 1.0f));
            c.normal = c.gnormal = c.isect.faceNormal = n;
            c.ray.setDirection(-upper(s, 0.1f));
            c.isect.hit = true;
            c.isect.dPdu = V(1.0f, 0.0f, 0.0f);
            c.isect.dPdv = V(0.0f, 1.0f, 0.0f);
            uvw[std::size_t(i)] = V(uniform(s), uniform(s), 0.0f);
            c.isect.uvw = uvw[std::size_t(i)];
            light[std::size_t(i)] = upper(s, 0.05f);
        }
    }
};

// ---------------------------------------------------------------- createBSDF vs its lookups

// The texture lookups createBSDF makes for the material's kind, at the same position, through
// the same calls, with nothing built from them.
__attribute__((noinline)) float bareLookups(const OrvMaterialBase& m, const V& uvw, std::vector<float>& sigmaA,
                                            std::vector<float>& sigmaS) {
    const V uv = m.uvTransform[0] * uvw.x + m.uvTransform[1] * uvw.y + m.uvTransform[2] * uvw.z + m.uvTransform[3];
    const float u = uv.x, v = uv.y;
    const TextureSet& t = *m.textures;
    float sink = 0.0f, s = 0.0f;
    C c;
    V d;
    auto scalar = [&](TextureSlotId id) {
        if (m.sampleScalar(t[id], u, v, s)) sink += s;
    };
    auto color = [&](TextureSlotId id) {
        if (m.sampleColor(t[id], u, v, c)) sink += c.r;
    };
    auto vector = [&](TextureSlotId id) {
        if (m.sampleVector3(t[id], u, v, d)) sink += d.z;
    };
    scalar(ClearcoatIOR);
    vector(ClearcoatNormal);
    scalar(TransmissionRoughness);
    scalar(SpecularRoughness);
    color(CoatTransmissionColor);
    scalar(InternalReflectionAmount);
    if (m.representationType == RepresentationType::Volumetric) {
        m.material->sampleSigma(u, v, sigmaA, sigmaS);
        scalar(PhaseFuncG);
        return sink + sigmaA[0];
    }
    color(Alpha);
    color(TransmissionColor);
    if (m.representationType == RepresentationType::CarPaint && m.cpuDecoder != nullptr) return sink;
    vector(Normal);
    color(DiffuseColor);
    color(SpecularColor);
    const TextureSlot& lobe = t[SpecularLobe];
    if (lobe.hasData() && lobe.image->channels() == 1) {
        scalar(SpecularLobe);
    } else {
        float two[2];
        if (m.sampleChannels(lobe, u, v, two, 2)) sink += two[1];
        std::uint32_t bits = 0;
        if (m.sampleNearest(t[AnisoRotation], u, v, bits)) sink += float(bits & 1u);
    }
    scalar(Fresnel);
    scalar(SpecularAmount);
    color(SheenColor);
    scalar(SheenLobe);
    return sink;
}

// Times subject(i) against the bare lookups of record i, interleaved.
template <class Subject>
void againstLookups(benchmark::State& state, const OrvMaterialBase& m, const Points& points, Subject subject) {
    std::vector<float> a, s;
    float sink = 0.0f;
    interleaved(state, [&](int i) { sink += bareLookups(m, points.uvw[std::size_t(i)], a, s); }, subject);
    benchmark::DoNotOptimize(sink);
}

void BM_CreateBSDF(benchmark::State& state, const char* file) {
    OrvMaterialBase* m = sampleOrSkip(state, file);
    if (!m) return;
    Points points;
    againstLookups(state, *m, points,
        [&](int i) {
            const VRayContext& rc = points.rc[std::size_t(i)];
            VUtils::BSDFSampler* b = m->createBSDF(rc, points.uvw[std::size_t(i)], nullptr);
            benchmark::DoNotOptimize(b);
            m->releaseBSDF(rc, b);
        });
}

// ---------------------------------------------------------------- setup alone vs the lookups

// The block colours setup scales by the alpha colour, red, green and blue of each.
std::vector<float> scaledColors(VUtils::OrvBSDFBase& b) {
    auto* svbrdf = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(&b);
    if (!svbrdf) return {};
    std::vector<float> out;
    for (const C* c : {&svbrdf->block.model.diffuseColor, &svbrdf->block.model.specularColor, &svbrdf->block.coatColor})
        out.insert(out.end(), {c->r, c->g, c->b});
    return out;
}

void BM_SetupAlone(benchmark::State& state, const char* file) {
    OrvMaterialBase* m = sampleOrSkip(state, file);
    if (!m) return;
    Points points;
    m->initBSDFPools(1);
    std::vector<VUtils::OrvBSDFBase*> bsdfs;
    std::vector<VUtils::FrameAtNormal> frames(kRecords);
    // As the material hands it to setup: null for the identity.
    const V* rotation = VUtils::isIdentityRotation(m->uvRotation) ? nullptr : m->uvRotation;
    for (int i = 0; i < kRecords; ++i) {
        const VRayContext& rc = points.rc[std::size_t(i)];
        auto* b = dynamic_cast<VUtils::OrvBSDFBase*>(m->createBSDF(rc, points.uvw[std::size_t(i)], nullptr));
        if (!b) {
            state.SkipWithError("not a measured-material BSDF");
            return;
        }
        bsdfs.push_back(b);
        VUtils::FrameAtNormal& f = frames[std::size_t(i)];
        f.normal = (rc.backside || rc.realBackside) ? -rc.normal : rc.normal;
        f.frame = VUtils::tangentFrame(rc, f.normal, rotation, nullptr);
        // Setup scales the block's colours by the alpha colour: timing it again and again is
        // only the same work where that leaves them as they are.
        const std::vector<float> before = scaledColors(*b);
        b->setup(rc, rotation);
        if (before != scaledColors(*b)) {
            state.SkipWithError("setup changes this sample's block: not repeatable");
            return;
        }
    }
    againstLookups(state, *m, points,
        [&](int i) {
            VUtils::OrvBSDFBase* b = bsdfs[std::size_t(i)];
            if (auto* svbrdf = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(b))
                svbrdf->prepare(points.rc[std::size_t(i)], rotation, &m->svbrdfModelFacts(), &frames[std::size_t(i)]);
            else
                b->setup(points.rc[std::size_t(i)], rotation);
            benchmark::DoNotOptimize(b);
        });
    for (int i = 0; i < kRecords; ++i) m->releaseBSDF(points.rc[std::size_t(i)], bsdfs[std::size_t(i)]);
}

// ---------------------------------------------------------------- light evaluate vs model calls

void BM_LightEvaluate(benchmark::State& state, const char* file) {
    OrvMaterialBase* m = sampleOrSkip(state, file);
    if (!m) return;
    Points points;
    m->initBSDFPools(1);
    std::vector<VUtils::OrvSvbrdfBSDF*> bsdfs;
    std::vector<V> base;  // the base-local light direction the BSDF hands its models
    for (int i = 0; i < kRecords; ++i) {
        auto* b = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(
            m->createBSDF(points.rc[std::size_t(i)], points.uvw[std::size_t(i)], nullptr));
        if (!b) {
            state.SkipWithError("not an SVBRDF BSDF");
            return;
        }
        bsdfs.push_back(b);
        V l = points.light[std::size_t(i)];
        if (b->block.coatTransmission && b->block.coatRefraction) {
            float t = 1.0f, ratio = 1.0f;
            b->block.coatTransmission->refractIn(b->tiltedCoatNormal, b->block.coatIor, b->tiltedNormal, l, t, &ratio);
        }
        base.push_back(b->baseFrame.toLocal(l));
    }
    const auto* sheenLayer = dynamic_cast<const VUtils::OrvSheenBRDFModel*>(bsdfs[0]->block.sheenModel);
    C sink(0.0f);
    interleaved(
        state,
        [&](int i) {
            const VUtils::OrvSvbrdfBSDF& b = *bsdfs[std::size_t(i)];
            const VUtils::SvbrdfBSDFParams& p = b.block;
            C value, fresnel;
            float pdf = 0.0f;
            if (p.coatTransmission && p.coatRefraction) {
                V l = points.light[std::size_t(i)];
                float t = 1.0f, ratio = 1.0f;
                p.coatTransmission->refractIn(b.tiltedCoatNormal, p.coatIor, b.tiltedNormal, l, t, &ratio);
                sink.r += t * ratio;
            }
            if (b.roughCoatOn && p.coatIor > 1.0f) {
                const VUtils::CoatLobeValue coat = VUtils::coatLobe(b, p, b.coatView, points.light[std::size_t(i)]);
                sink.b += coat.weight * coat.pdf;
            }
            const V& wi = base[std::size_t(i)];
            if (wi.z <= 0.0f) return;
            if (p.sheenModel) {
                p.sheenModel->eval(value, &p.model, b.localView, wi, fresnel, pdf);
                sink += value;
                if (sheenLayer) sink.g += sheenLayer->layerAttenuation(&p.model, b.localView, wi);
            }
            if (p.specularModel) {
                p.specularModel->eval(value, &p.model, b.localView, wi, fresnel, pdf);
                sink += value * pdf;
            }
            if (p.diffuseModel) {
                p.diffuseModel->eval(value, &p.model, b.localView, wi, fresnel, pdf);
                sink += value * pdf;
            }
        },
        [&](int i) {
            C light(1.0f), unshadowed(1.0f);
            sink += bsdfs[std::size_t(i)]->evaluate(points.rc[std::size_t(i)], points.light[std::size_t(i)], light,
                                                    unshadowed, 0.7f, 3);
        });
    benchmark::DoNotOptimize(sink);
    for (int i = 0; i < kRecords; ++i) m->releaseBSDF(points.rc[std::size_t(i)], bsdfs[std::size_t(i)]);
}

// ---------------------------------------------------------------- render host vs test Lambert

void BM_RenderHostPoints(benchmark::State& state, const char* file) {
    OrvMaterialBase* m = sampleOrSkip(state, file);
    if (!m) return;
    vrayhost::RenderOptions o;
    o.width = o.height = 32;
    o.samplesPerPixel = 2;
    o.threads = 1;
    o.maxDepth = 8;
    o.settings.maxReflectDepth = o.settings.maxRefractDepth = 5;
    std::vector<double> materialNs, lambertNs;  // per shading point
    double materialRate = 0.0, lambertRate = 0.0;
    for (auto _ : state) {
        {
            vraytest::LambertMaterial lambert;
            lambert.albedo = 0.6f;
            vrayhost::RenderHost host(vrayhost::sphereOnPlaneScene(&lambert, &lambert), o);
            const auto t0 = Clock::now();
            const vrayhost::RenderResult r = host.render({&lambert});
            const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
            lambertNs.push_back(ns / double(std::max<std::uint64_t>(r.stats.shadingPoints, 1)));
        }
        {
            orv_test::MaterialAsBSDF bsdf(*m);
            m->initBSDFPools(o.threads);
            vrayhost::RenderHost host(vrayhost::sphereOnPlaneScene(&bsdf, &bsdf), o);
            const auto t0 = Clock::now();
            const vrayhost::RenderResult r = host.render();
            const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
            materialNs.push_back(ns / double(std::max<std::uint64_t>(r.stats.shadingPoints, 1)));
        }
    }
    materialRate = 1e9 / median(materialNs);
    lambertRate = 1e9 / median(lambertNs);
    state.counters["points_per_s"] = materialRate;
    state.counters["lambert_points_per_s"] = lambertRate;
    state.counters["ratio_min"] = fastest(materialNs) / fastest(lambertNs);
    state.counters["ratio_median"] = median(materialNs) / median(lambertNs);
}

struct Sample {
    const char* name;
    const char* file;
};
const Sample kSamples[] = {{"ward", "ward_fabric.orv"},
                           {"ggx_sheen_coat", "ggx_sheen_clearcoat.orv"},
                           {"ep_tabulated", "ep_ggx_tabulated.orv"},
                           {"ep_dassault", "ep_ggx_dassault.orv"},
                           {"layered_coat", "layered_coat.orv"},
                           {"car_paint", "car_paint.orv"},
                           {"volumetric", "volumetric_spectral.orv"}};

int registerAll() {
    for (const Sample& s : kSamples) {
        const std::string name = s.name;
        benchmark::RegisterBenchmark(("BM_CreateBSDF/" + name).c_str(), BM_CreateBSDF, s.file)->MinTime(0.3);
        benchmark::RegisterBenchmark(("BM_SetupAlone/" + name).c_str(), BM_SetupAlone, s.file)->MinTime(0.3);
        if (name != "volumetric")
            benchmark::RegisterBenchmark(("BM_LightEvaluate/" + name).c_str(), BM_LightEvaluate, s.file)->MinTime(0.3);
        benchmark::RegisterBenchmark(("BM_RenderHostPoints/" + name).c_str(), BM_RenderHostPoints, s.file)
            ->Iterations(12)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}
const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
