// What the SDK tests share: this program's resources, a class descriptor with a block definition
// of every parameter type, an object that owns such a block, and a dependent that records the
// messages it receives.
#pragma once

#include <maxsdk/classdesc.h>
#include <maxsdk/paramblock2.h>
#include <maxsdk/parammap2.h>
#include <maxsdk/reference.h>

#include <vector>

namespace sdkfixtures {

// This program's module handle (its resources are those of SdkFixtures.cpp).
HINSTANCE self();

enum TestParam : ParamID { kAmount = 1, kCount = 2, kOn = 3, kOffset = 4, kFile = 5, kChoice = 6, kTiny = 7 };

class TestClassDesc : public ClassDesc2 {
public:
    TestClassDesc();
    int IsPublic() override { return TRUE; }
    Animatable* CreateInstance(BOOL loading) override;
    const MCHAR* InternalClassName() override { return L"TestObject"; }
    SClass_ID SuperClassCode() override { return REF_TARGET_SUPER_CLASS; }
    Class_ID InstanceClassID() override { return Class_ID(0x1234, 0x5678); }
    HINSTANCE HInstance() override { return self(); }

    ParamBlockDesc2 block;
};

TestClassDesc& testClassDesc();

// Holds its block as reference 0 and counts the change messages of the block.
class TestObject : public ReferenceTarget {
public:
    TestObject();
    SClass_ID SuperClassFromDesc() override { return REF_TARGET_SUPER_CLASS; }
    Class_ID ClassID() override { return testClassDesc().InstanceClassID(); }
    int NumRefs() override { return 1; }
    ReferenceTarget* GetReference(int index) override { return index == 0 ? block : nullptr; }
    void SetReference(int index, ReferenceTarget* target) override;
    RefResult OnReferenceChanged(const Interval&, ReferenceTarget* target, PartID&, RefMessage message) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    IParamBlock2* block = nullptr;
    int changes = 0;
    std::vector<ParamID> changedIds;
};

// References one target and records every message.
class Recorder : public ReferenceMaker {
public:
    struct Message {
        RefMessage message;
        ReferenceTarget* target;
        Interval interval;
        ParamID lastNotified;
    };
    explicit Recorder(ReferenceTarget* target) { ReplaceReference(0, target); }
    SClass_ID SuperClassFromDesc() override { return 0; }
    int NumRefs() override { return 1; }
    ReferenceTarget* GetReference(int index) override { return index == 0 ? target_ : nullptr; }
    void SetReference(int index, ReferenceTarget* target) override {
        if (index == 0) target_ = target;
    }
    RefResult OnReferenceChanged(const Interval& interval, ReferenceTarget* target, PartID&,
                                 RefMessage message) override;
    ReferenceTarget* target() const { return target_; }

    std::vector<Message> messages;

private:
    ReferenceTarget* target_ = nullptr;
};

} // namespace sdkfixtures
