// The parameter dialogs through max-host's material editor: rollouts and their resources, the
// file-name display, the material and texture lists, and a dialog moved to other objects.
#include "MaxFixtures.h"

#include <materialdata/DecoderPool.h>
#include <vraymax/pb2template.h>
#include <winapi/dialogs.h>
#include <winapi/gdi.h>
#include <winapi/userinput.h>
#include <winapi/window.h>

#include <algorithm>
#include <set>

namespace {

using namespace maxfixtures;

// Collects the visible text of each combo item in list order, so a whole list can be checked with
// one comparison. Item data is left out.
std::vector<std::wstring> items(HWND combo) {
    std::vector<std::wstring> texts;
    for (const win::ComboItem& item : combo->items) texts.push_back(item.text);
    return texts;
}

// Gathers the id of every descendant control, however deeply nested, and skips ids of zero or
// below. A rollout's controls can then be compared as an unordered set.
std::set<int> controlIds(HWND rollout) {
    std::set<int> ids;
    for (HWND w : win::descendants(rollout)) {
        if (w->id > 0) ids.insert(w->id);
    }
    return ids;
}

// Returns the current position as the combo reports it. CB_ERR means no item is selected.
LRESULT selection(HWND combo) { return SendMessageW(combo, CB_GETCURSEL, 0, 0); }

// Checks the material dialog: three rollouts in a fixed order and fold state, the exact control
// set of each rollout, and the colour-space strings in the Advanced rollout.
TEST(MaxOrvDialogs, MaterialDialogRollouts) {
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    maxhost::MaterialEditor editor;
    ASSERT_NE(editor.open(m), nullptr);
    const auto& rollups = editor.rollups();
    ASSERT_EQ(rollups.size(), 3u);
    EXPECT_EQ(rollups[0].title, L"Orv File");
    EXPECT_EQ(rollups[1].title, L"UV Coordinates");
    EXPECT_EQ(rollups[2].title, L"Advanced");
    EXPECT_FALSE(rollups[0].rolledUp);
    EXPECT_FALSE(rollups[1].rolledUp);
    EXPECT_TRUE(rollups[2].rolledUp) << "Advanced starts rolled up";
    for (const auto& r : rollups) EXPECT_EQ(r.category, 4000);
    // The file rollout is resource 101: 217 by 80, six controls, no texture list.
    HWND file = rollups[0].window;
    EXPECT_EQ(file->cx, 217);
    EXPECT_EQ(file->cy, 80);
    // This is an exact set comparison, so any extra or missing id in the file rollout fails the
    // test. Control 1028, the texture list, must not exist in a material's file rollout.
    EXPECT_EQ(controlIds(file), (std::set<int>{1000, 1001, 1002, 1027}));
    EXPECT_EQ(GetDlgItem(file, 1028), nullptr);
    EXPECT_EQ(controlIds(rollups[1].window), (std::set<int>{1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014}));
    EXPECT_EQ(controlIds(rollups[2].window), (std::set<int>{1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1029}));
    EXPECT_EQ(rollups[1].window->cx, 217);
    // The order of these strings matters: the host-object tests expect the key's colour space to
    // follow the chosen id along this list.
    EXPECT_EQ(items(GetDlgItem(rollups[2].window, 1029)),
              (std::vector<std::wstring>{L"sRGB,E", L"ACEScg,E", L"AdobeRGB,E", L"WideGamutRGB,E", L"Rec2020,E", L"P3,E"}));
    // The displacement parameters appear in no rollout.
    for (const auto& r : rollups) {
        // Ids 1015 to 1018 must be absent from every rollout, not just from one of them.
        for (int id : {1015, 1016, 1017, 1018}) EXPECT_EQ(controlIds(r.window).count(id), 0u) << id;
    }
    // The editor is still open at this point. The generated templates must therefore be released
    // as soon as the rollouts exist, not only when the dialog closes.
    EXPECT_EQ(Pb2TemplateGenerator::LiveTemplates(), 0) << "generated templates are released";
}

// The texture's file rollout is the taller resource and carries list 1028. Each item pairs a name
// with the channel stored in texture_id, and a position is not its channel: Normal Map is fifth
// but carries 2.
TEST(MaxOrvDialogs, TextureDialogHasTheTextureListWithChannelsAsItemData) {
    Objects o;
    TestOrvTexture* t = o.newTexture();
    maxhost::MaterialEditor editor;
    editor.open(t);
    HWND file = editor.rollup(L"Orv File")->window;
    EXPECT_EQ(file->cy, 96) << "resource 102";
    HWND list = GetDlgItem(file, 1028);
    ASSERT_NE(list, nullptr);
    const std::vector<std::pair<std::wstring, LPARAM>> expected = {
        {L"Diffuse Color", 0}, {L"Specular Color", 1}, {L"Roughness", 3}, {L"Anisotropy Rotation", 4},
        {L"Normal Map", 2}, {L"Displacement", 8}, {L"Clear-coat normal", 5}, {L"Clear-coat roughness (outer)", 6},
        {L"Clear-coat roughness (inner)", 7}, {L"Fresnel", 9}, {L"Sheen Color", 10}, {L"Sheen Roughness", 11},
        {L"Transparency Color", 12}, {L"Alpha", 13}};
    // The size is asserted first so that the loop below never indexes past the end of the list.
    ASSERT_EQ(list->items.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list->items[i].text, expected[i].first);
        EXPECT_EQ(list->items[i].data, expected[i].second) << "item " << i;
    }
    // The selection is found by item data: texture_id 0 matches the data of the first item.
    EXPECT_EQ(selection(list), 0) << "texture_id 0 selects Diffuse Color";
    EXPECT_EQ(controlIds(editor.rollup(L"Advanced")->window), (std::set<int>{1026}));
}

