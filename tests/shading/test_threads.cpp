// Models are shared read-only by all render threads: many threads evaluating and
// sampling one model object at once (run under ThreadSanitizer in CI).
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BrdfChecks.h"
#include "ModelCases.h"

#ifdef ORV_TEST_CAR_PAINT
#include "CarPaintSample.h"
#include "brdf/CarPaint.h"
#endif

namespace orv_test {
namespace {

// Four threads share one model and one params object, each with its own Rng seeded 100 + t, and
// each makes 300 rounds of sample, eval and albedo; any non-finite result bumps the shared atomic
// counter, so the caller sees only a total.
void hammer(const Model& model, const Params& params, std::atomic<int>& nonFinite) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            Rng rng(100 + t);
            for (int n = 0; n < 300; ++n) {
                const float u[3] = {rng.uniform(), rng.uniform(), rng.uniform()};
                // The polar angle climbs by 0.004 per round, from 0.1 to 1.296 at n = 299, and
                // each thread uses its own azimuth 0.7 t, so the threads query different view
                // directions at once.
                const V wo = directionFromAngles(0.1 + 0.004 * n, 0.7 * t);
                V wi;
                C fresnel, weight, value;
                float pdf = 0.0f;
                model.sample(wi, &params, u, wo, fresnel, pdf, weight);
                model.eval(value, &params, wo, wi, fresnel, pdf);
                model.albedo(value, &params, wo, wi);
                // One sum checks all three at once: a NaN or infinity in weight.r, value.r or pdf
                // makes the sum non-finite.
                if (!std::isfinite(weight.r + value.r + pdf)) ++nonFinite;
            }
        });
    // Joining before returning keeps the lambdas' references to model, params and nonFinite valid.
    for (std::thread& th : threads) th.join();
}

TEST(SharedModels, ManyThreadsUseOneModelAtOnce) {
    std::vector<ModelCase> cases = samplingCases();
    for (const ModelCase& c : energyPreservingCases()) cases.push_back(c);
    std::atomic<int> nonFinite{0};
    // The cases run one after another, so the counter totals the failures of every case.
    for (const ModelCase& c : cases) hammer(*c.model, c.params, nonFinite);
    EXPECT_EQ(nonFinite.load(), 0);
}

#ifdef ORV_TEST_CAR_PAINT
// The car-paint model calls the library's decoder and sampler from every thread.
TEST(SharedModels, ManyThreadsUseOneCarPaintModelAtOnce) {
    using CarPaint = plugins::common::brdf::OrvDecoderBRDFT<V, C, float>;
    const CarPaint model(carPaintSample().cpu(), carPaintSample().sampler(), CarPaint::Matrix());
    Params params = whiteParams(0.3f);
    params.uv[0] = 12.0f;
    params.uv[1] = 7.0f;
    std::atomic<int> nonFinite{0};
    hammer(model, params, nonFinite);
    EXPECT_EQ(nonFinite.load(), 0);
}
#endif

}  // namespace
}  // namespace orv_test
