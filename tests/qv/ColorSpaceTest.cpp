/*
 * Checks the qv colour-space helpers: parsing a comma-separated space and white-point name into
 * primaries and a white chromaticity, and case-insensitive name lookup. It also covers RGB-to-XYZ
 * matrices with their inverses, and the 3 x 3 invert and multiply helpers behind them. Matrices
 * are nine floats in row-major order used with row vectors, so rowTimes mirrors how a colour is
 * mapped. Expected primaries and white points are kept as constants so each parse case compares
 * whole values exactly.
 */
#include <qv/ColorSpace.h>

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

namespace {

using qv::Chromaticity;
using qv::ColorSpace;
using qv::Primaries;

// Six floats: x and y of red, then of green, then of blue.
const Primaries kSrgb = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f};
const Primaries kAcesCg = {0.713f, 0.293f, 0.165f, 0.83f, 0.128f, 0.044f};
const Primaries kProPhoto = {0.7347f, 0.2653f, 0.1596f, 0.8404f, 0.0366f, 0.0001f};
// Blue sits at (0, 0) here, which is why only an equal-energy white yields a usable matrix for
// these primaries.
const Primaries kXyz = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
const Chromaticity kD65 = {0.3127f, 0.329f};
const Chromaticity kD50 = {0.3457f, 0.3585f};
const Chromaticity kE = {1.0f / 3.0f, 1.0f / 3.0f};
const Chromaticity kAces = {0.32168f, 0.33767f};
const Chromaticity kDci = {0.314f, 0.351f};

// Row vector times row-major matrix: out[j] sums row[k] times m[3k + j]. With row {1, 1, 1} it
// adds the three matrix rows, giving the XYZ of RGB white.
std::array<float, 3> rowTimes(const std::array<float, 3>& row, const std::array<float, 9>& m) {
    std::array<float, 3> out{};
    for (int j = 0; j < 3; ++j) out[j] = row[0] * m[j] + row[1] * m[3 + j] + row[2] * m[6 + j];
    return out;
}

void expectNear(const std::array<float, 9>& actual, const std::array<float, 9>& expected, float tolerance) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

