// Decoding a sample material (a pool miss: open, classify, read and convert every texture)
// against handing out a cached entry (a pool hit). The ratio is what the pool saves a host
// that reloads after every parameter change.
#include "materialdata/DecoderPool.h"

#include <SampleMaterials.h>

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kResolution = 256;

// The main job's sample materials, written once into a temporary directory.
class Samples {
public:
    Samples() {
        std::string pattern = (boost::filesystem::temp_directory_path() / "orv-bench-XXXXXX").string();
        if (mkdtemp(&pattern[0]) == nullptr) {
            std::abort();
        }
        dir_ = pattern;
        for (const orv::samples::Sample& sample : orv::samples::makeSampleMaterials(kResolution)) {
            const std::string path = dir_ + "/" + sample.fileName;
            orv::writer::writeFile(sample.file, path);
            MaterialKey key;
            key.path = std::wstring(path.begin(), path.end());
            key.setColorSpace("ACEScg,E");  // a colour conversion of every colour texel, as in production
            keys.push_back(key);
            names.push_back(sample.fileName);
        }
    }
    ~Samples() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(dir_, ignored);
    }

    std::vector<MaterialKey> keys;
    std::vector<std::string> names;

private:
    std::string dir_;
};

Samples& samples() {
    static Samples all;
    return all;
}

void loadAndRelease(DecoderPool& pool, const MaterialKey& key, bool keep) {
    DecodedMaterial* entry = pool.load(key, false, {RepresentationType::CarPaint});
    if (entry == nullptr) {
        std::abort();
    }
    benchmark::DoNotOptimize(entry);
    pool.release(entry, keep);
}

template <class F>
double secondsPer(int rounds, F&& body) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) body();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / rounds;
}

void BM_DecodeCold(benchmark::State& state) {
    const MaterialKey& key = samples().keys.at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(samples().names.at(static_cast<std::size_t>(state.range(0))));
    DecoderPool pool;
    for (auto _ : state) {
        loadAndRelease(pool, key, false);
    }
    state.SetItemsProcessed(state.iterations());
}

// The baseline (a cold decode of the same material) is measured in the same run.
void BM_CacheHit(benchmark::State& state) {
    const MaterialKey& key = samples().keys.at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(samples().names.at(static_cast<std::size_t>(state.range(0))));
    DecoderPool pool;
    const double cold = secondsPer(5, [&] { loadAndRelease(pool, key, false); });
    loadAndRelease(pool, key, true);
    const double hit = secondsPer(2000, [&] { loadAndRelease(pool, key, true); });
    for (auto _ : state) {
        loadAndRelease(pool, key, true);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["cold_over_hit"] = cold / hit;
    loadAndRelease(pool, key, false);
}

void eachSample(benchmark::internal::Benchmark* b) {
    for (std::size_t i = 0; i < samples().keys.size(); ++i) {
        b->Arg(static_cast<std::int64_t>(i));
    }
}

BENCHMARK(BM_DecodeCold)->Apply(eachSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheHit)->Apply(eachSample);

} // namespace

BENCHMARK_MAIN();
