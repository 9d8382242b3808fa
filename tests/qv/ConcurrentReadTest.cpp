/*
 * Checks that a texture and a colour transform can be read from several threads at once. The main
 * thread first computes a reference list of bilinear samples, each passed through the transform,
 * followed by the per-channel sums and the mean. Four threads then recompute the same list on the
 * same shared objects, and each result must match the reference exactly. The lambda captures the
 * texture and transform by reference, so every thread reads the same storage.
 */
#include <qv/ColorTransform.h>
#include <qv/ImageStatistics.h>
#include <qv/Texture.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Render threads share decoded textures and colour transforms without locks; every read-only
// operation must therefore be free of hidden mutable state.
TEST(ConcurrentReads, SharedTextureAndTransformGiveTheSameResultsOnEveryThread) {
    MARVESK::utils::Texture<float> texture(qv::ImageSize{64, 64, 1, 3});
    // i % 97 / 97 gives values in [0, 1). A period of 97 does not line up with the 64-wide rows,
    // so neighbouring texels and rows differ and any mixed-up read changes the result.
    for (std::uint64_t i = 0; i < texture.valueCount(); ++i) texture.data()[i] = static_cast<float>(i % 97) / 97.0f;
    const float m[9] = {0.6f, 0.3f, 0.1f, 0.2f, 0.7f, 0.1f, 0.05f, 0.15f, 0.8f};
    const std::shared_ptr<qv::ColorTransform> transform = qv::makeMatrixColorTransform(m);

    auto work = [&](std::vector<float>& result) {
        result.clear();
        for (int i = 0; i < 2000; ++i) {
            float rgb[3];
            // x runs from -50 to about 690 and y from 0 to about 220, so the samples cross both
            // texture edges many times with wrapping on.
            const float x = static_cast<float>(i) * 0.37f - 50.0f;
            const float y = static_cast<float>(i) * 0.11f;
            texture.sampleBilinear(x, y, rgb, true, true, 3, 0);
            // Input and output both start at rgb, so the transformed colour replaces the sample
            // before it is appended.
            transform->apply({rgb, 3, rgb + 3}, {rgb, 3, nullptr});
            result.insert(result.end(), rgb, rgb + 3);
        }
        const qv::PixelValue sums = qv::channelSums(texture);
        result.insert(result.end(), sums.begin(), sums.end());
        result.push_back(static_cast<float>(qv::meanValue(texture)));
    };

    std::vector<float> expected;
    // The reference is computed before any worker starts, so no concurrent use can affect it.
    work(expected);
    constexpr int kThreads = 4;
    std::vector<std::vector<float>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, std::ref(results[t]));
    for (std::thread& thread : threads) thread.join();
    // EXPECT_EQ on float vectors compares bit for bit, so even a last-digit difference on one
    // thread fails.
    for (const std::vector<float>& result : results) EXPECT_EQ(result, expected);
}

} // namespace