// Choosing an item stores its data, not its position, in texture_id. The cases jump around the
// list so that mixing up the two fails: position 4 stores 2. The last case returns to the first
// item.
TEST(MaxOrvDialogs, ChoosingATextureStoresItsChannel) {
    Objects o;
    TestOrvTexture* t = o.newTexture();
    maxhost::MaterialEditor editor;
    editor.open(t);
    HWND list = editor.control(L"Orv File", 1028);
    struct Case {
        int position;
        const wchar_t* stored;
        const char* why;
    };
    const Case cases[] = {
        {4, L"2", "Normal Map, fifth in the list"},
        {5, L"8", "Displacement, sixth"},
        {13, L"13", "Alpha, last"},
        {0, L"0", "Diffuse Color, first"},
    };
    for (const Case& c : cases) {
        // This is asserted so that a selection that did not happen stops the test before a stale
        // texture_id is compared.
        ASSERT_TRUE(win::user::selectComboItem(list, c.position));
        EXPECT_EQ(get(t, L"texture_id"), c.stored) << c.why;
    }
    // A texture_id that no item carries leaves the list without a selection.
    set(t, L"texture_id", L"14");
    // A parameter set outside the dialog shows in the list only after a refresh. That is why each
    // set below is followed by one.
    editor.refresh();
    EXPECT_EQ(selection(list), CB_ERR);
    set(t, L"texture_id", L"8");
    editor.refresh();
    // Channel 8 is carried by Displacement, the sixth item, so the selection is position 5.
    EXPECT_EQ(selection(list), 5);
}

// Counts live icons around a scope. Opening the material dialog must add exactly one icon, and
// leaving the scope, which destroys the editor and the objects, must bring the count back.
TEST(MaxOrvDialogs, FileRolloutShowsItsIconAndReleasesIt) {
    const int iconsBefore = win::liveGdiObjects().icons;
    {
        Objects o;
        maxhost::MaterialEditor editor;
        editor.open(o.newMaterial());
        HWND file = editor.rollup(L"Orv File")->window;
        // This is the fallback for the loop. If no descendant holds an icon, picture stays on the
        // title and the ASSERT below fails.
        HWND picture = win::findDescendant(file, L"STATIC");
        // The first STATIC child is the title; the icon control is the one with an icon.
        for (HWND w : win::descendants(file)) {
            if (w->icon) picture = w;
        }
        ASSERT_NE(picture->icon, nullptr);
        EXPECT_EQ(picture->style, 0x50000003u);
        EXPECT_EQ(picture->x, 5);
        EXPECT_EQ(picture->cx, 64);
        EXPECT_EQ(picture->icon->width, 64);
        EXPECT_EQ(win::liveGdiObjects().icons, iconsBefore + 1);
    }
    EXPECT_EQ(win::liveGdiObjects().icons, iconsBefore) << "the icon goes with the rollout";
}

