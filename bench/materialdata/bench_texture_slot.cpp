// Throughput of TextureSlot::sampleChannels against a plain 4-texel weighted sum over the
// same positions: the ratio is the cost of wrapping, millimetre mapping and zeroing.
#include "materialdata/TextureSet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <random>
#include <vector>

namespace {

// A 1024-texel side over 50 mm gives 20.48 texels per millimetre, the scale the baseline converts
// positions with below.
constexpr std::uint64_t kSize = 1024;
constexpr float kSizeMm = 50.0f;
constexpr int kPositions = 4096;

// The random texel values and positions both come from one generator seeded with 7, so every run
// times the same lookups; the positions are drawn in [0, 50) mm, inside a single 50 mm tile.
struct Fixture {
    TextureSlot slot;
    std::vector<float> us, vs;

    explicit Fixture(std::uint64_t channels) {
        // The texture is created here and handed to the slot with ownsImage set, so the fixture
        // keeps no pointer of its own to it.
        auto* t = new MARVESK::utils::Texture<float>(qv::ImageSize{kSize, kSize, 1, channels});
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        for (std::uint64_t i = 0; i < kSize * kSize * channels; ++i) t->data()[i] = value(rng);
        slot.image = t;
        slot.ownsImage = true;
        slot.widthMm = kSizeMm;
        slot.heightMm = kSizeMm;
        std::uniform_real_distribution<float> pos(0.0f, kSizeMm);
        for (int i = 0; i < kPositions; ++i) {
            us.push_back(pos(rng));
            vs.push_back(pos(rng));
        }
    }
};

// The baseline: four texels weighted, no wrap logic beyond an in-range clamp.
void plainWeightedSum(const MARVESK::utils::Texture<float>& t, float x, float y, float* out, std::size_t count) {
    // Weights come from the unclamped floor: x = 3.25 gives x0 = 3 and fx = 0.25, so the result is
    // 0.75 of texel 3 and 0.25 of texel 4 in each row.
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const float fx = x - fx0, fy = y - fy0;
    const std::size_t w = t.width(), c = t.channels();
    std::size_t x0 = std::size_t(std::max(0.0f, fx0)), y0 = std::size_t(std::max(0.0f, fy0));
    // Clamping x0 and y0 to two below the size keeps the 2×2 block inside the image, since p10 and
    // p11 read one texel further on.
    x0 = std::min(x0, w - 2);
    y0 = std::min(y0, std::size_t(t.height()) - 2);
    const float* p00 = t.data() + (y0 * w + x0) * c;
    const float* p10 = p00 + c;
    const float* p01 = p00 + w * c;
    const float* p11 = p01 + c;
    for (std::size_t k = 0; k < count; ++k) {
        out[k] = (1 - fy) * ((1 - fx) * p00[k] + fx * p10[k]) + fy * ((1 - fx) * p01[k] + fx * p11[k]);
    }
}

// Each measurement is 64 passes over all 4096 positions, divided down to seconds per single
// lookup.
double secondsPerLookup(const std::function<void(int)>& body) {
    const int rounds = 64;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < kPositions; ++i) body(i);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / (rounds * double(kPositions));
}

void BM_SampleChannels(benchmark::State& state) {
    const std::size_t channels = std::size_t(state.range(0));
    Fixture f(channels);
    std::vector<float> out(channels);
    const float toTexel = float(kSize) / kSizeMm;

    const double plain = secondsPerLookup([&](int i) {
        // The baseline is given texel coordinates: millimetres times 20.48, less half a texel so
        // that texel centres fall on whole numbers, e.g. 10 mm becomes 204.3.
        plainWeightedSum(*f.slot.image, f.us[i] * toTexel - 0.5f, f.vs[i] * toTexel - 0.5f, out.data(), channels);
        benchmark::DoNotOptimize(out.data());
    });
    const double slot = secondsPerLookup([&](int i) {
        f.slot.sampleChannels(f.us[i], f.vs[i], out.data(), channels);
        benchmark::DoNotOptimize(out.data());
    });

    int i = 0;
    for (auto _ : state) {
        f.slot.sampleChannels(f.us[i], f.vs[i], out.data(), channels);
        benchmark::DoNotOptimize(out.data());
        // The timed loop cycles through the same 4096 positions, wrapping to 0 after the last.
        i = (i + 1) % kPositions;
    }
    state.SetItemsProcessed(state.iterations());
    // A ratio above 1 means the slot's lookup takes longer than the plain sum.
    state.counters["ratio_vs_plain"] = slot / plain;
}
// One, three and 31 channels are timed, so the per-call overhead can be told apart from the
// per-channel work.
BENCHMARK(BM_SampleChannels)->Arg(1)->Arg(3)->Arg(31);

} // namespace

BENCHMARK_MAIN();
