// Small pieces of the shading context: random streams, media chains, render-element sets and
// lighting-result buffers.
#include <vray/context.h>
#include <vray/lightingresults.h>
#include <vray/random.h>
#include <vray/renderchannels.h>
#include <vray/renderelements.h>
#include <vray/volume.h>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using VUtils::simd::Color3f;

TEST(RandomState, ValuesArePureFunctionsOfSeedAndDimensionAndStayBelowOne) {
    VUtils::RandomState a, b;
    a.seed = b.seed = 1234;
    for (int d = 0; d < 64; ++d) {
        EXPECT_EQ(a.valueAt(d), b.valueAt(d));
        EXPECT_GE(a.valueAt(d), 0.0f);
        EXPECT_LT(a.valueAt(d), 1.0f);
    }
    EXPECT_NE(a.valueAt(0), a.valueAt(1));
    EXPECT_NE(a.child(1).seed, a.child(2).seed);
    EXPECT_EQ(VUtils::unitFloat(~uint64_t(0)) < 1.0f, true);
}

// Each of the 20000 seeds comes from hashCombine(7, i), and dimension 3 is read from each. The
// mean must fall within 0.01 of 0.5. Each of the ten bins expects n / 10 = 2000 hits, give or take
// 200.
TEST(RandomState, UniformEnoughForSampling) {
    // Mean and a coarse histogram of one dimension over many seeds.
    int bins[10] = {};
    double sum = 0.0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        VUtils::RandomState s;
        s.seed = VUtils::hashCombine(7, uint64_t(i));
        const float u = s.valueAt(3);
        sum += u;
        // Since valueAt stays below 1, u * 10 truncates to an index from 0 to 9. A value of
        // exactly 1 would index past the end of bins.
        ++bins[int(u * 10.0f)];
    }
    EXPECT_NEAR(sum / n, 0.5, 0.01);
    for (int b : bins) EXPECT_NEAR(b, n / 10, n / 10 * 0.1);
}

// Its attenuate does nothing. The array below only needs distinct volume addresses to push.
class NullVolume : public VUtils::VRayVolume {
public:
    void attenuate(VUtils::VRayContext&) override {}
    float queryIor() override { return 1.5f; }
};

TEST(VolumeChain, StacksMediaAndRefusesOverflow) {
    VUtils::VolumeChain chain;
    // There is one more volume than the chain holds, so a push past capacity can be tried.
    NullVolume v[VUtils::VolumeChain::kCapacity + 1];
    EXPECT_TRUE(chain.empty());
    EXPECT_EQ(chain.current(), nullptr);
    chain.next();   // leaving nothing is harmless
    for (int i = 0; i < VUtils::VolumeChain::kCapacity; ++i) EXPECT_TRUE(chain.push(&v[i]));
    EXPECT_FALSE(chain.push(&v[VUtils::VolumeChain::kCapacity]));
    EXPECT_FALSE(chain.push(nullptr));
    // The chain works as a stack: current is the last medium pushed, and next drops back to the
    // one beneath it.
    EXPECT_EQ(chain.current(), &v[VUtils::VolumeChain::kCapacity - 1]);
    chain.next();
    EXPECT_EQ(chain.current(), &v[VUtils::VolumeChain::kCapacity - 2]);
}

class SumChannel : public VUtils::RenderChannel {
public:
    explicit SumChannel(int alias) : alias_(alias) {}
    int aliasId() const override { return alias_; }
    // Each call counts as one write, whatever the count. Only the first six values are summed,
    // which keeps sum within bounds.
    void write(const VUtils::VRayContext&, const float* values, int count) override {
        ++writes;
        for (int i = 0; i < count && i < 6; ++i) sum[i] += values[i];
    }
    void reset(int mode) override {
        lastReset = mode;
        for (float& s : sum) s = 0.0f;
    }
    float sum[6] = {};
    int writes = 0;
    int lastReset = -1;

private:
    int alias_;
};

TEST(RenderElementSet, WritesReachEveryChannelOfTheAliasAndSkipMissingOnes) {
    SumChannel a(129), b(129), c(131);
    VUtils::RenderElementSet set;
    set.addChannel(&a);
    set.addChannel(&b);
    set.addChannel(&c);
    // A null channel is added to the set, and the writes below must still work.
    set.addChannel(nullptr);
    VUtils::VRayContext rc;
    set.writeColor(rc, 129, Color3f(1.0f, 2.0f, 3.0f));
    set.writeColor(rc, 129, Color3f(1.0f));   // two writes per point add up
    const float six[6] = {1, 2, 3, 4, 5, 6};
    set.write(rc, 131, six, 6);
    set.writeColor(rc, 150, Color3f(9.0f));   // no channel: skipped
    EXPECT_TRUE(set.has(131));
    EXPECT_FALSE(set.has(150));
    // Both colour writes to alias 129 reach a and b. b.sum[2] is 3 + 1 = 4, and c gets the
    // six-value write, so c.sum[5] is 6.
    EXPECT_EQ(a.writes, 2);
    EXPECT_FLOAT_EQ(b.sum[2], 4.0f);
    EXPECT_FLOAT_EQ(c.sum[5], 6.0f);
    set.reset(1);
    EXPECT_EQ(a.lastReset, 1);
    EXPECT_FLOAT_EQ(a.sum[0], 0.0f);
}

TEST(RenderChannelsInfo, ReflectChannelsCoverTheSurfaceElements) {
    const VUtils::RenderChannelsInfo& r = VUtils::RenderChannelsInfo::reflectChannels;
    for (int alias : {100, 101, 102, 105, 106, 111, 112, 131, 145, 195}) EXPECT_TRUE(r.contains(alias)) << alias;
    EXPECT_FALSE(r.contains(0));
}

TEST(LightingResultsAllocator, RecyclesBuffersAndIgnoresForeignOnes) {
    VUtils::LightingResultsAllocator alloc;
    Color3f* a = alloc.newLightingResults();
    a[5] = Color3f(3.0f);
    alloc.deleteLightingResult(a);
    Color3f* b = alloc.newLightingResults();
    // The freed buffer comes back as the next one handed out, with its contents cleared.
    EXPECT_EQ(a, b);
    EXPECT_FLOAT_EQ(b[5].r, 0.0f);   // handed out black
    EXPECT_EQ(alloc.outstanding(), 1);
    Color3f foreign[VUtils::kLightingResultGroups];
    alloc.deleteLightingResult(foreign);   // not ours: ignored
    alloc.deleteLightingResult(nullptr);
    alloc.deleteLightingResult(b);
    alloc.deleteLightingResult(b);         // twice: the second is ignored
    EXPECT_EQ(alloc.outstanding(), 0);
    // The second request reused the first buffer, so only one was ever made.
    EXPECT_EQ(alloc.buffersCreated(), 1u);
}

} // namespace
