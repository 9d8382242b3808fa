// Shading points per second of the render host with the test Lambert BSDF, on one thread and on
// every hardware thread. Each run reports its rate and its ratio to the one-thread rate measured
// first in the same program.
#include "render_fixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

namespace {

double g_singleThreadRate = 0.0;

void renderRate(benchmark::State& state) {
    const int threads = int(state.range(0));
    vraytest::LambertMaterial material;
    material.albedo = 0.6f;
    vrayhost::RenderOptions o;
    o.width = o.height = 64;
    o.samplesPerPixel = 4;
    o.threads = threads;
    vrayhost::RenderHost host(vraytest::litScene(&material), o);
    uint64_t points = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const vrayhost::RenderResult r = host.render({&material});
        points += r.stats.shadingPoints;
        seconds += r.stats.seconds;
        benchmark::DoNotOptimize(r.beauty.rgb.data());
    }
    const double rate = seconds > 0.0 ? double(points) / seconds : 0.0;
    if (threads == 1) g_singleThreadRate = rate;
    state.counters["shading_points_per_s"] = rate;
    state.counters["threads"] = threads;
    state.counters["ratio_vs_1_thread"] = g_singleThreadRate > 0.0 ? rate / g_singleThreadRate : 0.0;
}

int allThreads() { return int(std::max(1u, std::thread::hardware_concurrency())); }

} // namespace

// One thread first: it is the baseline of the ratio.
BENCHMARK(renderRate)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(renderRate)->Arg(allThreads())->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