// The test has two parts. First, fileNameForDisplay is called on chosen paths. Second, control
// 1000 is checked before and after a file is picked through the browse button.
TEST(MaxOrvDialogs, FileNameDisplayShowsNameAndExtension) {
    struct Case {
        std::wstring path;
        std::wstring shown;
        const char* why;
    };
    // 300 characters, so the shown name must come through untruncated.
    const std::wstring longName(300, L'n');
    const Case cases[] = {
        {L"C:\\Materials\\Cars\\paint.orv", L"paint.orv", "drive and directories dropped"},
        {L"/data/materials/leather.v2.orv", L"leather.v2.orv", "only the last dot starts the extension"},
        {L"/data/" + longName + L".orv", longName + L".orv", "a name longer than the buffers is shown whole"},
        {L"plain", L"plain", "no directory"},
    };
    for (const Case& c : cases) EXPECT_EQ(fileNameForDisplay(c.path), c.shown) << c.why;

    TempDir dir;
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    maxhost::MaterialEditor editor;
    editor.open(m);
    HWND shown = editor.control(L"Orv File", 1000);
    EXPECT_EQ(shown->text, L"");
    const std::wstring file = dir.writeMaterials("shown.orv", {L"A"});
    // The next open-file dialog is answered with this path, so clicking button 1001 sets filename
    // without any user.
    win::answerNextOpenFileDialog(file);
    win::user::clickButton(editor.control(L"Orv File", 1001));
    EXPECT_EQ(get(m, L"filename"), file);
    EXPECT_EQ(win::lastOpenFileDialogFilter(), L"Orv files (*.orv)|*.orv|All files|*.*|");
    // filename changed at the click, but control 1000 shows the new name only after this refresh.
    editor.refresh();
    EXPECT_EQ(shown->text, L"shown.orv");
}

// The material list follows filename. With no file it is empty and has no selection. After a
// refresh it lists every material, with the unnamed one under unnamedMaterialName(1).
TEST(MaxOrvDialogs, MaterialListFollowsTheFileAndSetsTheIndex) {
    TempDir dir;
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    maxhost::MaterialEditor editor;
    editor.open(m);
    HWND list = editor.control(L"Orv File", 1002);
    EXPECT_TRUE(list->items.empty()) << "no file, no materials";
    EXPECT_EQ(selection(list), CB_ERR);
    set(m, L"filename", dir.writeMaterials("m.orv", {L"Red", L"", L"Blue"}));
    editor.refresh();
    EXPECT_EQ(items(list), (std::vector<std::wstring>{L"Red", unnamedMaterialName(1), L"Blue"}));
    EXPECT_EQ(selection(list), 0);
    set(m, L"representation_index", L"2");
    ASSERT_TRUE(win::user::selectComboItem(list, 2));
    EXPECT_EQ(get(m, L"material_index"), L"2");
    EXPECT_EQ(get(m, L"representation_index"), L"-1") << "a new material takes its best representation";
    editor.refresh();
    EXPECT_EQ(selection(list), 2);
    set(m, L"material_index", L"7");
    editor.refresh();
    EXPECT_EQ(selection(list), CB_ERR) << "an index past the end selects nothing";
}

