// A BSDF per shading point through the 3ds Max module against the material base directly, in
// the same run and interleaved. The subject is what the renderer calls inside 3ds Max: the
// "Orv Material" of the module, between its renderStart and renderFinish, asked through its
// renderer interface (acquireBSDF + returnBSDF, each inside a 3ds Max shade context that carries
// the renderer's context, as max-host renders). The reference is OrvMaterialBase::createBSDF +
// releaseBSDF on the same file, called behind the same kind of call (the render host's material
// interface) with a UVW generator answering the hit's derivatives, as the renderer plug-in
// library's material calls it. Both fill and set up the same BSDF for the same pre-generated hits
// (sphere points seen from varied directions, their surface coordinates and derivatives).
//
// Each iteration times one batch of the reference and one of the subject; the counters report
// the subject/reference ratio of the fastest batches (ratio_min) and of the median batches
// (ratio_median), and the median nanoseconds per shading point of each.
#include <material/OrvMaterialBase.h>
#include <maxhost/materialrender.h>
#include <maxhost/params.h>
#include <maxhost/pluginmodule.h>
#include <maxhost/rendering.h>
#include <maxhost/scene.h>
#include <vray/uvwgen.h>
#include <vrayhost/hitsurface.h>
#include <vrayhost/renderhost.h>

#include <OrvDecoding/OrvWriter.h>
#include <MaterialAsBSDF.h>
#include <SampleMaterials.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using V = VUtils::simd::Vector3f;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 512;
constexpr int kBatch = 32;

std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

float uniform(std::uint64_t& s) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return float(s >> 40) * (1.0f / 16777216.0f);
}

// The sample files, written once into a directory removed at exit.
class SampleFiles {
public:
    SampleFiles() {
        std::string pattern = "/tmp/orv-bench-max-XXXXXX";
        if (!mkdtemp(&pattern[0])) throw std::runtime_error("cannot create a temporary directory");
        dir_ = pattern;
        for (const auto& s : orv::samples::makeSampleMaterials(64)) {
            orv::writer::writeFile(s.file, dir_ + "/" + s.fileName);
            names_.push_back(s.fileName);
        }
    }
    ~SampleFiles() {
        for (const std::string& n : names_) std::remove((dir_ + "/" + n).c_str());
        rmdir(dir_.c_str());
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
    std::vector<std::string> names_;
};

const SampleFiles& samples() {
    static const SampleFiles files;
    return files;
}

maxhost::PluginModule& module() {
    static std::unique_ptr<maxhost::PluginModule> loaded = [] {
        std::string error;
        auto m = maxhost::PluginModule::load(widen(ORV_BENCH_MAX_MODULE), error);
        if (!m) throw std::runtime_error(error);
        return m;
    }();
    return *loaded;
}

// Hits on a unit sphere, each with its surface coordinates and derivatives, seen from a
// direction on the outside.
std::vector<VUtils::VRayContext> hits(VUtils::VRayCore* core, VUtils::PluginBase* surface) {
    std::vector<VUtils::VRayContext> all(kRecords);
    std::uint64_t s = 7;
    for (VUtils::VRayContext& rc : all) {
        const float u = uniform(s), v = 0.1f + 0.8f * uniform(s);
        const float phi = 6.2831855f * u, theta = 3.1415927f * v;
        const V n(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
        rc.vray = core;
        rc.normal = rc.gnormal = n;
        rc.isect.hit = true;
        rc.isect.point = rc.isect.wpoint = n;
        rc.isect.faceNormal = n;
        rc.isect.uvw = V(8.0f * u, 8.0f * v, 0.0f);
        rc.isect.dPdu = V(-std::sin(phi), std::cos(phi), 0.0f) * (6.2831855f * std::sin(theta) / 8.0f);
        rc.isect.dPdv = V(std::cos(theta) * std::cos(phi), std::cos(theta) * std::sin(phi), -std::sin(theta)) *
                        (-3.1415927f * 0.8f / 8.0f);
        rc.isect.surface = surface;
        // Towards the point from a direction within 80 degrees of its normal.
        const V toViewer = VUtils::simd::normalize(n + V(uniform(s) - 0.5f, uniform(s) - 0.5f, uniform(s) - 0.5f) * 1.5f);
        rc.ray.setDirection(VUtils::simd::dot(toViewer, n) > 0.2f ? -toViewer : -n);
    }
    return all;
}

void bsdfPerShadingPoint(benchmark::State& state, const char* sample) {
    const std::string path = samples().path(sample);
    vrayhost::RenderOptions singleThread;
    vrayhost::RenderHost core(vrayhost::Scene(), singleThread);
    vrayhost::HitSurface surface;
    std::vector<VUtils::VRayContext> records = hits(&core, &surface);

    maxhost::Scene scene({&module()});
    Mtl* material = maxhost::asMtl(scene.create(module().findByName(L"OrvMaterial")));
    if (!material || !maxhost::setParam(material->ParamBlockAt(0), L"filename", widen(path), 0)) {
        state.SkipWithError("no Orv Material");
        return;
    }
    Interval valid = FOREVER;
    material->UpdateAtTime(0, valid);
    VUtils::VRenderMtl* renderMtl = maxhost::renderInterfaceOf(material);
    maxhost::ShadedRenderMtl subject(renderMtl);
    renderMtl->renderStart(0, &core);

    OrvMaterialBase base;
    base.key.path = widen(path);
    base.key.setColorSpace("sRGB,E");
    base.updateUVTransform();
    if (!base.load(nullptr)) {
        state.SkipWithError("the material base did not load");
        return;
    }
    base.initBSDFPools(1);
    orv_test::HitUVWGen uvwgen;
    orv_test::MaterialAsBSDF reference(base, &uvwgen);

    auto shade = [&](VUtils::BSDFInterface& m, int i) {
        const VUtils::VRayContext& rc = records[std::size_t(i)];
        VUtils::BSDFSampler* bsdf = m.acquireBSDF(rc);
        benchmark::DoNotOptimize(bsdf);
        m.returnBSDF(rc, bsdf);
    };
    std::vector<double> subjectNs, referenceNs;
    int offset = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) shade(reference, (offset + i) % kRecords);
        const auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) shade(subject, (offset + i) % kRecords);
        const auto t2 = Clock::now();
        offset = (offset + kBatch) % kRecords;
        referenceNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
        subjectNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kBatch);
    }
    renderMtl->renderFinish(&core);
    base.freeBSDFPools();

    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    auto fastest = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); };
    state.counters["ratio_min"] = fastest(subjectNs) / fastest(referenceNs);
    state.counters["ratio_median"] = median(subjectNs) / median(referenceNs);
    state.counters["module_ns"] = median(subjectNs);
    state.counters["base_ns"] = median(referenceNs);
}

BENCHMARK_CAPTURE(bsdfPerShadingPoint, ward_fabric, "ward_fabric.orv")->MinTime(0.3);
BENCHMARK_CAPTURE(bsdfPerShadingPoint, layered_coat, "layered_coat.orv")->MinTime(0.3);
BENCHMARK_CAPTURE(bsdfPerShadingPoint, car_paint, "car_paint.orv")->MinTime(0.3);
BENCHMARK_CAPTURE(bsdfPerShadingPoint, volumetric_spectral, "volumetric_spectral.orv")->MinTime(0.3);

} // namespace

BENCHMARK_MAIN();
