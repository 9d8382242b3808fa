// References: targets that lose their last dependent go, dependents of a deleted target drop it,
// and change messages travel up the chain of dependents.
#include "SdkFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace sdkfixtures;

TEST(References, ReplacedBlockIsDeletedWhenNobodyElseHoldsIt) {
    TestObject object;
    IParamBlock2* first = object.block;
    {
        Recorder watcher(first);  // a second dependent keeps it alive
        object.ReplaceReference(0, CreateParameterBlock2(&testClassDesc().block, &object));
        EXPECT_EQ(watcher.target(), first);
        EXPECT_EQ(first->DependentCount(), 1);
    }
    // The watcher was the last dependent: the first block went with it (ASan would catch a leak).
    EXPECT_NE(object.block, first);
    EXPECT_EQ(object.block->DependentCount(), 1);
}

TEST(References, DependentsDropATargetThatIsDeleted) {
    auto* object = new TestObject;
    Recorder recorder(object);
    object->DeleteThis();
    EXPECT_EQ(recorder.target(), nullptr);
    ASSERT_FALSE(recorder.messages.empty());
    EXPECT_EQ(recorder.messages.back().message, REFMSG_TARGET_DELETED);
}

TEST(References, ChangeMessagesTravelToDependentsOfDependents) {
    auto* object = new TestObject;
    Recorder recorder(object);  // holds the object, which holds the block
    object->block->SetValue(kCount, 0, 4);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].target, object) << "passed on with the object as the sender";
    recorder.ReplaceReference(0, nullptr);  // the last dependent goes: the object is deleted
}

} // namespace
