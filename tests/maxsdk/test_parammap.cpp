// Parameter maps in the host's material editor: generated rollouts, controls that show the
// block's values, user input that sets them, the user procedure's turn, destruction.
#include "SdkFixtures.h"

#include <maxhost/materialeditor.h>
#include <maxsdk/parammap2.h>
#include <vraymax/pb2template.h>
#include <winapi/dialogs.h>
#include <winapi/userinput.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sdkfixtures;

// Only WM_COMMAND gets answer back, so a test can make the procedure claim commands. DeleteThis
// only counts, because the procedure is a Rollout member and must not free itself.
struct RecordingProc : ParamMap2UserDlgProc {
    std::vector<UINT> messages;
    int updates = 0;
    int deletes = 0;
    INT_PTR answer = FALSE;
    INT_PTR HandleMessage(TimeValue, IParamMap2*, HWND, UINT message, WPARAM, LPARAM) override {
        messages.push_back(message);
        return message == WM_COMMAND ? answer : FALSE;
    }
    void Update(TimeValue, Interval&, IParamMap2*) override { ++updates; }
    void DeleteThis() override { ++deletes; }
};

// Members are destroyed in reverse order after the destructor body. The map is therefore destroyed
// first, before the procedure, editor and object it refers to.
struct Rollout {
    explicit Rollout(MapID id, DWORD flags = 0) {
        // The template is generated 217 units wide for the given map of the object's block.
        dialog = generator.GenerateTemplate(id, object.block, L"Rollout", 217, 1);
        map = CreateMParamMap2(id, object.block, &editor, self(), editor.window(), nullptr, nullptr, dialog, L"Rollout",
                               flags, &proc);
    }
    ~Rollout() {
        DestroyMParamMap2(map);
        generator.ReleaseDlgTemplate(dialog);
    }
    // Controls are found by id in the map's dialog window.
    HWND control(int id) const { return GetDlgItem(map->GetHWnd(), id); }

    TestObject object;
    maxhost::MaterialEditor editor;
    Pb2TemplateGenerator generator;
    RecordingProc proc;
    win::DialogTemplate* dialog = nullptr;
    IParamMap2* map = nullptr;
};

TEST(Pb2Template, OneRowPerParameterOfTheMapWithItsControlIds) {
    TestObject object;
    Pb2TemplateGenerator generator;
    win::DialogTemplate* map1 = generator.GenerateTemplate(1, object.block, L"Second", 217, 1);
    ASSERT_NE(map1, nullptr);
    EXPECT_EQ(map1->cx, 217);
    std::vector<int> ids;
    std::vector<std::wstring> labels;
    for (const win::DialogControl& c : map1->controls) {
        // Labels carry negative ids; every other control carries one of the parameter's control
        // ids.
        if (c.id >= 0) ids.push_back(c.id);
        else labels.push_back(c.text);
    }
    // Map 1 holds on (1006), the offset's six ids and choice (1029).
    EXPECT_EQ(ids, (std::vector<int>{1006, 1009, 1010, 1011, 1012, 1013, 1014, 1029}));
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"On", L"Offset", L"Choice"})) << "labels are the local names";
    EXPECT_EQ(Pb2TemplateGenerator::LiveTemplates(), 1);
    generator.ReleaseDlgTemplate(map1);
    EXPECT_EQ(Pb2TemplateGenerator::LiveTemplates(), 0);
}

TEST(ParamMaps, RolloutShowsTheValuesAndStartsRolledUpWhenAsked) {
    Rollout r(1, APPENDROLL_CLOSED);
    ASSERT_NE(r.map, nullptr);
    const maxhost::MaterialEditor::Rollup* rollup = r.editor.rollup(L"Rollout");
    ASSERT_NE(rollup, nullptr);
    EXPECT_TRUE(rollup->rolledUp);
    EXPECT_EQ(rollup->category, ROLLUP_CAT_STANDARD);
    // On's default 1 shows as checked, and choice's default 33 is the item at position 0.
    EXPECT_EQ(SendMessageW(r.control(1006), BM_GETCHECK, 0, 0), BST_CHECKED);
    HWND combo = r.control(1029);
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(combo->items[1].text, L"second");
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
    ASSERT_FALSE(r.proc.messages.empty());
    EXPECT_EQ(r.proc.messages.front(), WM_INITDIALOG);
    // Creating the map runs one Update.
    EXPECT_EQ(r.proc.updates, 1);
}

