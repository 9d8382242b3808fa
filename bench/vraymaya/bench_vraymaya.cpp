// What the plug-in library costs per shading point: the same frame of the same sample material
// (sphere on a ground plane, both with the material) rendered by the render host through
// "VRayOrvMtlSurface" of vray_Vray6OrvMtl_maya (loaded with dlopen / getLibDesc) and through the
// material base linked into this program, handing out BSDFs behind the same BSDF interface with
// UVWs from the same generator. Both decode the same file once, outside the timing; each timed
// render is one frame (no render start or finish, no load). Each iteration renders both once,
// alternating which goes first, so the two share the machine's load. Reported: shading points
// per wall second of each (min and median over the iterations) and the ratio of their times,
// library over direct (1.00 = no overhead), from the minima and from the medians, and the median
// of the per-iteration ratios (each pair rendered back to back, so slow drifts of the machine's
// load cancel). The process CPU time of each render gives the same ratios less disturbed by other
// programs on a loaded machine (cpu_ratio_*).
//
// ORV_BENCH_VRAYMAYA_SIZE, _SPP and _SAMPLE change the frame (default 48 x 48, 2 spp,
// ggx_sheen_clearcoat.orv).
#include "MaterialAsBSDF.h"
#include "OrvFixtures.h"
#include "SampleMaterials.h"
#include "material/OrvMaterialBase.h"

#include <vray/uvwgen.h>
#include <vrayhost/pluginloader.h>
#include <vrayhost/renderhost.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

struct Timed {
    double seconds;
    double cpuSeconds;
    uint64_t points;
};

Timed timedFrame(vrayhost::RenderHost& host) {
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const vrayhost::RenderResult r = host.render({});
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {s, processCpuSeconds() - cpuStart, r.stats.shadingPoints};
}

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void libraryVsMaterialBase(benchmark::State& state) {
    vrayhost::RenderOptions o;
    o.width = o.height = envInt("ORV_BENCH_VRAYMAYA_SIZE", 48);
    o.samplesPerPixel = envInt("ORV_BENCH_VRAYMAYA_SPP", 2);
    o.threads = 1;
    const char* sampleName = std::getenv("ORV_BENCH_VRAYMAYA_SAMPLE");
    const std::string wanted = sampleName ? sampleName : "ggx_sheen_clearcoat.orv";

    fixtures::TempDir dir;
    std::wstring wpath;
    for (const auto& s : orv::samples::makeSampleMaterials(64))
        if (s.fileName == wanted) wpath = dir.write(s.file, s.fileName);
    if (wpath.empty()) {
        state.SkipWithError("no such sample");
        return;
    }
    const std::string path(wpath.begin(), wpath.end());

    // Through the library.
    vrayhost::PluginManager plugins;
    std::string error;
    if (!plugins.loadLibrary(VRAYMAYA_LIBRARY, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    vrayhost::PluginInstance* uv = plugins.createPlugin("SurfaceUVWGen", error, "uv");
    vrayhost::PluginInstance* mtl = plugins.createPlugin("VRayOrvMtlSurface", error, "m");
    if (!uv || !mtl || !plugins.setParameter(*mtl, "filename", path, error) ||
        !plugins.setParameter(*mtl, "uvwgen_node", "uv", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    vrayhost::RenderHost viaLibrary(vrayhost::sphereOnPlaneScene(mtl->bsdf(), mtl->bsdf()), o);
    mtl->hooks()->renderStart(&viaLibrary);
    mtl->hooks()->frameBegin(&viaLibrary);

    // Directly.
    auto* uvwgen = VUtils::queryInterface<VUtils::UVWGenInterface>(uv->object, VUtils::UVW_GENERATOR_INTERFACE_ID);
    OrvMaterialBase material;
    material.key.path = wpath;
    material.key.setColorSpace("sRGB,E");
    if (!material.load(nullptr)) {
        state.SkipWithError("the material does not load");
        return;
    }
    material.initBSDFPools(o.threads);
    orv_test::MaterialAsBSDF direct(material, uvwgen);
    vrayhost::RenderHost viaBase(vrayhost::sphereOnPlaneScene(&direct, &direct), o);

    std::vector<double> libSeconds, baseSeconds, libCpu, baseCpu, pairRatios, pairCpuRatios;
    uint64_t points = 0;
    int round = 0;
    for (auto _ : state) {
        Timed a{}, b{};
        if (round++ % 2 == 0) {
            a = timedFrame(viaLibrary);
            b = timedFrame(viaBase);
        } else {
            b = timedFrame(viaBase);
            a = timedFrame(viaLibrary);
        }
        if (a.points != b.points) state.SkipWithError("the two renders shaded different numbers of points");
        points = a.points;
        libSeconds.push_back(a.seconds);
        baseSeconds.push_back(b.seconds);
        libCpu.push_back(a.cpuSeconds);
        baseCpu.push_back(b.cpuSeconds);
        pairRatios.push_back(a.seconds / b.seconds);
        pairCpuRatios.push_back(a.cpuSeconds / b.cpuSeconds);
    }
    mtl->hooks()->renderFinish(&viaLibrary);
    material.freeBSDFPools();

    const double libMin = minimum(libSeconds), baseMin = minimum(baseSeconds);
    const double libMedian = median(libSeconds), baseMedian = median(baseSeconds);
    state.counters["points_per_frame"] = double(points);
    state.counters["library_pts_per_s_min_time"] = double(points) / libMin;
    state.counters["library_pts_per_s_median"] = double(points) / libMedian;
    state.counters["direct_pts_per_s_min_time"] = double(points) / baseMin;
    state.counters["direct_pts_per_s_median"] = double(points) / baseMedian;
    state.counters["ratio_min"] = libMin / baseMin;
    state.counters["ratio_median"] = libMedian / baseMedian;
    state.counters["ratio_paired_median"] = median(pairRatios);
    state.counters["cpu_ratio_min"] = minimum(libCpu) / minimum(baseCpu);
    state.counters["cpu_ratio_median"] = median(libCpu) / median(baseCpu);
    state.counters["cpu_ratio_paired_median"] = median(pairCpuRatios);
}

BENCHMARK(libraryVsMaterialBase)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
