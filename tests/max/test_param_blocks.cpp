// The parameter definitions of the material's and the texture map's blocks, against the table
// they are written from, and what a new object's block holds and accepts.
#include "MaxFixtures.h"

#include <winapi/resources.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace maxfixtures;

// One row of the expected definitions, compared field by field with the block's ParamDef at the
// same position. The single double column serves every type: it is read as a float for TYPE_FLOAT,
// cut to an int for TYPE_INT and TYPE_BOOL, and not read for the file name or the point. The
// tooltip and the map decide which tags the definition must carry.
struct Expected {
    ParamID id;
    const wchar_t* name;
    ParamType2 type;
    bool animatable;
    StringResID displayName;
    double defaultValue;  // numbers and switches
    bool hasRange;
    double low, high;
    int map;  // -1: no control
    int controlType;
    std::vector<int> controls;
    StringResID tooltip;  // 0: none
};

// The shared parameters, then the material's, in the order they are added.
const std::vector<Expected> kShared = {
    {0, L"filename", TYPE_FILENAME, false, 3, 0, false, 0, 0, 0, TYPE_FILEOPENBUTTON, {1001}, 13},
    {13, L"material_index", TYPE_INT, false, 28, 0, false, 0, 0, -1, -1, {}, 0},
    {14, L"representation_index", TYPE_INT, false, 29, -1, false, 0, 0, -1, -1, {}, 0},
    {1, L"texunitsize", TYPE_FLOAT, true, 4, 1.0, true, 1e-6, 1000.0, 1, TYPE_SPINNER, {1004, 1005}, 12},
    {2, L"flip", TYPE_BOOL, false, 6, 0, false, 0, 0, 1, TYPE_SINGLECHECKBOX, {1006}, 0},
    {10, L"texrotation", TYPE_FLOAT, true, 22, 0.0, true, 0.0, 360.0, 1, TYPE_SPINNER, {1007, 1008}, 24},
    {11, L"texoffset", TYPE_POINT3, true, 23, 0, false, 0, 0, 1, TYPE_SPINNER, {1009, 1010, 1011, 1012, 1013, 1014}, 25},
    {9, L"CacheDecoder", TYPE_BOOL, false, 20, 0, false, 0, 0, 3, TYPE_SINGLECHECKBOX, {1026}, 21},
};
// Appended after kShared for the material's block. Order matters because expectDefinitions matches
// rows by position. color_space's default of 33 is the first of the string ids its combo box
// lists.
const std::vector<Expected> kMaterialOnly = {
    {3, L"displacement", TYPE_BOOL, false, 7, 0, false, 0, 0, 2, TYPE_SINGLECHECKBOX, {1015}, 14},
    {4, L"displacement_scale_by", TYPE_BOOL, false, 9, 1, false, 0, 0, 2, TYPE_SINGLECHECKBOX, {1016}, 16},
    {5, L"displacement_scale_factor", TYPE_FLOAT, true, 8, 1.0, true, 0.0, 1000.0, 2, TYPE_SPINNER, {1017, 1018}, 15},
    {7, L"worldunitsize", TYPE_FLOAT, true, 11, 1.0, true, 1e-6, 1000.0, 3, TYPE_SPINNER, {1019, 1020}, 0},
    {6, L"reflect_subdivs", TYPE_INT, false, 10, 2, true, 1, 100, 3, TYPE_SPINNER, {1021, 1022}, 17},
    {8, L"GBufferID", TYPE_INT, false, 18, -1, true, -1, 131072, 3, TYPE_SPINNER, {1023, 1024}, 19},
    {12, L"DeactivateAlpha", TYPE_BOOL, false, 26, 0, false, 0, 0, 3, TYPE_SINGLECHECKBOX, {1025}, 27},
    {16, L"color_space", TYPE_INT, false, 31, 33, false, 0, 0, 3, TYPE_INT_COMBOBOX, {1029}, 32},
};
// Appended after the shared rows. With no range, tooltip or control, its only expected tag is
// p_default.
const Expected kTextureOnly = {15, L"texture_id", TYPE_INT, false, 30, 0, false, 0, 0, -1, -1, {}, 0};