const std::array<float, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(ParseColorSpace, SpaceAndWhitePointNames) {
    struct Case {
        const char* name;
        Primaries primaries;
        Chromaticity white;
        const char* reason;
    };
    const Case cases[] = {
        {"sRGB", kSrgb, kD65, "a space alone takes its default white point"},
        {"srgb,d50", kSrgb, kD50, "case is ignored in both tokens"},
        {"sRGB,E,foo", kSrgb, kE, "tokens after the second are ignored"},
        {"Rec709,E", kSrgb, kE, "Rec709 shares the sRGB primaries"},
        {"ACEScg", kAcesCg, kAces, "ACEScg defaults to the ACES white"},
        {"ProPhotoRGB", kProPhoto, kD50, "ProPhoto defaults to D50"},
        {"XYZ", kXyz, kE, "XYZ defaults to equal energy"},
        {"p3,EQUALENERGY", {0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f}, kE, "alias of E, any case"},
        {"Rec2020,DCI", {0.708f, 0.292f, 0.17f, 0.797f, 0.131f, 0.046f}, kDci, "last white-point row"},
        {"AdobeRGB,F11", {0.64f, 0.33f, 0.21f, 0.71f, 0.15f, 0.06f}, {0.3805f, 0.3771f}, "F names alias FL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // As the cases show, the first token picks the primaries and an optional second token
        // picks the white point.
        const ColorSpace space = qv::parseColorSpace(c.name);
        EXPECT_EQ(space.primaries(), c.primaries);
        EXPECT_EQ(space.whitePoint(), c.white);
        EXPECT_EQ(space.red[0], c.primaries[0]);
        EXPECT_EQ(space.blue[1], c.primaries[5]);
    }
    // One third rounds to 0.33333334f in float; the exact comparisons with kE above rely on both
    // sides rounding the same way.
    EXPECT_EQ(kE[0], 0.33333334f);
}

TEST(ParseColorSpace, UnknownTokensNameTheTokenInTheMessage) {
    struct Case {
        const char* name;
        const char* message;
        const char* reason;
    };
    const Case cases[] = {
        {"", "Unknown color space \"\"", "the empty name is one empty token"},
        {",E", "Unknown color space \"\"", "empty first token"},
        {" sRGB", "Unknown color space \" sRGB\"", "nothing is trimmed"},
        {"sRG", "Unknown color space \"sRG\"", "names must match in length"},
        {"sRGB,", "Unknown white point \"\"", "a trailing comma gives an empty white point"},
        {"sRGB,,E", "Unknown white point \"\"", "separators are not merged"},
        {"sRGB,D66", "Unknown white point \"D66\"", "unknown white point"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // An exception of a type not derived from std::runtime_error escapes this catch and fails
        // the test as unexpected.
        try {
            (void)qv::parseColorSpace(c.name);
            ADD_FAILURE() << "no exception for \"" << c.name << "\"";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(ColorNameLookup, FirstRowWinsAndCaseIsIgnored) {
    // Alpha and ALPHA differ only in case, so looking up alpha must stop at the first row and give
    // 1, not 3.
    const std::array<qv::NamedColorValue<int>, 3> table = {{{"Alpha", 1}, {"beta", 2}, {"ALPHA", 3}}};
    EXPECT_EQ(qv::findColorName(table, "alpha"), 1);
    EXPECT_EQ(qv::findColorName(table, "BETA"), 2);
    // A prefix of a name is not a match.
    EXPECT_EQ(qv::findColorName(table, "alph"), std::nullopt);
    EXPECT_EQ(qv::lookupWhitePoint("d65"), kD65);
    EXPECT_EQ(qv::lookupPrimaries("nope"), std::nullopt);
    EXPECT_EQ(qv::lookupWhitePoint(""), std::nullopt);
}

TEST(RgbToXyz, SrgbD65MatchesTheWellKnownMatrix) {
    const ColorSpace space = qv::parseColorSpace("sRGB");
    // This overload takes the six primaries and the white chromaticity as raw values.
    const std::array<float, 9> n = qv::rgbToXyzMatrix(space.primaries().data(), space.white);
    // Rows are the XYZ of the red, green and blue primaries (row-vector convention).
    expectNear(n, {0.4124f, 0.2126f, 0.0193f, 0.3576f, 0.7152f, 0.1192f, 0.1805f, 0.0722f, 0.9505f}, 2e-4f);

    const std::array<float, 3> white = rowTimes({1, 1, 1}, n);
    // With Y scaled to 1, white X is x / y = 0.3127 / 0.329 ≈ 0.9505 and Z is (1 − x − y) / y =
    // 0.3583 / 0.329 ≈ 1.0891.
    EXPECT_NEAR(white[0], 0.3127f / 0.329f, 1e-5f);
    EXPECT_NEAR(white[1], 1.0f, 1e-6f);
    EXPECT_NEAR(white[2], (1.0f - 0.3127f - 0.329f) / 0.329f, 1e-5f);
    // Elements 1, 4 and 7 are the Y of each primary, 0.2126 + 0.7152 + 0.0722, and must add to
    // white's luminance of 1.
    EXPECT_NEAR(n[1] + n[4] + n[7], 1.0f, 1e-6f);
}

TEST(RgbToXyz, EqualEnergyWhiteMapsWhiteToOneOneOne) {
    const std::array<float, 9> n = qv::rgbToXyzMatrix(qv::parseColorSpace("ACEScg,E"));
    const std::array<float, 3> white = rowTimes({1, 1, 1}, n);
    // With white at x = y = 1/3, RGB (1, 1, 1) maps to X = Y = Z = 1 whatever the primaries.
    for (float v : white) EXPECT_NEAR(v, 1.0f, 1e-5f);
}

TEST(RgbToXyz, XyzWithEqualEnergyIsExactlyTheIdentity) {
    for (const char* name : {"XYZ", "xyz,EE", "XYZ,EqualEnergy"}) {
        SCOPED_TRACE(name);
        // Exact equality rather than a tolerance: these names must give the identity with no
        // rounding at all.
        EXPECT_EQ(qv::rgbToXyzMatrix(qv::parseColorSpace(name)), kIdentity);
        EXPECT_EQ(qv::xyzToRgbMatrix(qv::parseColorSpace(name)), kIdentity);
    }
}

TEST(RgbToXyz, XyzPrimariesWithAnotherWhiteAreRefused) {
    // The blue "primary" (0, 0) has no XYZ at luminance 1: refuse rather than return NaN.
    EXPECT_THROW(qv::rgbToXyzMatrix(qv::parseColorSpace("XYZ,D65")), std::invalid_argument);
    // A white point with y = 0 cannot be scaled to luminance 1, so the raw overload must throw as
    // well.
    const float zeroWhite[2] = {0.3f, 0.0f};
    EXPECT_THROW(qv::rgbToXyzMatrix(kSrgb.data(), zeroWhite), std::invalid_argument);
}

TEST(RgbToXyz, Rec709AndSrgbGiveTheSameMatrices) {
    EXPECT_EQ(qv::rgbToXyzMatrix(qv::parseColorSpace("Rec709,E")), qv::rgbToXyzMatrix(qv::parseColorSpace("sRGB,E")));
    EXPECT_EQ(qv::xyzToRgbMatrix(qv::parseColorSpace("Rec709,E")), qv::xyzToRgbMatrix(qv::parseColorSpace("sRGB,E")));
}

TEST(XyzToRgb, UndoesRgbToXyzForEverySpace) {
    for (const char* name : {"sRGB", "AdobeRGB", "WideGamutRGB", "ProPhotoRGB", "P3", "Rec2020", "ACEScg",
                             "sRGB,A", "Rec2020,FL12"}) {
        SCOPED_TRACE(name);
        const ColorSpace space = qv::parseColorSpace(name);
        const std::array<float, 9> toXyz = qv::rgbToXyzMatrix(space);
        const std::array<float, 9> toRgb = qv::xyzToRgbMatrix(space);
        // Holds within 1e-4 for the non-default whites A and FL12 too.
        expectNear(qv::multiply3x3(toXyz.data(), toRgb.data()), kIdentity, 1e-4f);
    }
}

TEST(Invert3x3, SingularMatricesGiveZeros) {
    struct Case {
        std::array<float, 9> m;
        bool singular;
        const char* reason;
    };
    const Case cases[] = {
        {{1, 2, 3, 1, 2, 3, 0, 1, 4}, true, "two equal rows"},
        {{1, 0, 0, 0, 1, 0, 0, 0, 1e-7f}, true, "determinant below 2^-23"},
        {{1, 0, 0, 0, 1, 0, 0, 0, 2e-7f}, false, "determinant just above 2^-23"},
        {{2, 1, 0, 0, 1, 3, 1, 0, 1}, false, "general invertible matrix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::array<float, 9> inverse = qv::invert3x3(c.m.data());
        if (c.singular) {
            // A singular input gives nine zeros rather than infinities.
            EXPECT_EQ(inverse, (std::array<float, 9>{}));
        } else {
            const std::array<float, 9> product = qv::multiply3x3(c.m.data(), inverse.data());
            expectNear(product, kIdentity, 1e-5f);
        }
    }
}

TEST(Multiply3x3, RowByColumn) {
    const float a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const float b[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    // b permutes columns: column j of the product is column j - 1 of a (cyclically).
    EXPECT_EQ(qv::multiply3x3(a, b), (std::array<float, 9>{3, 1, 2, 6, 4, 5, 9, 7, 8}));
}

} // namespace