// Items carry the material index as data. Once the first item is erased, position 1 holds C with
// data 2, and selecting it must store 2, not 1.
TEST(MaxOrvDialogs, TheMaterialListSetsTheItemsIndexNotItsPosition) {
    TempDir dir;
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    set(m, L"filename", dir.writeMaterials("m.orv", {L"A", L"B", L"C"}));
    maxhost::MaterialEditor editor;
    editor.open(m);
    HWND list = editor.control(L"Orv File", 1002);
    ASSERT_EQ(list->items.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(list->items[i].data, static_cast<LPARAM>(i));
    // A list whose positions are not the indices (as when a listing skips a material).
    list->items.erase(list->items.begin());
    ASSERT_TRUE(win::user::selectComboItem(list, 1));
    EXPECT_EQ(get(m, L"material_index"), L"2");
}

// The dialog is moved from one material to a texture of another class, then to a second material.
// With the foreign object the dialog has no attached object but keeps its class, clears its list
// and name, and ignores selections. The second material then fills every rollout again.
TEST(MaxOrvDialogs, AnObjectOfAnotherClassLeavesTheDialogWithoutOneAndNothingBreaks) {
    TempDir dir;
    Objects o;
    TestOrvMaterial* first = o.newMaterial();
    TestOrvMaterial* second = o.newMaterial();
    TestOrvTexture* foreign = o.newTexture();
    set(first, L"filename", dir.writeMaterials("first.orv", {L"A", L"B"}));
    set(second, L"filename", dir.writeMaterials("second.orv", {L"X"}));
    set(second, L"reflect_subdivs", L"7");
    maxhost::MaterialEditor editor;
    ParamDlg* dialog = editor.open(first);
    EXPECT_EQ(dialog->EditedClassID(), kTestMaterialClassId);
    EXPECT_EQ(dialog->AttachedObject(), static_cast<Mtl*>(first));
    HWND list = editor.control(L"Orv File", 1002);
    ASSERT_EQ(list->items.size(), 2u);

    editor.attach(foreign);
    EXPECT_EQ(dialog->AttachedObject(), nullptr);
    EXPECT_EQ(dialog->EditedClassID(), kTestMaterialClassId);
    set(first, L"material_index", L"1");  // the maps still show the first block: they are stale now
    editor.refresh();
    EXPECT_TRUE(list->items.empty()) << "without an edited object the list is empty";
    EXPECT_EQ(editor.control(L"Orv File", 1000)->text, L"");
    // A selection in a list left over from before sets nothing either.
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"stale"));
    ASSERT_TRUE(win::user::selectComboItem(list, 0));
    EXPECT_EQ(get(first, L"material_index"), L"1");

    editor.attach(second);
    EXPECT_EQ(dialog->AttachedObject(), static_cast<Mtl*>(second));
    EXPECT_EQ(items(list), (std::vector<std::wstring>{L"X"}));
    // reflect_subdivs was set to 7 only on second. Control 1021 showing 7 proves that the Advanced
    // rollout now reads second's block as well.
    EXPECT_EQ(editor.control(L"Advanced", 1021)->text, L"7") << "every map shows the new block";
}

// Windows, parameter maps and GDI icons are counted before the scope, and everything the editor
// created must be gone after it. Opening a second object replaces the first dialog, so only the
// material's three rollouts remain.
TEST(MaxOrvDialogs, ClosingTheDialogLeavesNothingBehind) {
    const int windows = win::liveWindowCount();
    const int maps = liveParamMapCount();
    const win::GdiCounts gdi = win::liveGdiObjects();
    {
        Objects o;
        maxhost::MaterialEditor editor;
        editor.open(o.newTexture());
        editor.open(o.newMaterial());  // the first dialog closes
        EXPECT_EQ(editor.rollups().size(), 3u);
        // close empties the rollups while the editor still exists. The counts are checked only
        // after the scope has also destroyed the editor and the objects.
        editor.close();
        EXPECT_TRUE(editor.rollups().empty());
    }
    EXPECT_EQ(win::liveWindowCount(), windows);
    EXPECT_EQ(liveParamMapCount(), maps);
    EXPECT_EQ(win::liveGdiObjects().icons, gdi.icons);
}

} // namespace
