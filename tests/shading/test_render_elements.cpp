// Render elements: the order and alias ids of writeElements against a recording channel set,
// the safe quotient, the accumulators, the screen normal, and the per-light results of the
// diffuse albedo against hand-filled light-list tables.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <vray/renderchannels.h>

#include "BsdfFixtures.h"
#include "RecordingChannels.h"
#include "bsdf/RenderElements.h"

namespace orv_test {
namespace {

using VUtils::ElementRecord;

// Every entry of the record a colour of its own, so a write shows which entry it carries.
ElementRecord distinctRecord() {
    ElementRecord e;
    C* entries[] = {&e.lightingSum, &e.specularSum, &e.diffuseSum, &e.shadowSum, &e.diffuseAlbedo,
                    &e.specularColorSum, &e.specularFilterSum, &e.specularReflection, &e.coatColorSum,
                    &e.coatFilterSum, &e.coatReflection, &e.sheenColorSum, &e.sheenFilterSum,
                    &e.sheenReflection, &e.refraction, &e.diffuseIndirect, &e.diffuseColorSum};
    // This pins the list at 17 pointers, the count that the entry numbering in WriteOrderAndIds
    // depends on.
    static_assert(sizeof(entries) / sizeof(entries[0]) == 17, "the record has 17 colours");
    // Entry k of the list gets the colour (k, 2k, 4k), so the red channel of any write names the
    // entry it came from (diffuseAlbedo, fifth, is (5, 10, 20)), and unequal channels expose a
    // quotient that mixes channels.
    float k = 1.0f;
    for (C* c : entries) {
        *c = C(k, 2.0f * k, 4.0f * k);
        k += 1.0f;
    }
    return e;
}

std::vector<int> allAliases() {
    // Every alias the reflection channel info lists, so a RecordingSet built from it accepts each
    // element that writeElements can emit.
    const VUtils::RenderChannelsInfo& info = VUtils::RenderChannelsInfo::reflectChannels;
    return std::vector<int>(info.aliases, info.aliases + info.count);
}

TEST(RenderElements, WriteOrderAndIds) {
    RecordingSet rec(allAliases());
    StubCore core;
    // Bit 1 of the render flags is what lets alias 131, the screen and world normals, be written;
    // ConditionalWritesAndNoWriteWithoutASet checks its absence without it.
    core.renderSettings.renderFlags = 2;   // normals wanted
    VRayContext rc = contextAt(core, nullptr, nullptr, V(0, 0, -1), V(0, 0, 1));
    rc.ray.dDdx = V(1, 0, 0);
    rc.ray.dDdy = V(0, 1, 0);
    rc.isect.faceNormal = V(0, 0, 1);
    const ElementRecord e = distinctRecord();
    // A unit normal; minus the face normal (0, 0, 1) it gives (0.6, 0, -0.2), hence red 0.6 for
    // alias 145.
    const V n(0.6f, 0.0f, 0.8f);
    // Coverage 0.5: in this table only the normals write shows it, since every other expected red
    // is the bare entry number.
    VUtils::writeElements(e, rc, &rec.set, n, 0.5f);

    // Entry numbers as in distinctRecord: lightingSum 1, specularSum 2, diffuseSum 3,
    // shadowSum 4, diffuseAlbedo 5, specularColorSum 6, specularFilterSum 7,
    // specularReflection 8, coatColorSum 9, coatFilterSum 10, coatReflection 11,
    // sheenColorSum 12, sheenFilterSum 13, sheenReflection 14, refraction 15,
    // diffuseIndirect 16, diffuseColorSum 17. Quotients are per channel; red is shown.
    struct Expected {
        int alias;
        float red;
        const char* what;
    };
    // Red of shadowSum is 4 and of diffuseAlbedo is 5, so r = 0.8 and the matte shadow r / (1 + r)
    // = 0.8 / 1.8 ≈ 0.444.
    const float r = 4.0f / 5.0f;   // shadowSum / diffuseAlbedo
    const Expected expected[] = {
        {111, 1, "lighting"},
        {107, 3, "direct diffuse"},
        {101, 5, "diffuse albedo"},
        {150, 5, "diffuse albedo again"},
        {106, 2, "direct specular"},
        {108, 16, "indirect diffuse"},
        {110, 17, "diffuse colour sum"},
        {129, 3, "total diffuse: direct"},
        {129, 16, "total diffuse: indirect"},
        {130, 1, "total lighting: lighting"},
        {130, 17, "total lighting: diffuse colour sum"},
        {102, 8, "specular reflection"},
        {118, 7, "specular filter"},
        {151, 6, "specular colour sum"},
        {119, 8.0f / 7.0f, "reflection over filter"},
        {195, 11, "coat reflection"},
        {191, 10, "coat filter"},
        {189, 9, "coat colour sum"},
        {190, 11.0f / 10.0f, "coat over filter"},
        {194, 14, "sheen reflection"},
        {185, 13, "sheen filter"},
        {183, 12, "sheen colour sum"},
        {184, 14.0f / 13.0f, "sheen over filter"},
        {100, 15, "refraction"},
        {112, r, "shadow over albedo"},
        {128, r / (1.0f + r), "matte shadow"},
        {105, 4, "shadow"},
        {131, 0, "screen and world normals"},
        {145, 0.6f, "normal minus the face normal"},
    };
    const std::vector<ElementWrite>& w = rec.log.writes();
    // The exact count rules out extra writes and keeps the index 27 used below in range.
    ASSERT_EQ(w.size(), sizeof(expected) / sizeof(expected[0]));
    for (size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w[i].alias, expected[i].alias) << "write " << i << ": " << expected[i].what;
        // Alias 131 carries six values, not three, and is checked on its own below.
        if (expected[i].alias == 131) continue;
        EXPECT_EQ(w[i].count, 3) << expected[i].what;
        EXPECT_NEAR(w[i].values[0], expected[i].red, 1e-6f) << expected[i].what;
    }
    // Screen normal for x = right, y = up, looking down -z: s = (-n.x, n.y, n.z) (the Part's
    // formula worked by hand), both halves scaled by the coverage 0.5.
    const ElementWrite& normals = w[27];
    ASSERT_EQ(normals.count, 6);
    // s = (-0.6, 0, 0.8) and the world normal (0.6, 0, 0.8), each halved by the coverage.
    const float expectedNormals[6] = {-0.3f, 0.0f, 0.4f, 0.3f, 0.0f, 0.4f};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(normals.values[i], expectedNormals[i], 1e-6f) << i;
}

TEST(RenderElements, ConditionalWritesAndNoWriteWithoutASet) {
    StubCore core;
    VRayContext rc = contextAt(core, nullptr, nullptr, V(0, 0, -1), V(0, 0, 1));
    const ElementRecord e = distinctRecord();
    // Without 128 and 145 in the set and without the normals flag: those three are not written.
    std::vector<int> some = {111, 105};
    RecordingSet rec(some);
    VUtils::writeElements(e, rc, &rec.set, V(0, 0, 1), 1.0f);
    ASSERT_EQ(rec.log.writes().size(), 2u);
    EXPECT_EQ(rec.log.writes()[0].alias, 111);
    EXPECT_EQ(rec.log.writes()[1].alias, 105);
    std::vector<int> all = allAliases();
    RecordingSet full(all);
    VUtils::writeElements(e, rc, &full.set, V(0, 0, 1), 1.0f);
    for (const ElementWrite& w : full.log.writes()) EXPECT_NE(w.alias, 131) << "normals need render flag bit 1";
    // The back side negates the difference to the face normal.
    full.log.clear();
    rc.realBackside = 1;
    rc.isect.faceNormal = V(0, 0, 1);
    // n - face = (0, 1, -1), negated on the back side to (0, -1, 1), which is what the two checks
    // below expect.
    VUtils::writeElements(e, rc, &full.set, V(0, 1, 0), 1.0f);
    const ElementWrite& bump = full.log.writes().back();
    ASSERT_EQ(bump.alias, 145);
    EXPECT_EQ(bump.values[1], -1.0f);
    EXPECT_EQ(bump.values[2], 1.0f);
    // No set: nothing to write to, and no crash.
    VUtils::writeElements(e, rc, nullptr, V(0, 0, 1), 1.0f);
}

TEST(RenderElements, BlackAlbedoGivesZeroShadowRatiosNotADivisionByZero) {
    std::vector<int> aliases = {112, 128};
    RecordingSet rec(aliases);
    StubCore core;
    VRayContext rc = contextAt(core, nullptr, nullptr, V(0, 0, -1), V(0, 0, 1));
    ElementRecord e;
    // A zero albedo sends both ratios through the zero-divisor case: shadow over albedo is 0, and
    // so is the matte shadow 0 / (1 + 0).
    e.shadowSum = C(0.3f);
    e.diffuseAlbedo = C(0.0f);
    VUtils::writeElements(e, rc, &rec.set, V(0, 0, 1), 1.0f);
    ASSERT_EQ(rec.log.writes().size(), 2u);
    for (const ElementWrite& w : rec.log.writes())
        for (int i = 0; i < 3; ++i) EXPECT_EQ(w.values[i], 0.0f) << w.alias;
}

TEST(RenderElements, SafeQuotient) {
    struct Case {
        float a, b, q;
        const char* why;
    };
    // 1 / 1e-19 = 1e19 passes the 1e18 bound and becomes 0, while 1 / 2e-18 = 5e17 is kept; C(a)
    // fills every channel, so green must come out finite as well.
    const Case cases[] = {
        {1.0f, 4.0f, 0.25f, "ordinary"},
        {-3.0f, 2.0f, -1.5f, "signs kept"},
        {1.0f, 0.0f, 0.0f, "zero divisor"},
        {0.0f, 0.0f, 0.0f, "zero over zero"},
        {1.0f, 1e-19f, 0.0f, "quotient beyond 1e18"},
        {1.0f, 2e-18f, 5e17f, "quotient just below 1e18"},
        {1.0f, -1e-19f, 0.0f, "tiny negative divisor"},
    };
    for (const Case& c : cases) {
        const C q = VUtils::safeQuotient(C(c.a), C(c.b));
        EXPECT_FLOAT_EQ(q.r, c.q) << c.why;
        EXPECT_TRUE(std::isfinite(q.g)) << c.why;
    }
    // Only the green divisor is zero, and only green comes out 0: the rule applies channel by
    // channel.
    const C mixed = VUtils::safeQuotient(C(1.0f, 2.0f, 3.0f), C(2.0f, 0.0f, 3.0f));
    EXPECT_FLOAT_EQ(mixed.r, 0.5f);
    EXPECT_FLOAT_EQ(mixed.g, 0.0f);
    EXPECT_FLOAT_EQ(mixed.b, 1.0f);
}

TEST(RenderElements, AccumulatorsScaleAndFlush) {
    VUtils::ElementAccumulators a;
    a.lightingSample = C(1.0f);
    a.specularSample = C(2.0f);
    a.diffuseSample = C(3.0f);
    a.shadowSample = C(4.0f);
    // Scaling halves the pending samples: lighting 0.5, specular 1, diffuse 1.5, shadow 2.
    a.scaleSamples(0.5f);
    a.flushSamples();
    a.lightingSample = C(1.0f);
    // The first flush added the samples to the sums and cleared them, so this second flush adds
    // only the new lighting sample: 0.5 + 1 = 1.5, while specularSum stays at 1 rather than 2.
    a.flushSamples();
    EXPECT_FLOAT_EQ(a.lightingSum.g, 1.5f);
    EXPECT_FLOAT_EQ(a.specularSum.g, 1.0f);
    EXPECT_FLOAT_EQ(a.diffuseSum.g, 1.5f);
    EXPECT_FLOAT_EQ(a.shadowSum.g, 2.0f);
    EXPECT_FLOAT_EQ(a.shadowSample.g, 0.0f);
    ElementRecord r = distinctRecord();
    // start copies the four accumulated sums and zeroes the rest of the record, overwriting
    // distinctRecord's colours (coatReflection was 11).
    r.start(a);
    EXPECT_FLOAT_EQ(r.lightingSum.g, 1.5f);
    EXPECT_FLOAT_EQ(r.shadowSum.g, 2.0f);
    EXPECT_FLOAT_EQ(r.coatReflection.g, 0.0f) << "the rest starts black";
}

// ---------------------------------------------------------------- per-light results

struct LightTables {
    VUtils::LightingResultsAllocator allocator;
    VUtils::VRayThreadData thread;
    VUtils::LightListEntry entries[3];
    StubCore core;
    VRayContext rc;

