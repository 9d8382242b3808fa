// Thread scaling of the render host: the same 384 x 384, 64-sample render of the test Lambert
// scene on 1, 2, 4 and 8 threads, timed by the wall clock. Each iteration is one round that
// renders with every thread count in turn, so the runs compared are interleaved and share
// whatever load the machine has. Reported per thread count: min and median wall seconds over
// the rounds, shading points per wall second, and the speed-up and efficiency (speed-up / N)
// against one thread, from the minima, from the medians, and as the median of each round's own
// ratio. Also the process CPU time of a render relative to one thread's (cpu_inflation): work
// the threads add by sharing (cache lines bouncing, locks, memory traffic) shows there even when
// other programs load the machine and disturb the wall times. After each render with N
// threads, a control does the same work in N render hosts that share nothing
// (independentHostsSeconds); its efficiency is the machine's own ceiling for this code.
//
// ORV_BENCH_VRAY_SIZE and ORV_BENCH_VRAY_SPP shrink the render for a quick look; the figures
// that count come from the default size (about 10 s on one thread). ORV_BENCH_VRAY_THREADS=N
// renders with N threads alone (for a profiler), without the ratios.
#include "render_fixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr int kThreadCounts[] = {1, 2, 4, 8};

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

vrayhost::RenderOptions renderOptions(int size, int spp, int threads) {
    vrayhost::RenderOptions o;
    o.width = o.height = size;
    o.samplesPerPixel = spp;
    o.threads = threads;
    return o;
}

// The control: the same work as the render, done by N render hosts that share nothing (each its
// own scene, material and host, one thread each) running at once. The work comes in 256 small
// renders of the same view, each with a sixteenth of the pixels and a sixteenth of the samples,
// handed out from a counter the way a host hands out spans, so that a slow core delays the
// control no more than it delays the render. Its wall time is what this machine gives N
// copies of the render code; the render's efficiency is read against it.
constexpr int kControlPieces = 256;

double independentHostsSeconds(int size, int spp, int threads) {
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&next, size, spp] {
            vraytest::LambertMaterial material;
            material.albedo = 0.6f;
            vrayhost::RenderHost host(vraytest::litScene(&material),
                                      renderOptions(std::max(1, size / 4), std::max(1, spp / 16), 1));
            while (next.fetch_add(1, std::memory_order_relaxed) < kControlPieces) {
                const vrayhost::RenderResult r = host.render({&material});
                benchmark::DoNotOptimize(r.beauty.rgb.data());
            }
        });
    for (std::thread& w : workers) w.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void renderScaling(benchmark::State& state) {
    const int size = envInt("ORV_BENCH_VRAY_SIZE", 384);
    const int spp = envInt("ORV_BENCH_VRAY_SPP", 64);
    std::map<int, std::vector<double>> wall, cpu, control;
    std::vector<int> threadCounts(std::begin(kThreadCounts), std::end(kThreadCounts));
    if (const int only = envInt("ORV_BENCH_VRAY_THREADS", 0)) threadCounts = {only};
    uint64_t pointsPerRender = 0;
    for (auto _ : state) {
        for (int threads : threadCounts) {
            vraytest::LambertMaterial material;
            material.albedo = 0.6f;
            vrayhost::RenderHost host(vraytest::litScene(&material), renderOptions(size, spp, threads));
            const double cpuStart = processCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            const vrayhost::RenderResult r = host.render({&material});
            wall[threads].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            cpu[threads].push_back(processCpuSeconds() - cpuStart);
            pointsPerRender = r.stats.shadingPoints;
            if (std::getenv("ORV_BENCH_VRAY_VERBOSE"))
                std::fprintf(stderr, "%d threads: %.3f s wall, %.3f s cpu\n", threads, wall[threads].back(),
                             cpu[threads].back());
            benchmark::DoNotOptimize(r.beauty.rgb.data());
            if (threadCounts.size() > 1) {
                control[threads].push_back(independentHostsSeconds(size, spp, threads));
                if (std::getenv("ORV_BENCH_VRAY_VERBOSE"))
                    std::fprintf(stderr, "%d threads: control %.3f s wall\n", threads, control[threads].back());
            }
        }
    }
    if (threadCounts.size() == 1) {
        state.counters["min_s"] = *std::min_element(wall[threadCounts[0]].begin(), wall[threadCounts[0]].end());
        state.counters["cpu_s"] = median(cpu[threadCounts[0]]);
        return;
    }
    const double min1 = *std::min_element(wall[1].begin(), wall[1].end());
    const double med1 = median(wall[1]);
    const double cpu1 = median(cpu[1]);
    for (int threads : kThreadCounts) {
        const std::string t = std::to_string(threads);
        const double mn = *std::min_element(wall[threads].begin(), wall[threads].end());
        const double md = median(wall[threads]);
        state.counters["t" + t + "_min_s"] = mn;
        state.counters["t" + t + "_median_s"] = md;
        state.counters["t" + t + "_points_per_s"] = double(pointsPerRender) / md;
        if (threads > 1) {
            state.counters["t" + t + "_speedup_min"] = min1 / mn;
            state.counters["t" + t + "_speedup_median"] = med1 / md;
            state.counters["t" + t + "_efficiency_min"] = min1 / mn / threads;
            state.counters["t" + t + "_efficiency_median"] = med1 / md / threads;
            state.counters["t" + t + "_cpu_inflation"] = median(cpu[threads]) / cpu1;
            // Each round's renders ran back to back, under the same load: their ratio is the
            // least disturbed by the machine's drift between rounds.
            std::vector<double> paired;
            for (size_t r = 0; r < wall[threads].size(); ++r) paired.push_back(wall[1][r] / wall[threads][r] / threads);
            state.counters["t" + t + "_efficiency_paired_median"] = median(paired);
            // The control's efficiency, and the control's wall time over the render's (1 or more:
            // the host's threads cost nothing over copies that share nothing), each per round.
            std::vector<double> controlPaired, againstControl;
            for (size_t r = 0; r < control[threads].size(); ++r) {
                controlPaired.push_back(control[1][r] / control[threads][r] / threads);
                againstControl.push_back(control[threads][r] / wall[threads][r]);
            }
            state.counters["t" + t + "_control_efficiency_paired_median"] = median(controlPaired);
            state.counters["t" + t + "_control_over_render_paired_median"] = median(againstControl);
        }
    }
    state.counters["shading_points_per_render"] = double(pointsPerRender);
}

} // namespace

// Five rounds of about 45 s each at the default size (renders and controls).
BENCHMARK(renderScaling)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
