/*
 * Registers this program's strings and a dialog, and defines a descriptor whose block spans float,
 * int, bool, point, filename and combo-box parameters across two rollouts. TestObject gets its
 * block from that descriptor when it is constructed and keeps it as reference 0. It counts each
 * change message from the block and logs the parameter id the block last notified. Clone replaces
 * the copy's own block with one cloned through the remap directory, then copies the base data.
 * Recorder logs every message from its one target, asking a parameter block for its last notified
 * id only on change messages.
 */
#include "SdkFixtures.h"

#include <maxsdk/geom.h>
#include <winapi/module.h>
#include <winapi/resources.h>

namespace sdkfixtures {

namespace {

// Ids 10 to 15 are the parameter names below, 5 is the file filter kFile uses, and 33 to 35 are
// the items of kChoice. Dialog 200 holds controls 1000 to 1002.
const win::ResourceTable& programResources() {
    static const win::ResourceTable table = [] {
        win::ResourceTable t;
        t.strings = {{2, L"Parameters"},
                     {5, L"Orv files (*.orv)|*.orv|All files|*.*|"},
                     {7, L"seven"},
                     {8, L"a longer text"},
                     {10, L"Amount"},
                     {11, L"Count"},
                     {12, L"On"},
                     {13, L"Offset"},
                     {14, L"File"},
                     {15, L"Choice"},
                     {33, L"first"},
                     {34, L"second"},
                     {35, L"third"}};
        win::DialogTemplate d;
        d.cx = 100;
        d.cy = 40;
        d.style = WS_CHILD | WS_VISIBLE;
        d.controls = {{1000, L"EDIT", L"start", 5, 5, 50, 12, ES_READONLY},
                      {1002, L"COMBOBOX", L"", 5, 20, 50, 100, CBS_DROPDOWNLIST},
                      {1001, L"CustButton", L"...", 60, 5, 20, 12, WS_TABSTOP}};
        t.dialogs = {{200, d}};
        return t;
    }();
    return table;
}

win::ResourceRegistration registration(&programResources);

} // namespace

// A null module name gives the executable's own handle, which is where these resources are
// registered.
HINSTANCE self() { return GetModuleHandleW(nullptr); }

// With P_MULTIMAP, each parameter's p_ui begins with its map: 0 for amount, count and file, 1 for
// on, offset and choice.
TestClassDesc::TestClassDesc()
    : block(0, L"TestBlock", 2, this, P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP | P_VERSION,
            3,  // version
            0,  // reference
            2, 0, 0, 2, 0, 0, static_cast<ParamMap2UserDlgProc*>(nullptr), 1, 0, 2, 0, APPENDROLL_CLOSED,
            static_cast<ParamMap2UserDlgProc*>(nullptr), p_end) {
    block.AddParam(kAmount, L"amount", TYPE_FLOAT, P_ANIMATABLE, 10, p_default, 1.0, p_range, 0.0, 10.0, p_ui, 0,
                   TYPE_SPINNER, EDITTYPE_FLOAT, 1004, 1005, SPIN_AUTOSCALE, p_end);
    block.AddParam(kCount, L"count", TYPE_INT, 0, 11, p_default, 2, p_range, 1, 100, p_ui, 0, TYPE_SPINNER,
                   EDITTYPE_INT, 1021, 1022, SPIN_AUTOSCALE, p_end);
    block.AddParam(kOn, L"on", TYPE_BOOL, 0, 12, p_default, TRUE, p_ui, 1, TYPE_SINGLECHECKBOX, 1006, p_end);
    block.AddParam(kOffset, L"offset", TYPE_POINT3, P_ANIMATABLE, 13, p_default, Point3(0.0f, 0.0f, 0.0f), p_ui, 1,
                   TYPE_SPINNER, EDITTYPE_FLOAT, 1009, 1010, 1011, 1012, 1013, 1014, SPIN_AUTOSCALE, p_end);
    block.AddParam(kFile, L"file", TYPE_FILENAME, 0, 14, p_default, L"", p_ui, 0, TYPE_FILEOPENBUTTON, 1001,
                   p_file_types, 5, p_tooltip, 14, p_assetTypeID, 1, p_end);
    block.AddParam(kChoice, L"choice", TYPE_INT, 0, 15, p_default, 33, p_ui, 1, TYPE_INT_COMBOBOX, 1029, 3, 33, 34, 35,
                   p_items, 33, 34, 35, p_end);
    // Has no p_ui, so it shows in neither rollout. It reuses name string 10, and its lower end is
    // 1e-6.
    block.AddParam(kTiny, L"tiny", TYPE_FLOAT, 0, 10, p_default, 1.0, p_range, 1e-6, 1000.0, p_end);
}

Animatable* TestClassDesc::CreateInstance(BOOL) { return new TestObject; }

TestClassDesc& testClassDesc() {
    static TestClassDesc desc;
    return desc;
}

TestObject::TestObject() { testClassDesc().MakeAutoParamBlocks(this); }

void TestObject::SetReference(int index, ReferenceTarget* target) {
    if (index != 0) return;
    block = target && target->SuperClassFromDesc() == PARAMETER_BLOCK2_SUPER_CLASS ? static_cast<IParamBlock2*>(target)
                                                                                   : nullptr;
}

RefResult TestObject::OnReferenceChanged(const Interval&, ReferenceTarget* target, PartID&, RefMessage message) {
    // Only changes of the block are counted. Each one logs the block's last notified id, so tests
    // can see which parameter changed and in what order.
    if (message == REFMSG_CHANGE && target == block) {
        ++changes;
        changedIds.push_back(block->LastNotifyParamID());
    }
    return REF_SUCCEED;
}

ReferenceTarget* TestObject::Clone(RemapDir& remap) {
    auto* copy = new TestObject;
    // The new object already made its own block in its constructor. ReplaceReference swaps that
    // for the clone from remap before BaseClone copies the base data.
    copy->ReplaceReference(0, remap.CloneRef(block));
    BaseClone(this, copy, remap);
    return copy;
}

RefResult Recorder::OnReferenceChanged(const Interval& interval, ReferenceTarget* target, PartID&,
                                       RefMessage message) {
    // Stays -1 for every message that is not a change from a parameter block.
    ParamID last = -1;
    // A target being deleted is only partly there: ask it nothing then.
    if (message == REFMSG_CHANGE && target && target->SuperClassFromDesc() == PARAMETER_BLOCK2_SUPER_CLASS) {
        last = static_cast<IParamBlock2*>(target)->LastNotifyParamID();
    }
    messages.push_back({message, target, interval, last});
    return REF_SUCCEED;
}

} // namespace sdkfixtures
