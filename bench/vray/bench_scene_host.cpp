// What a large scene costs the render host before it renders.
//
// createPlugin: making and naming plug-ins, per plug-in, in a manager that holds few of them and
// in one that holds many. Both make the same built-in type under the same kind of name through
// the same call; each round times one batch of each, interleaved. A lookup that scans every
// instance makes the cost per plug-in grow with the count (per_plugin_ratio far above 1); a
// keyed one keeps it flat.
//
// readSceneFile: the memory a scene file's reading takes, as the growth of the peak resident set
// of a child process that reads it, in units of the file's size. The file is mostly comment
// lines, so the description it fills is small: what is measured is the text held while reading.
// Baseline: a child that only reads the file through the same stream, line by line.
#include <vrayhost/pluginloader.h>
#include <vrayhost/scenefile.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Seconds per plug-in for making `batch` plug-ins in a manager that already holds `held`.
double secondsPerPlugin(int held, int batch) {
    vrayhost::PluginManager plugins;
    std::string error;
    for (int i = 0; i < held; ++i) plugins.createPlugin("SurfaceUVWGen", error, "held" + std::to_string(i));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < batch; ++i) plugins.createPlugin("SurfaceUVWGen", error, "new" + std::to_string(i));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count() / batch;
}

void createPlugin(benchmark::State& state) {
    const int few = 100, many = 20000, batch = 2000;
    std::vector<double> small, large;
    for (auto _ : state) {
        small.push_back(secondsPerPlugin(few, batch));
        large.push_back(secondsPerPlugin(many, batch));
    }
    std::vector<double> ratios;
    for (size_t i = 0; i < small.size(); ++i) ratios.push_back(large[i] / small[i]);
    state.counters["us_per_plugin_few_min"] = 1e6 * minimum(small);
    state.counters["us_per_plugin_few_median"] = 1e6 * median(small);
    state.counters["us_per_plugin_many_min"] = 1e6 * minimum(large);
    state.counters["us_per_plugin_many_median"] = 1e6 * median(large);
    state.counters["per_plugin_ratio_min"] = minimum(large) / minimum(small);
    state.counters["per_plugin_ratio_median"] = median(ratios);
}

// Peak resident set growth (bytes) of a child that runs `work` after touching nothing else.
template <class Work>
double childPeakGrowth(Work work) {
    int fds[2];
    if (pipe(fds) != 0) return -1.0;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        work();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const double growth = 1024.0 * double(after.ru_maxrss - before.ru_maxrss);
        (void)!write(fds[1], &growth, sizeof growth);
        _exit(0);
    }
    close(fds[1]);
    double growth = -1.0;
    if (read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1.0;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return growth;
}

void readSceneFile(benchmark::State& state) {
    char dir[] = "/tmp/bench-scene-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string path = std::string(dir) + "/big.scene";
    {
        std::ofstream out(path);
        out << "resolution 8 8\n";
        const std::string comment = "# " + std::string(100, 'x') + "\n";
        for (int i = 0; i < 400000; ++i) out << comment;   // about 40 MB
    }
    const double size = double(std::ifstream(path, std::ios::binary | std::ios::ate).tellg());
    std::vector<double> scene, baseline;
    for (auto _ : state) {
        scene.push_back(childPeakGrowth([&] {
            vrayhost::SceneDescription d;
            std::string error;
            vrayhost::readSceneFile(path, d, error);
        }) / size);
        baseline.push_back(childPeakGrowth([&] {
            std::ifstream in(path, std::ios::binary);
            std::string line;
            while (std::getline(in, line)) benchmark::DoNotOptimize(line.data());
        }) / size);
    }
    std::remove(path.c_str());
    rmdir(dir);
    state.counters["file_MB"] = size / 1e6;
    state.counters["peak_growth_per_file_byte_min"] = minimum(scene);
    state.counters["peak_growth_per_file_byte_median"] = median(scene);
    state.counters["baseline_per_file_byte_min"] = minimum(baseline);
    state.counters["baseline_per_file_byte_median"] = median(baseline);
}

} // namespace

BENCHMARK(createPlugin)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readSceneFile)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
