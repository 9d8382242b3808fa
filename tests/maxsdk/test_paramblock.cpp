// Parameter definitions read from their tag lists, and blocks: defaults, limits, change
// messages, animation and validity, saving and loading by id, cloning and resetting.
#include "SdkFixtures.h"

#include <maxsdk/ioapi.h>
#include <maxsdk/paramblock2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace sdkfixtures;

// The guard turns animation mode on for a scope and sets it to FALSE on leaving, even on an early
// assertion return. It does not restore whatever mode was set before.
struct AnimateGuard {
    explicit AnimateGuard(bool on) { SetAnimateMode(on); }
    ~AnimateGuard() { SetAnimateMode(FALSE); }
};

TEST(ParamBlockDesc, BlockArgumentsFollowTheFlags) {
    ParamBlockDesc2& d = testClassDesc().block;
    EXPECT_TRUE(d.Error().empty()) << d.Error();
    EXPECT_EQ(d.version, 3);
    EXPECT_EQ(d.refNo, 0);
    // The block has two maps, and map 1's rollup is asked to start closed.
    ASSERT_EQ(d.maps.size(), 2u);
    EXPECT_EQ(d.maps[1].id, 1);
    EXPECT_EQ(d.maps[1].rollupFlags, static_cast<int>(APPENDROLL_CLOSED));
    // Looking up id 0 on the class descriptor finds the same block object the test reads directly.
    EXPECT_EQ(testClassDesc().GetParamBlockDescByID(0), &d);
}

TEST(ParamBlockDesc, EveryTagIsReadWithItsValues) {
    ParamBlockDesc2& d = testClassDesc().block;
    ASSERT_EQ(d.Count(), 7);
    const ParamDef* offset = d.GetParamDef(kOffset);
    ASSERT_NE(offset, nullptr);
    // The Point3 keeps its six control ids in the order the tag list gave them.
    EXPECT_EQ(offset->controlIds, (std::vector<int>{1009, 1010, 1011, 1012, 1013, 1014}));
    EXPECT_EQ(offset->scale, SPIN_AUTOSCALE);
    const ParamDef* file = d.GetParamDef(kFile);
    // tags records every tag read, in list order, so the test can confirm the whole list was
    // consumed.
    EXPECT_EQ(file->tags, (std::vector<int>{p_default, p_ui, p_file_types, p_tooltip, p_assetTypeID}));
    EXPECT_EQ(file->fileTypes, 5);
    EXPECT_EQ(file->assetType, 1);
    const ParamDef* choice = d.GetParamDef(kChoice);
    EXPECT_EQ(choice->itemStrings, (std::vector<int>{33, 34, 35}));
    // The item values equal the string ids here. The parameter map test shows that choosing
    // position 2 stores 35.
    EXPECT_EQ(choice->itemValues, (std::vector<int>{33, 34, 35}));
    // An id that is not in the list gives null rather than a default definition.
    EXPECT_EQ(d.GetParamDef(99), nullptr);
}

TEST(ParamBlockDesc, AMalformedListIsReportedAndLeavesTheParameterOut) {
    TestClassDesc scratch;
    // The list is reported through Error, and id 20 is not added, so no partly read definition is
    // left behind.
    scratch.block.AddParam(20, L"bad", TYPE_POINT3, 0, 10, p_range, 0, 1, p_end);
    EXPECT_FALSE(scratch.block.Error().empty());
    EXPECT_EQ(scratch.block.GetParamDef(20), nullptr);
}

TEST(ParamBlock, NewBlockHoldsTheDefaults) {
    TestObject object;
    IParamBlock2* b = object.block;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetFloat(kAmount), 1.0f);
    EXPECT_EQ(b->GetInt(kCount), 2);
    EXPECT_EQ(b->GetInt(kOn), 1);
    EXPECT_EQ(b->GetPoint3(kOffset), Point3(0, 0, 0));
    EXPECT_EQ(std::wstring(b->GetStr(kFile)), L"");
    EXPECT_EQ(b->GetInt(kChoice), 33);
    EXPECT_EQ(object.changes, 0) << "making a block sends nothing";
}