// Matches definitions by index, so the table's order must be the order the parameters are added.
// The count is asserted first so that ParamAt never runs past the block's end.
void expectDefinitions(ParamBlockDesc2& block, const std::vector<Expected>& expected) {
    EXPECT_TRUE(block.Error().empty()) << block.Error().c_str();
    ASSERT_EQ(block.Count(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        const ParamDef& d = block.ParamAt(static_cast<int>(i));
        // Copies each wide character into a char, only to label the failure messages.
        const std::string name(e.name, e.name + std::wcslen(e.name));
        EXPECT_EQ(d.id, e.id) << name;
        EXPECT_EQ(d.internalName, e.name) << name;
        EXPECT_EQ(d.type, e.type) << name;
        EXPECT_EQ(d.flags, e.animatable ? P_ANIMATABLE : 0) << name << ": no flag but the animatable one";
        EXPECT_EQ(d.localName, e.displayName) << name;
        // Defaults are checked by type: floats exactly, ints and switches through int. For
        // example, displacement_scale_by's 1 must be a default of true, and GBufferID's must be
        // -1. File names and points have no default compared.
        if (e.type == TYPE_FLOAT) {
            EXPECT_EQ(d.defaultFloat, e.defaultValue) << name;
        } else if (e.type == TYPE_INT || e.type == TYPE_BOOL) {
            EXPECT_EQ(d.defaultInt, int(e.defaultValue)) << name;
        }
        EXPECT_EQ(d.hasRange, e.hasRange) << name;
        if (e.hasRange) {
            // Both sides go through float, so a limit such as 1e-6 compares equal whatever it was
            // stored as.
            EXPECT_EQ(float(d.rangeLow), float(e.low)) << name;
            EXPECT_EQ(float(d.rangeHigh), float(e.high)) << name;
        }
        // A row with map -1, such as material_index, must have no control at all, so its control
        // fields are not compared.
        EXPECT_EQ(d.hasUI, e.map >= 0) << name;
        if (e.map >= 0) {
            EXPECT_EQ(d.mapId, e.map) << name;
            EXPECT_EQ(d.controlType, e.controlType) << name;
            EXPECT_EQ(d.controlIds, e.controls) << name;
            if (e.controlType == TYPE_SPINNER) {
                EXPECT_EQ(d.scale, -1.0) << name << ": spinners scale automatically";
                EXPECT_EQ(d.editType, e.type == TYPE_INT ? EDITTYPE_INT : EDITTYPE_FLOAT) << name;
            }
        }
        EXPECT_EQ(d.tooltip, e.tooltip) << name;
        // Tags: default, range, tooltip, interface; the file name: default, interface, types, tooltip, asset.
        std::vector<int> tags = {p_default};
        // The expected tag order. The file name (id 0) has a fixed list of its own. Any other
        // parameter gets default, then range, tooltip, interface and items, each only when it
        // applies. For example, reflect_subdivs has a range, tooltip 17 and map 3, giving
        // {p_default, p_range, p_tooltip, p_ui}, while color_space gives {p_default, p_tooltip,
        // p_ui, p_items}.
        if (e.id == 0) {
            tags = {p_default, p_ui, p_file_types, p_tooltip, p_assetTypeID};
        } else {
            if (e.hasRange) tags.push_back(p_range);
            if (e.tooltip) tags.push_back(p_tooltip);
            if (e.map >= 0) tags.push_back(p_ui);
            if (e.controlType == TYPE_INT_COMBOBOX) tags.push_back(p_items);
        }
        EXPECT_EQ(d.tags, tags) << name;
    }
}

TEST(MaxParamBlocks, MaterialBlockHasTheSharedThenTheMaterialParameters) {
    ParamBlockDesc2* block = materialDesc()->GetParamBlockDescByID(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->internalName, L"LumeqOrvMaterialParamBlock");
    std::vector<Expected> all = kShared;
    all.insert(all.end(), kMaterialOnly.begin(), kMaterialOnly.end());
    expectDefinitions(*block, all);
    const ParamDef* file = block->GetParamDef(0);
    // 5 is the string id of the bar-separated file-type list checked in
    // StringTableHoldsTheTextsExactly.
    EXPECT_EQ(file->fileTypes, 5);
    EXPECT_EQ(file->assetType, 1);
    const ParamDef* colorSpace = block->GetParamDef(16);
    // The items are string ids 33 to 38, from "sRGB,E" to "P3,E". Since each value equals its
    // string id, the stored default 33 means "sRGB,E".
    EXPECT_EQ(colorSpace->itemStrings, (std::vector<int>{33, 34, 35, 36, 37, 38}));
    EXPECT_EQ(colorSpace->itemValues, (std::vector<int>{33, 34, 35, 36, 37, 38})) << "the value is the string id";
}

TEST(MaxParamBlocks, TextureBlockHasTheSharedParametersAndTheTextureId) {
    ParamBlockDesc2* block = textureDesc()->GetParamBlockDescByID(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->internalName, L"LumeqOrvTextureParamBlock");
    std::vector<Expected> all = kShared;
    all.push_back(kTextureOnly);
    expectDefinitions(*block, all);
    // No colour space, and nothing on the displacement map.
    EXPECT_EQ(block->GetParamDef(16), nullptr);
    // No texture parameter may sit on the material's displacement rollout.
    for (int i = 0; i < block->Count(); ++i) EXPECT_NE(block->ParamAt(i).mapId, kDisplacementMap);
    Objects o;
    TestOrvTexture* texture = o.newTexture();
    int value = 0;
    Interval valid = FOREVER;
    // The definition is missing, and so is the value: a live block refuses a GetValue for id 16.
    EXPECT_FALSE(blockOf(texture)->GetValue(16, 0, value, valid)) << "asking for color_space finds nothing";
}

TEST(MaxParamBlocks, StringTableHoldsTheTextsExactly) {
    const win::ResourceTable* table = win::moduleResources(testModule().handle());
    ASSERT_NE(table, nullptr);
    // Exactly 38 strings. The highest id checked below is 38.
    EXPECT_EQ(table->strings.size(), 38u);
    struct Case {
        int id;
        const wchar_t* text;
        const char* why;
    };
    // Texts must match to the character, including the trailing blank in 10 and the double blank
    // in 15.
    const Case cases[] = {
        {2, L"Parameters", "block name"},
        {5, L"Orv files (*.orv)|*.orv|All files|*.*|", "file types as bar-separated pairs"},
        {10, L"Specular Sampling Subdivisions ", "trailing blank kept"},
        {15, L"EXPERIMENTAL: Scale the  amount of displacement (current implementation assumes scene units are in mm)",
         "two blanks after 'the'"},
        {12, L"UV scaling is calculated automatically based on the known real size of the sample. It is assumed that "
             L"UVs are given in mm. If not, put the appropriate scale factor here (e.g. 10 in case of centimeters).",
         "long tooltip"},
        {27, L"Disables the alpha-map (if present in the Orv file) to make the material fully opaque.", "tooltip"},
        {33, L"sRGB,E", "first colour space"},
        {34, L"ACEScg,E", "list order is not the canonical order"},
        {38, L"P3,E", "last colour space"},
    };
    for (const Case& c : cases) {
        const std::wstring* text = table->findString(c.id);
        ASSERT_NE(text, nullptr) << c.why;
        EXPECT_EQ(*text, c.text) << c.why;
    }
}

TEST(MaxParamBlocks, NewMaterialHoldsTheDefaults) {
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
    };
    // Values as get() formats them: whole floats print without decimals ("1"), switches as
    // "true"/"false", the point as "x,y,z", and color_space as its string id.
    const Case cases[] = {
        {L"filename", L""}, {L"material_index", L"0"}, {L"representation_index", L"-1"}, {L"texunitsize", L"1"},
        {L"flip", L"false"}, {L"texrotation", L"0"}, {L"texoffset", L"0,0,0"}, {L"CacheDecoder", L"false"},
        {L"displacement", L"false"}, {L"displacement_scale_by", L"true"}, {L"displacement_scale_factor", L"1"},
        {L"worldunitsize", L"1"}, {L"reflect_subdivs", L"2"}, {L"GBufferID", L"-1"}, {L"DeactivateAlpha", L"false"},
        {L"color_space", L"33"},
    };
    for (const Case& c : cases) EXPECT_EQ(get(m, c.name), c.value) << std::string(c.name, c.name + std::wcslen(c.name));
}

