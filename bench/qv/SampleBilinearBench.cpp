// Throughput of Image<float>::sampleBilinear against a plain hand-written 4-texel weighted sum over
// the same texture and the same random positions; the ratio is measured inside each benchmark run.
#include <qv/Texture.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::uint64_t kTextureSize = 1024;
constexpr std::size_t kPositions = 1 << 16;
constexpr std::size_t kMaxChannels = 31;

struct Scene {
    MARVESK::utils::Texture<float> texture;
    std::vector<float> xs;
    std::vector<float> ys;
};

// One texture per channel count, random values, and positions where both lookups read the same
// four texels (inside [0, size - 1), so the plain sum needs no wrapping).
const Scene& sceneFor(std::uint64_t channels) {
    static std::map<std::uint64_t, std::unique_ptr<Scene>> scenes;
    std::unique_ptr<Scene>& scene = scenes[channels];
    if (!scene) {
        scene = std::make_unique<Scene>();
        scene->texture.resize({kTextureSize, kTextureSize, 1, channels});
        std::mt19937 rng(1234u + static_cast<unsigned>(channels));
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        float* data = scene->texture.data();
        for (std::uint64_t i = 0; i < scene->texture.valueCount(); ++i) data[i] = value(rng);
        std::uniform_real_distribution<float> position(0.0f, static_cast<float>(kTextureSize - 1) - 1e-3f);
        for (std::size_t i = 0; i < kPositions; ++i) {
            scene->xs.push_back(position(rng));
            scene->ys.push_back(position(rng));
        }
    }
    return *scene;
}

// The textbook lookup: no guards, no wrapping, positions known to be inside.
void plainBilinear(const float* data, std::uint64_t width, std::uint64_t channels, float x, float y, float* out) {
    const auto x0 = static_cast<std::uint64_t>(x);
    const auto y0 = static_cast<std::uint64_t>(y);
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const float* t00 = data + (y0 * width + x0) * channels;
    const float* t10 = t00 + channels;
    const float* t01 = t00 + width * channels;
    const float* t11 = t01 + channels;
    for (std::uint64_t c = 0; c < channels; ++c)
        out[c] = (1.0f - fy) * ((1.0f - fx) * t00[c] + fx * t10[c]) + fy * ((1.0f - fx) * t01[c] + fx * t11[c]);
}

float sampleBatch(const Scene& s) {
    float out[kMaxChannels];
    float sum = 0.0f;
    const std::uint64_t channels = s.texture.channels();
    for (std::size_t i = 0; i < kPositions; ++i) {
        s.texture.sampleBilinear(s.xs[i], s.ys[i], out, true, true, channels, 0);
        sum += out[0] + out[channels - 1];
    }
    return sum;
}

float plainBatch(const Scene& s) {
    float out[kMaxChannels];
    float sum = 0.0f;
    const std::uint64_t channels = s.texture.channels();
    for (std::size_t i = 0; i < kPositions; ++i) {
        plainBilinear(s.texture.data(), kTextureSize, channels, s.xs[i], s.ys[i], out);
        sum += out[0] + out[channels - 1];
    }
    return sum;
}

template <typename Batch>
double fastestBatchSeconds(Batch batch, const Scene& s, int rounds) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(batch(s));
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

// Interleaved rounds, best of each, so that both sides see the same machine state and a busy
// moment on a shared machine does not decide the ratio.
double ratioVsPlain(const Scene& s) {
    constexpr int kRounds = 15;
    double sample = 1e30, plain = 1e30;
    for (int r = 0; r < kRounds; ++r) {
        sample = std::min(sample, fastestBatchSeconds(sampleBatch, s, 1));
        plain = std::min(plain, fastestBatchSeconds(plainBatch, s, 1));
    }
    return sample / plain;
}

void BM_SampleBilinear(benchmark::State& state) {
    const Scene& s = sceneFor(static_cast<std::uint64_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(sampleBatch(s));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPositions));
    state.counters["ratio_vs_plain"] = ratioVsPlain(s);
}

void BM_PlainBilinear(benchmark::State& state) {
    const Scene& s = sceneFor(static_cast<std::uint64_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(plainBatch(s));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPositions));
}

BENCHMARK(BM_SampleBilinear)->ArgName("channels")->Arg(1)->Arg(3)->Arg(31)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBilinear)->ArgName("channels")->Arg(1)->Arg(3)->Arg(31)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