TEST(ParamBlock, ValuesOutsideTheRangeOrOfAnotherTypeAreRefused) {
    TestObject object;
    IParamBlock2* b = object.block;
    struct Case {
        // Each case is a capture-less lambda, which converts to this plain function pointer.
        BOOL (*set)(IParamBlock2*);
        BOOL accepted;
        const char* why;
    };
    const Case cases[] = {
        {[](IParamBlock2* p) { return p->SetValue(kCount, 0, 100); }, TRUE, "upper limit"},
        {[](IParamBlock2* p) { return p->SetValue(kCount, 0, 101); }, FALSE, "above the upper limit"},
        {[](IParamBlock2* p) { return p->SetValue(kCount, 0, 0); }, FALSE, "below the lower limit"},
        {[](IParamBlock2* p) { return p->SetValue(kAmount, 0, 10.0f); }, TRUE, "float upper limit"},
        {[](IParamBlock2* p) { return p->SetValue(kAmount, 0, 10.001f); }, FALSE, "above the float limit"},
        {[](IParamBlock2* p) { return p->SetValue(kTiny, 0, 1e-6f); }, TRUE, "the float limit typed in single precision"},
        {[](IParamBlock2* p) { return p->SetValue(kTiny, 0, 0.0f); }, FALSE, "zero below a positive minimum"},
        {[](IParamBlock2* p) { return p->SetValue(kAmount, 0, std::nanf("")); }, FALSE, "NaN lies in no range"},
        {[](IParamBlock2* p) { return p->SetValue(kTiny, 0, std::numeric_limits<float>::infinity()); }, FALSE,
         "infinity above the upper limit"},
        {[](IParamBlock2* p) { return p->SetValue(kAmount, 0, 1); }, FALSE, "an int for a float"},
        {[](IParamBlock2* p) { return p->SetValue(kOffset, 0, Point3(-1e9f, 0, 1e9f)); }, TRUE, "no limits"},
        {[](IParamBlock2* p) { return p->SetValue(77, 0, 1); }, FALSE, "unknown id"},
    };
    // The cases run in order on one block. Four are accepted: count 100, amount 10, tiny 1e-6 and
    // the offset. That gives the 4 messages, and count ends at 100 because 101 and 0 are refused
    // afterwards.
    for (const Case& c : cases) EXPECT_EQ(c.set(b), c.accepted) << c.why;
    EXPECT_EQ(b->GetInt(kCount), 100) << "refused values change nothing";
    EXPECT_EQ(object.changes, 4) << "only accepted values send a message";
}

TEST(ParamBlock, EverySetTellsTheDependentsWhichParameterAndWhen) {
    TestObject object;
    Recorder recorder(object.block);
    // Setting the same value twice at time 320 still produces two messages.
    object.block->SetValue(kCount, 320, 5);
    object.block->SetValue(kCount, 320, 5);
    ASSERT_EQ(recorder.messages.size(), 2u) << "an unchanged value is still announced";
    EXPECT_EQ(recorder.messages[0].message, REFMSG_CHANGE);
    EXPECT_EQ(recorder.messages[0].lastNotified, kCount);
    // The message's interval is the single instant of the set time, 320 to 320.
    EXPECT_EQ(recorder.messages[0].interval, Interval(320, 320));
    EXPECT_EQ(object.changedIds, (std::vector<ParamID>{kCount, kCount}));
}