TEST(MaxParamBlocks, LimitsOfANewMaterial) {
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        bool accepted;
        const char* why;
    };
    // Each limit is tried on both sides, with the message naming the side. texoffset has no range,
    // so extreme values pass. texunitsize and worldunitsize refuse 0 because their lowest value is
    // 1e-6.
    const Case cases[] = {
        {L"GBufferID", L"131072", true, "0x20000 is the highest id"},
        {L"GBufferID", L"131073", false, "one more is refused"},
        {L"GBufferID", L"-1", true, "-1 keeps the host's id"},
        {L"GBufferID", L"-2", false, "below -1"},
        {L"reflect_subdivs", L"1", true, "lowest"},
        {L"reflect_subdivs", L"100", true, "highest"},
        {L"reflect_subdivs", L"0", false, "below"},
        {L"reflect_subdivs", L"101", false, "above"},
        {L"texrotation", L"360", true, "full turn"},
        {L"texrotation", L"360.5", false, "above a full turn"},
        {L"texrotation", L"-1", false, "negative"},
        {L"texoffset", L"-100000,0,100000", true, "no limits"},
        {L"texunitsize", L"0", false, "a unit of no size"},
        {L"texunitsize", L"0.000001", true, "the smallest size"},
        {L"texunitsize", L"1000", true, "the largest size"},
        {L"worldunitsize", L"0", false, "a unit of no size"},
        {L"worldunitsize", L"0.000001", true, "the smallest size"},
        {L"displacement_scale_factor", L"0", true, "no displacement"},
    };
    for (const Case& c : cases) {
        // setParam reports whether the block accepted the value. Every case runs on the same
        // material.
        EXPECT_EQ(maxhost::setParam(blockOf(m), c.name, c.value, 0), c.accepted) << c.why;
    }
}

} // namespace

namespace {

TEST(MaxModule, ExportsItsEntryPointsOnly) {
    HMODULE module = maxfixtures::testModule().handle();
    // The five entry points a module of the host must export.
    for (const char* entry : {"DllMain", "LibDescription", "LibNumberClasses", "LibClassDesc", "LibVersion"}) {
        EXPECT_NE(GetProcAddress(module, entry), nullptr) << entry;
    }
    // Its own code and the libraries linked into it stay inside: each module has its own pool.
    for (const char* inner : {"_Z19addSharedParametersR15ParamBlockDesc2", "_ZN11DecoderPool8instanceEv",
                              "_ZTV15TestOrvMaterial"}) {
        EXPECT_EQ(GetProcAddress(module, inner), nullptr) << inner;
    }
}

} // namespace
