// Eight threads loading and releasing overlapping keys through one pool for about two
// seconds, with listings, error reads, preview values and material records mixed in. Run
// under the thread sanitizer too; afterwards every entry and decoder object must be gone.
#include "OrvFixtures.h"

#include "materialdata/DecoderPool.h"
#include "materialdata/OrvData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

using namespace fixtures;
using RT = RepresentationType;

constexpr int kThreads = 8;
constexpr auto kDuration = std::chrono::seconds(2);

// Builds nine keys: four material kinds in two colour spaces each, plus one missing file. Each
// worker picks at random among loading, releasing a held entry with a random keep flag, loading a
// shared-purpose record, and listing contained materials, until the deadline.
TEST(PoolStress, OverlappingKeysFromEightThreads) {
    const Live baseline = live();
    TempDir dir;
    std::vector<MaterialKey> keys;
    const w::Representation kinds[] = {svbrdf(), carPaint(),
                                       volumetric(false, {0.1f, 0.2f, 0.3f}, {1.0f, 1.0f, 1.0f}),
                                       volumetric(true, std::vector<float>(31, 0.1f), std::vector<float>(31, 1.0f))};
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        MaterialKey key;
        key.path = dir.write(singleMaterial(kinds[i]), "m" + std::to_string(i) + ".orv");
        key.setColorSpace("sRGB,E");
        keys.push_back(key);
        key.setColorSpace("ACEScg,E");
        keys.push_back(key);
    }
    MaterialKey missing;
    missing.path = widen(dir.path() + "/missing.orv");
    keys.push_back(missing);

    DecoderPool& pool = DecoderPool::instance();
    const std::size_t entriesBefore = pool.entryCount();
    // Both counters must end nonzero, which shows that real and missing keys were both reached.
    std::atomic<int> loads{0}, failures{0};
    const auto deadline = std::chrono::steady_clock::now() + kDuration;

    auto worker = [&](unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<std::size_t> pickKey(0, keys.size() - 1);
        std::vector<DecodedMaterial*> held;
        OrvData record;
        while (std::chrono::steady_clock::now() < deadline) {
            // Values 0 to 4 load (half of the draws) and 8 loads the record. Values 5 to 7 release
            // only while something is held; otherwise they fall through, with 9, to listing.
            const int action = static_cast<int>(rng() % 10);
            if (action < 5) {
                DecodedMaterial* entry = pool.load(keys[pickKey(rng)], false, {RT::CarPaint});
                if (entry != nullptr) {
                    entry->computePreviewValues();
                    std::vector<float> a, s;
                    entry->sampleSigma(1.0f, 1.0f, a, s);
                    EXPECT_EQ(a.size(), s.size());
                    held.push_back(entry);
                    ++loads;
                } else {
                    // A failed load must leave a readable error text.
                    EXPECT_FALSE(pool.lastError().empty());
                    ++failures;
                }
            } else if (action < 8 && !held.empty()) {
                const std::size_t i = rng() % held.size();
                pool.release(held[i], rng() % 2 == 0);
                held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (action == 8) {
                record.key = keys[pickKey(rng)];
                record.cacheDecoder = rng() % 2 == 0;
                record.load(nullptr);
            } else {
                const std::vector<std::wstring> names = pool.getContainedMaterials(keys[pickKey(rng)].path);
                // Every file holds one material, so a listing has at most one name.
                EXPECT_LE(names.size(), 1u);
                (void)pool.lastError();
            }
        }
        // Each thread returns all its references and unloads its record before ending, so only
        // entries kept at count 0 can remain.
        for (DecodedMaterial* entry : held) {
            pool.release(entry, false);
        }
        record.unload(nullptr);
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Fixed, distinct seeds make each thread's choices repeatable, though the interleaving of
        // threads is not.
        threads.emplace_back(worker, 1234u + static_cast<unsigned>(t));
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_GT(loads.load(), 0);
    EXPECT_GT(failures.load(), 0);

    // Entries left cached at count 0 go with one more load and a release without keeping.
    for (const MaterialKey& key : keys) {
        if (DecodedMaterial* entry = pool.load(key, false, {RT::CarPaint})) {
            // After the joins, a load must find no other holder, so its count is 1. Releasing
            // without keeping then removes the entry.
            EXPECT_EQ(entry->refCount, 1) << "nobody holds it any more";
            pool.release(entry, false);
        }
    }
    EXPECT_EQ(pool.entryCount(), entriesBefore);
    EXPECT_EQ(live(), baseline);
}

TEST(PoolStress, PreviewValuesOfOneSharedEntryFromManyThreads) {
    const Live baseline = live();
    TempDir dir;
    MaterialKey key;
    key.path = dir.write(singleMaterial(carPaint()), "paint.orv");
    // A separate pool, so the singleton's counts are not involved.
    DecoderPool pool;
    // This reference stays held while the threads run, so the entry outlives their releases and
    // can be compared afterwards.
    DecodedMaterial* entry = pool.load(key, false, {RT::CarPaint});
    ASSERT_NE(entry, nullptr);
    std::vector<std::array<float, 3>> seen(kThreads);
    std::atomic<int> holding{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            DecodedMaterial* shared = pool.load(key, false, {RT::CarPaint});
            // Everyone holds the entry before anyone computes, so the calls really overlap.
            ++holding;
            // Spinning until all eight threads hold the entry makes the computePreviewValues calls
            // overlap.
            while (holding.load() < kThreads) {
                std::this_thread::yield();
            }
            shared->computePreviewValues();
            seen[static_cast<std::size_t>(t)] = shared->previewDiffuse;
            pool.release(shared, false);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const auto& diffuse : seen) {
        // Every thread must read the same finished diffuse value that the entry holds afterwards.
        EXPECT_EQ(diffuse, entry->previewDiffuse) << "every thread sees the one finished result";
    }
    pool.release(entry, false);
    // Releasing the last reference must bring live objects back to the baseline.
    EXPECT_EQ(live(), baseline);
}

} // namespace