TEST(ParamBlock, AnimatedValuesInterpolateAndNarrowTheValidity) {
    TestObject object;
    IParamBlock2* b = object.block;
    {
        AnimateGuard animate(true);
        b->SetValue(kAmount, 0, 2.0f);
        b->SetValue(kAmount, 100, 4.0f);
        b->SetValue(kTiny, 100, 5.0f);  // not animatable either
        b->SetValue(kCount, 0, 3);  // not animatable: stays constant
    }
    // Amount has keys at 0 and 100; the sets of tiny and count made none.
    EXPECT_EQ(b->KeyCount(kAmount), 2);
    EXPECT_EQ(b->KeyCount(kCount), 0);
    EXPECT_EQ(b->KeyCount(kTiny), 0);
    struct Case {
        TimeValue t;
        float value;
        Interval valid;
        const char* why;
    };
    const Case cases[] = {
        {50, 3.0f, Interval(50, 50), "between keys: valid at that instant only"},
        {-10, 2.0f, Interval(TIME_NegInfinity, 0), "before the first key: the first value"},
        {200, 4.0f, Interval(100, TIME_PosInfinity), "after the last key: the last value"},
    };
    // At 50, halfway between 2 at time 0 and 4 at time 100, the value is 3, and validity shrinks
    // to that instant. Outside the keys the end value holds, and validity runs to infinity on that
    // side.
    for (const Case& c : cases) {
        float v = 0.0f;
        Interval valid = FOREVER;
        ASSERT_TRUE(b->GetValue(kAmount, c.t, v, valid));
        EXPECT_FLOAT_EQ(v, c.value) << c.why;
        EXPECT_EQ(valid, c.valid) << c.why;
    }
    int count = 0;
    Interval valid = FOREVER;
    b->GetValue(kCount, 50, count, valid);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(valid, FOREVER) << "constant values do not narrow";
    // With keys, a later set without animation mode still sets a key at its time.
    b->SetValue(kAmount, 50, 10.0f);
    // The new key at 50 falls between the existing ones, giving three.
    EXPECT_EQ(b->KeyCount(kAmount), 3);
    EXPECT_FLOAT_EQ(b->GetFloat(kAmount, 50), 10.0f);
}

TEST(ParamBlock, SavedAndLoadedByParameterIdWithoutMessages) {
    TestObject source;
    IParamBlock2* b = source.block;
    // These sets at time 0 happen outside animation mode, so they store constants.
    b->SetValue(kAmount, 0, 7.25f);
    b->SetValue(kCount, 0, 42);
    b->SetValue(kOn, 0, 0);
    b->SetValue(kOffset, 0, Point3(1.5f, -2.0f, 3.0f));
    b->SetValue(kFile, 0, L"/x/\u00e9.orv");
    {
        AnimateGuard animate(true);
        // Animating the offset at time 10 keeps its time-0 value as a first key.
        b->SetValue(kOffset, 10, Point3(9, 9, 9));
    }
    MemorySave out;
    ASSERT_EQ(b->Save(&out), IO_OK);
    // Depth 0 confirms that Save closed every chunk it opened.
    EXPECT_EQ(out.openChunkDepth(), 0);

    TestObject target;
    // The recorder is attached before Load so that any message sent while loading is caught.
    Recorder recorder(target.block);
    MemoryLoad in(out.bytes());
    ASSERT_EQ(target.block->Load(&in), IO_OK);
    EXPECT_TRUE(recorder.messages.empty()) << "loading must not announce parameter changes";
    EXPECT_EQ(target.block->GetFloat(kAmount), 7.25f);
    EXPECT_EQ(target.block->GetInt(kCount), 42);
    EXPECT_EQ(target.block->GetInt(kOn), 0);
    EXPECT_EQ(target.block->KeyCount(kOffset), 2) << "animating away from 0 keeps the old value at 0";
    EXPECT_EQ(target.block->GetPoint3(kOffset, 0), Point3(1.5f, -2.0f, 3.0f));
    EXPECT_EQ(target.block->GetPoint3(kOffset, 10), Point3(9, 9, 9));
    EXPECT_EQ(std::wstring(target.block->GetStr(kFile)), L"/x/\u00e9.orv");
}

