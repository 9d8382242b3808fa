// Listing representations on one thread while loads fail on another: both write the pool's
// last error, and readers read it; the text must be guarded (ThreadSanitizer checks).
#include <OrvFixtures.h>

#include <materialdata/DecoderPool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(ListingThreads, LastErrorWritesOfListingAndLoadDoNotRace) {
    DecoderPool pool;
    std::atomic<bool> go{false};
    std::thread loader([&] {
        while (!go) {
        }
        MaterialKey key;
        key.path = L"/no/where/load.orv";
        for (int i = 0; i < 200; ++i) EXPECT_EQ(pool.load(key, false, {}), nullptr);
    });
    std::thread reader([&] {
        while (!go) {
        }
        for (int i = 0; i < 200; ++i) {
            const std::string text = pool.lastError();
            EXPECT_TRUE(text.empty() || text.rfind("DecoderPool::", 0) == 0) << text;
        }
    });
    go = true;
    for (int i = 0; i < 200; ++i) {
        int best = 0;
        EXPECT_TRUE(pool.getContainedRepresentations(L"/no/where/list.orv", 0, best).empty());
    }
    loader.join();
    reader.join();
    const std::string last = pool.lastError();
    EXPECT_TRUE(last.find("load.orv") != std::string::npos || last.find("list.orv") != std::string::npos) << last;
}

} // namespace
