// Render threads share one CPU decoder and one sampler; loaders open files and
// create decoders in parallel. Results must match a single-threaded run and
// ThreadSanitizer must stay quiet.
#include "CarPaintHarness.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvtest;
using namespace orv::decoding::v1_9;

namespace {

// Each of the eight threads walks the whole query list once, so the shared decoder and sampler see
// 8 × 4000 = 32000 concurrent queries.
constexpr int kThreads = 8;
constexpr int kQueries = 4000;

struct Query {
    Vec wi, wo;
    float uv[2];
    float u[2];
};

struct Answer {
    std::array<float, 3> value;
    float pdf, sampledPdf;
    Vec sampled;
};

// Compares with == and no tolerance, so a thread passes only if every float equals the
// single-threaded answer exactly; a NaN in either answer always counts as a mismatch.
bool same(const Answer& a, const Answer& b) {
    return a.value == b.value && a.pdf == b.pdf && a.sampledPdf == b.sampledPdf && a.sampled.x == b.sampled.x &&
           a.sampled.y == b.sampled.y && a.sampled.z == b.sampled.z;
}

}  // namespace

TEST(Concurrency, SharedDecoderAndSamplerGiveTheSameAnswersOnEveryThread) {
    CarPaintHarness paint(carPaintRepresentation(), "concurrent.orv");
    ASSERT_TRUE(paint.ok());
    // The fixed seed makes the queries the same on every run, so a mismatch can be reproduced.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> uni(0.0f, 1.0f);
    std::vector<Query> queries(kQueries);
    for (auto& q : queries) {
        q = {sphericalDirection(uni(rng), 6.28f * uni(rng)), sphericalDirection(uni(rng), 6.28f * uni(rng)),
             {uni(rng), uni(rng)}, {uni(rng), uni(rng)}};
    }
    // One query goes through evaluation, the pdf and sampling, all on the one harness, so all
    // threads share the same decoder and sampler.
    auto answer = [&](const Query& q) {
        Answer a{};
        a.value = paint.eval(q.wi, q.wo, q.uv);
        a.pdf = paint.sampler().pdf(&q.wi.x, &q.wo.x, q.uv);
        a.sampledPdf = paint.sampler().sample(q.u, &q.wo.x, q.uv, &a.sampled.x);
        return a;
    };
    // The reference is built on this thread before any worker starts, so the workers only read it.
    std::vector<Answer> reference;
    for (const auto& q : queries) reference.push_back(answer(q));

    // Each thread counts into its own slot, so the counting itself adds no shared writes for
    // ThreadSanitizer to flag.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kQueries; ++i) {
                // Since 7 and 4000 share no factor, i * 7 mod 4000 reaches every index once per
                // thread. The t * 131 offset shifts the starting point: at i = 0, thread 0 starts
                // at query 0 and thread 1 at query 131.
                const int k = (i * 7 + t * 131) % kQueries;  // threads walk the queries in different orders
                if (!same(answer(queries[std::size_t(k)]), reference[std::size_t(k)])) ++mismatches[std::size_t(t)];
            }
        });
    // All threads are joined before the counts are read.
    for (auto& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[std::size_t(t)], 0) << "thread " << t;
}

TEST(Concurrency, ParallelLoadersKeepTheirOwnErrorsAndCounts) {
    TempFile good("parallel-good.orv");
    good.write(richFile());
    TempFile bad("parallel-bad.orv");
    // 64 zero bytes cannot pass the magic check, so every open of this file fails.
    bad.write(std::vector<std::uint8_t>(64, 0));
    // Counters are reset before any thread starts, so the totals below count only this test's
    // opens and objects.
    orvResetCounters();
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Odd threads (1, 3, 5, 7) only open the bad file; even threads (0, 2, 4, 6) only
                // open the good one.
                if (t % 2) {
                    // A failing open on this thread must leave this thread's reason.
                    if (orvOpenFileW(bad.widePath().c_str(), false, true) != nullptr ||
                        std::string(orvGetLastErrorText()).find("wrong magic") == std::string::npos)
                        ++failures[std::size_t(t)];
                    continue;
                }
                // The error is cleared first, so the empty-text check below sees only errors
                // raised in this iteration.
                orvClearLastError();
                // The second argument alternates by iteration, so each good thread opens the file
                // both ways.
                OrvFileHandle f = orvOpenFileW(good.widePath().c_str(), i % 2 == 0, true);
                if (!f) {
                    ++failures[std::size_t(t)];
                    continue;
                }
                OrvMaterialHandle m = orvGetMaterial(f, 1);
                CPUDecoder* d = CPUDecoder::create(orvGetRepresentation(m, 0), "ACEScg,E", 1, nullptr, nullptr);
                Sampler* s = d ? Sampler::create(orvGetRepresentation(m, 0), d, nullptr, nullptr) : nullptr;
                TextureDecoder* td = TextureDecoder::create(orvGetRepresentation(orvGetMaterial(f, 0), 1), "sRGB,E", 1, 0,
                                                            nullptr, nullptr);
                // The file is closed before the texture decoder is read, so that read checks that
                // the decoder still works once its file handle is gone.
                orvCloseFile(&f);
                if (!d || !s || !td || std::string(orvGetLastErrorText()) != "") ++failures[std::size_t(t)];
                float data[18];
                if (td && !td->getTextureData(0, 0, 4, data)) ++failures[std::size_t(t)];
                if (s) s->destroy();
                if (d) d->destroy();
                if (td) td->destroy();
            }
        });
    for (auto& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[std::size_t(t)], 0) << "thread " << t;
    // The counters are read only after every thread has joined and destroyed its objects.
    const OrvCounters c = orvGetCounters();
    // Four good threads × 20 iterations = 80 successful opens; failed opens are not counted here.
    EXPECT_EQ(c.filesOpened, kThreads / 2 * 20);
    EXPECT_EQ(c.filesOpened, c.filesClosed);
    // Four bad threads × 20 iterations = 80 failures, each counted once.
    EXPECT_EQ(c.openFailures, kThreads / 2 * 20);
    EXPECT_EQ(c.cpuDecodersCreated, c.cpuDecodersDestroyed);
    EXPECT_EQ(c.samplersCreated, c.samplersDestroyed);
    EXPECT_EQ(c.textureDecodersCreated, c.textureDecodersDestroyed);
}