TEST(ParamBlock, DamagedStreamsFailWithoutCrashing) {
    TestObject source;
    MemorySave out;
    ASSERT_EQ(source.block->Save(&out), IO_OK);
    const std::vector<std::uint8_t> bytes = out.bytes();
    // The stream is cut at 3 bytes, at half, and one byte short, and each load must fail.
    for (std::size_t cut : {std::size_t(3), bytes.size() / 2, bytes.size() - 1}) {
        // A fresh target for each cut keeps one failed load from affecting the next.
        TestObject target;
        MemoryLoad in(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_EQ(target.block->Load(&in), IO_ERROR) << "cut at " << cut;
    }
}

// A stream in which an int parameter holds a number no int can hold (plain or as a key) is
// damaged: the load fails instead of converting it.
TEST(ParamBlock, LoadedIntsOutsideTheIntRangeFailTheLoad) {
    // The cases straddle the int32 range: 2147483647 and -2147483648 fit, 2147483648 is one past.
    // NaN and infinity fit no range.
    const struct {
        double stored;
        bool loads;
        const char* why;
    } cases[] = {{2147483647.0, true, "largest int"},
                 {-2147483648.0, true, "smallest int"},
                 {2147483648.0, false, "one above the largest int"},
                 {-1e300, false, "far below"},
                 {std::nan(""), false, "NaN"},
                 {std::numeric_limits<double>::infinity(), false, "infinity"}};
    for (const auto& c : cases) {
        TestObject source;
        // Setting count to 1 puts a known stored 1.0 in the stream to search for.
        source.block->SetValue(kCount, 0, 1);
        MemorySave out;
        ASSERT_EQ(source.block->Save(&out), IO_OK);
        std::vector<std::uint8_t> bytes = out.bytes();
        // The count's stored 1.0 follows its id and type in the stream; it is overwritten in place.
        std::uint8_t one[sizeof(double)];
        const double oneValue = 1.0;
        std::memcpy(one, &oneValue, sizeof one);
        std::size_t at = std::string::npos;
        const std::int16_t id = kCount;
        const std::int32_t type = TYPE_INT;
        // Matching id, type and value together avoids landing on some other 1.0 in the stream. The
        // bytes are copied in native order, as Save writes them.
        std::uint8_t head[sizeof id + sizeof type + sizeof(double)];
        std::memcpy(head, &id, sizeof id);
        std::memcpy(head + sizeof id, &type, sizeof type);
        std::memcpy(head + sizeof id + sizeof type, one, sizeof one);
        // Only the first match is taken. at then points past the id and type, at the double.
        for (std::size_t i = 0; i + sizeof head <= bytes.size() && at == std::string::npos; ++i)
            if (std::memcmp(bytes.data() + i, head, sizeof head) == 0) at = i + sizeof id + sizeof type;
        ASSERT_NE(at, std::string::npos) << "the count's value in the stream";
        std::memcpy(bytes.data() + at, &c.stored, sizeof c.stored);

        TestObject target;
        MemoryLoad in(bytes);
        EXPECT_EQ(target.block->Load(&in), c.loads ? IO_OK : IO_ERROR) << c.why;
        if (c.loads) {
            // A value that loads must come back exactly as stored.
            EXPECT_EQ(double(target.block->GetInt(kCount)), c.stored) << c.why;
        }
    }
}

TEST(ParamBlock, CloneCopiesValuesSilentlyAndResetSendsOneMessage) {
    TestObject source;
    source.block->SetValue(kCount, 0, 9);
    RemapDir remap;
    // Clone returns a new object, which the unique_ptr then owns.
    std::unique_ptr<TestObject> copy(static_cast<TestObject*>(source.Clone(remap)));
    EXPECT_EQ(copy->block->GetInt(kCount), 9);
    EXPECT_EQ(copy->changes, 0);
    EXPECT_NE(copy->block, source.block);
    // The remap directory counts every clone it sees: the object and its block.
    EXPECT_EQ(remap.BaseCloneCount(), 2) << "block and object";

    Recorder recorder(source.block);
    // Reset restores the default 2 and sends a single message, whose lastNotified is -1 rather
    // than a parameter id.
    testClassDesc().Reset(&source);
    EXPECT_EQ(source.block->GetInt(kCount), 2);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].lastNotified, -1);
}

} // namespace