TEST(ParamMaps, UserInputSetsTheParameters) {
    Rollout r0(0);
    // The count's limit is 100, and edit 1021 shows the clamped value.
    win::user::setSpinnerValue(r0.control(1022), 250.0);  // clamped to the count's limit
    EXPECT_EQ(r0.object.block->GetInt(kCount), 100);
    EXPECT_EQ(r0.control(1021)->text, L"100");
    win::user::setSpinnerValue(r0.control(1005), 2.5);
    EXPECT_EQ(r0.object.block->GetFloat(kAmount), 2.5f);
    // The dialog's answer is queued first, and clicking button 1001 then opens the dialog and
    // stores the path.
    win::answerNextOpenFileDialog(L"/data/m.orv");
    win::user::clickButton(r0.control(1001));
    EXPECT_EQ(std::wstring(r0.object.block->GetStr(kFile)), L"/data/m.orv");
    EXPECT_EQ(win::lastOpenFileDialogFilter(), L"Orv files (*.orv)|*.orv|All files|*.*|");

    Rollout r1(1);
    win::user::clickButton(r1.control(1006));
    EXPECT_EQ(r1.object.block->GetInt(kOn), 0);
    win::user::selectComboItem(r1.control(1029), 2);
    EXPECT_EQ(r1.object.block->GetInt(kChoice), 35) << "the item's value, not its position";
    win::user::setSpinnerValue(r1.control(1012), -3.0);
    // Only the y spinner moved, so x and z keep their default 0.
    EXPECT_EQ(r1.object.block->GetPoint3(kOffset), Point3(0, -3, 0));
}

TEST(ParamMaps, AProcedureThatHandlesACommandKeepsTheMapOut) {
    Rollout r(1);
    // With TRUE answered for WM_COMMAND, the map leaves on at its default 1.
    r.proc.answer = TRUE;
    win::user::clickButton(r.control(1006));
    EXPECT_EQ(r.object.block->GetInt(kOn), 1);
}

TEST(ParamMaps, ChangesMakeTheRolloutStaleUntilTheEditorRedraws) {
    Rollout r(1);
    EXPECT_FALSE(r.map->IsInvalid());
    // A set marks the map invalid, but the controls keep their old state until the editor
    // refreshes.
    r.object.block->SetValue(kOn, 0, 0);
    EXPECT_TRUE(r.map->IsInvalid());
    EXPECT_EQ(SendMessageW(r.control(1006), BM_GETCHECK, 0, 0), BST_CHECKED) << "not redrawn yet";
    r.editor.refresh();
    EXPECT_EQ(SendMessageW(r.control(1006), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // Two updates: one at creation and one from the refresh.
    EXPECT_EQ(r.proc.updates, 2);
    // Invalidating through the descriptor also marks the map, and the descriptor records the id
    // last.
    testClassDesc().InvalidateUI(&testClassDesc().block, kOn, -1);
    EXPECT_TRUE(r.map->IsInvalid());
    ASSERT_FALSE(testClassDesc().Invalidations().empty());
    EXPECT_EQ(testClassDesc().Invalidations().back().id, kOn);
}

TEST(ParamMaps, DestroyingRemovesTheRolloutAndTellsTheProcedure) {
    const int windowsBefore = win::liveWindowCount();
    {
        Rollout r(0);
        ASSERT_EQ(r.editor.rollups().size(), 1u);
        // The map is destroyed early. Setting it to null afterwards means the Rollout destructor
        // gets null instead of the destroyed map.
        DestroyMParamMap2(r.map);
        EXPECT_EQ(r.proc.deletes, 1);
        EXPECT_TRUE(r.editor.rollups().empty());
        r.map = nullptr;
    }
    // The window count returns to where it started once the Rollout is gone.
    EXPECT_EQ(win::liveWindowCount(), windowsBefore);
    EXPECT_EQ(liveParamMapCount(), 0);
}

TEST(ParamMaps, AMapOutlivingItsBlockHoldsNone) {
    maxhost::MaterialEditor editor;
    auto* object = new TestObject;
    // This map comes from resource 200 rather than a generated template, and has no user
    // procedure.
    IParamMap2* map = CreateMParamMap2(0, object->block, &editor, self(), editor.window(), nullptr, nullptr, 200,
                                       L"Resource", 0, nullptr);
    ASSERT_NE(map, nullptr);
    // Deleting the object while the map lives makes the map drop its block pointer.
    object->DeleteThis();
    EXPECT_EQ(map->GetParamBlock(), nullptr);
    map->UpdateUI(0);  // nothing to show, nothing to crash on
    DestroyMParamMap2(map);
}

} // namespace