    LightTables() {
        thread.lightingAllocator = &allocator;
        rc = contextAt(core, nullptr, &thread, V(0, 0, -1), V(0, 0, 1));
        for (int e = 0; e < 3; ++e) {
            // Entries get ids 10, 11, 12, and group i of entry e the colour e·100 + i, so a result
            // shows which entry and group it came from; entry 1 keeps a zero light mask.
            entries[e].id = 10 + e;
            for (int i = 0; i < VUtils::kLightingResultGroups; ++i) entries[e].colors[i] = C(float(e * 100 + i));
        }
        entries[0].lightMask = 0x1;
        entries[2].lightMask = (1ull << 3) | (1ull << 5) | (1ull << 63);
        rc.lightLists = entries;
        // Light index 2 with current id 12 selects entry 2 by default; results are scaled by the
        // factor 0.5.
        rc.lightIndex = 2;
        rc.currentId = 12;
        rc.lightingResultFactor = 0.5f;
    }
};

TEST(RenderElements, DiffuseAlbedoGoesToEveryWantedLightOfTheCurrentEntry) {
    LightTables t;
    // Bit 5 is cleared here, so of entry 2's lights 3, 5 and 63 only 3 and 63 can be written.
    t.rc.wantedMask = ~(1ull << 5);
    VUtils::addDiffuseAlbedoLightResults(t.rc, C(0.2f, 0.4f, 0.8f));
    ASSERT_NE(t.rc.lightingResults, nullptr);
    EXPECT_EQ(t.allocator.handOuts(), 1u);
    EXPECT_EQ(t.rc.lightingMask, (1ull << 3) | (1ull << 63)) << "light 5 is not wanted";
    // Albedo red 0.2 × factor 0.5 × colour 203 of entry 2, group 3.
    EXPECT_FLOAT_EQ(t.rc.lightingResults[3].r, 0.2f * 0.5f * 203.0f);
    EXPECT_FLOAT_EQ(t.rc.lightingResults[63].b, 0.8f * 0.5f * 263.0f);
    // A second call adds to what is written, and takes no second buffer.
    VUtils::addDiffuseAlbedoLightResults(t.rc, C(0.2f, 0.4f, 0.8f));
    EXPECT_FLOAT_EQ(t.rc.lightingResults[3].r, 2.0f * 0.2f * 0.5f * 203.0f);
    EXPECT_EQ(t.allocator.handOuts(), 1u);
    // The test hands back the buffer the call took from the allocator.
    t.allocator.deleteLightingResult(t.rc.lightingResults);
}

TEST(RenderElements, DiffuseAlbedoLightResultsFollowTheSelectedEntry) {
    struct Case {
        unsigned flags2;
        int currentId;
        std::uint64_t mask;
        const char* why;
    };
    const Case cases[] = {
        {0x2, 10, 0x1, "low bits 2 select entry 0"},
        {0x6, 10, 0x1, "only the low two bits count"},
        {0x3, 12, (1ull << 3) | (1ull << 5) | (1ull << 63), "otherwise the entry at the light index"},
        {0x0, 11, 0, "the entry's id differs from the current id: nothing"},
    };
    for (const Case& c : cases) {
        LightTables t;
        t.rc.isect.flags2 = c.flags2;
        t.rc.currentId = c.currentId;
        VUtils::addDiffuseAlbedoLightResults(t.rc, C(1.0f));
        EXPECT_EQ(t.rc.lightingMask, c.mask) << c.why;
        // A buffer is taken only when some light is written.
        EXPECT_EQ(t.allocator.handOuts(), c.mask ? 1u : 0u) << c.why;
        t.allocator.deleteLightingResult(t.rc.lightingResults);
    }
    // No tables: nothing, whatever the rest says.
    LightTables t;
    // Without light-list tables the call writes no light, whatever the flags, ids and masks say.
    t.rc.lightLists = nullptr;
    VUtils::addDiffuseAlbedoLightResults(t.rc, C(1.0f));
    EXPECT_EQ(t.rc.lightingMask, 0u);
}

}  // namespace
}  // namespace orv_test
