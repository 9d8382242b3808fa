// makePreviewTexture against a plain loop that does the same mapping (same input floats,
// same clamp, square root and byte conversion, same RGBA output) with nothing around it.
// Both run in every iteration, in alternating order; the counters give pixels per second of
// each (from the median time) and the time ratio by minimum and by median.
#include <PreviewTexture.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using FloatTexture = MARVESK::utils::Texture<float>;
using ByteTexture = MARVESK::utils::Texture<unsigned char>;

// Each call converts 2048 × 2048 = 4,194,304 pixels.
constexpr std::uint64_t kSide = 2048;

FloatTexture randomImage(std::uint64_t channels) {
    FloatTexture image(qv::ImageSize{kSide, kSide, 1, channels});
    std::mt19937 random(7);
    // The seed is fixed, so both loops see the same image in every run.
    std::uniform_real_distribution<float> value(-0.2f, 1.3f);  // some below 0 and above 1
    float* data = image.data();
    for (std::uint64_t i = 0; i < image.valueCount(); ++i) data[i] = value(random);
    return image;
}

qv::RowMatrix bandMatrix(int bands) {
    qv::RowMatrix m(bands, 3);
    for (int j = 0; j < bands; ++j) {
        // Red weights rise with the band index and blue weights fall, with green a constant 0.03;
        // with 31 bands all at 1, r = 0.3, g = 0.93 and b = 0.32.
        m(j, 0) = 0.02f * static_cast<float>(j) / static_cast<float>(bands);
        m(j, 1) = 0.03f;
        m(j, 2) = 0.02f * static_cast<float>(bands - j) / static_cast<float>(bands);
    }
    return m;
}

inline unsigned char toByte(float v) {
    // The cast truncates after the square root: 0.25 gives 0.5 × 255 = 127.5, stored as 127, and
    // anything outside [0, 1] is clamped first.
    v = std::min(std::max(v, 0.0f), 1.0f);
    return static_cast<unsigned char>(std::sqrt(v) * 255.0f);
}

void plainRgb(const float* in, std::uint64_t pixels, unsigned char* out) {
    for (std::uint64_t p = 0; p < pixels; ++p) {
        out[4 * p] = toByte(in[3 * p]);
        out[4 * p + 1] = toByte(in[3 * p + 1]);
        out[4 * p + 2] = toByte(in[3 * p + 2]);
        out[4 * p + 3] = 255;
    }
}

void plainSpectral(const float* in, std::uint64_t pixels, int bands, const float* m, unsigned char* out) {
    for (std::uint64_t p = 0; p < pixels; ++p) {
        // Each pixel's bands are contiguous, and the matrix is read as rows of three weights, one
        // row per band.
        const float* c = in + static_cast<std::uint64_t>(bands) * p;
        float r = 0.0f, g = 0.0f, b = 0.0f;
        for (int j = 0; j < bands; ++j) {
            r += c[j] * m[3 * j];
            g += c[j] * m[3 * j + 1];
            b += c[j] * m[3 * j + 2];
        }
        out[4 * p] = toByte(r);
        out[4 * p + 1] = toByte(g);
        out[4 * p + 2] = toByte(b);
        out[4 * p + 3] = 255;
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // For an even count this takes the upper of the two middle values; the fixed iteration counts
    // below are odd, so it is the true middle.
    return v[v.size() / 2];
}

void runInterleaved(benchmark::State& state, std::uint64_t channels) {
    const FloatTexture image = randomImage(channels);
    const qv::RowMatrix matrix = bandMatrix(static_cast<int>(channels));
    const std::uint64_t pixels = kSide * kSide;
    ByteTexture preview;
    std::vector<unsigned char> plain(pixels * 4);
    std::vector<double> candidate, baseline;
    using Clock = std::chrono::steady_clock;

    auto runCandidate = [&] {
        const auto t0 = Clock::now();
        orvmaya::makePreviewTexture(image, preview, matrix);
        benchmark::DoNotOptimize(preview.data());
        // ClobberMemory makes the output writes complete before the clock is read.
        benchmark::ClobberMemory();
        candidate.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    };
    auto runBaseline = [&] {
        const auto t0 = Clock::now();
        if (channels == 3) {
            plainRgb(image.data(), pixels, plain.data());
        } else {
            // Any channel count other than 3, such as 31, goes through the band matrix.
            plainSpectral(image.data(), pixels, static_cast<int>(channels), matrix.data(), plain.data());
        }
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
        baseline.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    };

    // Alternating which loop runs first means neither is always the one that runs after the other
    // has warmed the caches.
    bool candidateFirst = true;
    for (auto _ : state) {
        if (candidateFirst) {
            runCandidate();
            runBaseline();
        } else {
            runBaseline();
            runCandidate();
        }
        candidateFirst = !candidateFirst;
    }
    // Both buffers hold the final iteration's output, so this byte-for-byte comparison checks that
    // the two loops produce identical previews.
    if (!std::equal(plain.begin(), plain.end(), preview.data())) state.SkipWithError("the two loops disagree");

    const double minCandidate = *std::min_element(candidate.begin(), candidate.end());
    const double minBaseline = *std::min_element(baseline.begin(), baseline.end());
    // The throughputs use median times, while ratio_min compares each loop's best run, which is
    // less affected by outliers.
    state.counters["pixels_per_s"] = static_cast<double>(pixels) / median(candidate);
    state.counters["plain_pixels_per_s"] = static_cast<double>(pixels) / median(baseline);
    state.counters["ratio_min"] = minCandidate / minBaseline;
    state.counters["ratio_median"] = median(candidate) / median(baseline);
}

void BM_MakePreviewTexture_RGB_2048(benchmark::State& state) { runInterleaved(state, 3); }
void BM_MakePreviewTexture_31Bands_2048(benchmark::State& state) { runInterleaved(state, 31); }

// Fixed counts: enough pairs for a median, whatever --benchmark_min_time says.
BENCHMARK(BM_MakePreviewTexture_RGB_2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(21);
// The 31-band case does about ten times the arithmetic per pixel, so fewer iterations are run.
BENCHMARK(BM_MakePreviewTexture_31Bands_2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

} // namespace

BENCHMARK_MAIN();
