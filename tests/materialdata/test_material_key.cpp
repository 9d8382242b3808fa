/*
 * Checks MaterialKey through tables of cases. setColorSpace matches a name against a fixed
 * canonical list, ignoring case, and stores the list's spelling, or "sRGB,E" when nothing matches.
 * Equality compares paths as exact wide strings, colour spaces without regard to case, and both
 * indices exactly. Copies keep their own strings. Each row carries a reason that is streamed into
 * the failure message, so a failing row names itself.
 */
#include "materialdata/MaterialKey.h"

#include <gtest/gtest.h>

namespace {

// One row: the name passed to setColorSpace, the spelling that must be stored, and the reason
// shown on failure.
struct ColorSpaceCase {
    const char* given;
    const char* stored;
    const char* why;
};

// The rows show that matching compares the whole string with no trimming. Any name outside the
// list falls back to "sRGB,E", including an empty name, a valid space without a white point
// ("AdobeRGB") and "XYZ,E". For example, "srgb,e" is stored as "sRGB,E", and "Rec709,E" is also
// stored as "sRGB,E".
TEST(MaterialKey, SetColorSpaceStoresCanonicalSpelling) {
    const ColorSpaceCase cases[] = {
        {"sRGB,E", "sRGB,E", "exact canonical name"},
        {"srgb,e", "sRGB,E", "case is ignored, the canonical spelling is stored"},
        {"xyz", "XYZ", "the one canonical name without white point"},
        {"acescg,E", "ACEScg,E", "last name with a white point"},
        {"PROPHOTORGB,E", "ProPhotoRGB,E", "upper case input"},
        {"AdobeRGB", "sRGB,E", "a valid space without white point is not canonical"},
        {"Rec709,E", "sRGB,E", "a parseable name outside the list"},
        {"", "sRGB,E", "empty name"},
        {" sRGB,E", "sRGB,E", "blanks count: no trimming"},
        {"sRGB,E ", "sRGB,E", "trailing blank: full-length comparison"},
        {"XYZ,E", "sRGB,E", "XYZ with a white point is not in the list"},
    };
    for (const auto& c : cases) {
        MaterialKey key;
        // A non-canonical old value shows that setColorSpace overwrites the field rather than only
        // filling an empty one.
        key.colorSpace = "something old";
        key.setColorSpace(c.given);
        EXPECT_EQ(key.colorSpace, c.stored) << c.why;
    }
}

TEST(MaterialKey, DefaultsSelectFirstMaterialAndBestRepresentation) {
    const MaterialKey key;
    EXPECT_TRUE(key.path.empty());
    EXPECT_EQ(key.materialIndex, 0);
    // -1 is the "best representation" value, which the equality rows keep distinct from any
    // resolved index.
    EXPECT_EQ(key.representationIndex, -1);
    EXPECT_TRUE(key.colorSpace.empty());
}

struct EqualityCase {
    MaterialKey a;
    MaterialKey b;
    bool equal;
    const char* why;
};

// Builds a key field by field, so each side of an equality row is one call.
MaterialKey key(const std::wstring& path, int material, int representation, const std::string& space) {
    MaterialKey k;
    k.path = path;
    k.materialIndex = material;
    k.representationIndex = representation;
    k.colorSpace = space;
    return k;
}

TEST(MaterialKey, Equality) {
    const EqualityCase cases[] = {
        {key(L"/m/a.orv", 0, -1, "sRGB,E"), key(L"/m/a.orv", 0, -1, "sRGB,E"), true, "identical"},
        {key(L"/m/a.orv", 0, -1, "sRGB,E"), key(L"/m/a.orv", 0, -1, "SRGB,e"), true,
         "colour-space names ignore case"},
        {key(L"/m/a.orv", 0, -1, "sRGB,E"), key(L"/m/A.orv", 0, -1, "sRGB,E"), false,
         "case-sensitive file system: different spelling, different file"},
        {key(L"/m/a.orv", 0, -1, "sRGB,E"), key(L"\\m\\a.orv", 0, -1, "sRGB,E"), false,
         "separators are not normalised"},
        {key(L"/m/a.orv", 0, -1, "sRGB,E"), key(L"/m/./a.orv", 0, -1, "sRGB,E"), false,
         "relative parts are not normalised"},
        {key(L"/m/a.orv", 0, -1, "sRGB,E"), key(L"/m/a.orv", 1, -1, "sRGB,E"), false,
         "material index differs"},
        {key(L"/m/a.orv", 0, -1, "sRGB,E"), key(L"/m/a.orv", 0, 0, "sRGB,E"), false,
         "best representation (-1) is not the index it resolves to"},
        {key(L"/m/a.orv", 0, -1, "sRGB,E"), key(L"/m/a.orv", 0, -1, ""), false,
         "empty colour space decodes alike but is another key"},
    };
    // Each row is checked in both directions and through !=, so operator== must be symmetric and
    // != its exact negation.
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.why;
        EXPECT_EQ(c.b == c.a, c.equal) << c.why << " (symmetric)";
        EXPECT_EQ(c.a != c.b, !c.equal) << c.why;
    }
}

TEST(MaterialKey, CopiesAreDeepAndSelfAssignmentKeepsTheKey) {
    MaterialKey original = key(L"/m/\u00e9.orv", 2, 3, "P3,E");
    MaterialKey copy(original);
    // Changing the original after the copy shows that the copy holds separate path and
    // colour-space strings.
    original.path += L"x";
    original.colorSpace += "x";
    EXPECT_EQ(copy.path, L"/m/\u00e9.orv");
    EXPECT_EQ(copy.colorSpace, "P3,E");

    MaterialKey& alias = copy;
    // Self-assignment through a reference must leave the key equal to a freshly built one with the
    // same fields.
    copy = alias;
    EXPECT_EQ(copy, key(L"/m/\u00e9.orv", 2, 3, "P3,E"));
}

} // namespace
