// The checked-in albedo tables against their reference entries and the relations that
// define them; the sheen table's shape (its entries against the lobe: test_sheen.cpp).
#include <cmath>

#include <gtest/gtest.h>

#include "brdf/AlbedoTables.h"
#include "brdf/CharlieSheen.h"

namespace {

namespace mb = MARVESK::brdf;
namespace brdf = plugins::common::brdf;

// Equal when both round to the same four decimals.
::testing::AssertionResult matchesFourDecimals(float value, double reference) {
    if (std::lround(double(value) * 1e4) == std::lround(reference * 1e4)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << value << " is not " << reference << " to four decimals";
}

struct Entry {
    const char* where;
    float value;
    double reference;
};

TEST(AlbedoTables, ReproduceTheReferenceEntries) {
    const Entry entries[] = {
        {"GGXDirectionalAlbedo[0][0]", mb::GGXDirectionalAlbedo[0][0], 0.9636},
        {"GGXDirectionalAlbedo[16][0]", mb::GGXDirectionalAlbedo[16][0], 0.9727},
        {"GGXDirectionalAlbedo[16][9]", mb::GGXDirectionalAlbedo[16][9], 0.8296},
        {"GGXDirectionalAlbedo[16][31]", mb::GGXDirectionalAlbedo[16][31], 0.9012},
        {"GGXDirectionalAlbedo[31][0]", mb::GGXDirectionalAlbedo[31][0], 0.9372},
        {"GGXDirectionalAlbedo[31][3]", mb::GGXDirectionalAlbedo[31][3], 0.7542},
        {"GGXDirectionalAlbedo[31][15]", mb::GGXDirectionalAlbedo[31][15], 0.4690},
        {"GGXDirectionalAlbedo[31][31]", mb::GGXDirectionalAlbedo[31][31], 0.3258},
        {"GGXAverageAlbedo[0]", mb::GGXAverageAlbedo[0], 0.9999},
        {"GGXAverageAlbedo[8]", mb::GGXAverageAlbedo[8], 0.9844},
        {"GGXAverageAlbedo[16]", mb::GGXAverageAlbedo[16], 0.8713},
        {"GGXAverageAlbedo[24]", mb::GGXAverageAlbedo[24], 0.6400},
        {"GGXAverageAlbedo[31]", mb::GGXAverageAlbedo[31], 0.4228},
        {"SpecularDirectionalAlbedo[0][0][0]", mb::SpecularDirectionalAlbedo[0][0][0], 0.8422},
        {"SpecularDirectionalAlbedo[0][0][1]", mb::SpecularDirectionalAlbedo[0][0][1], 0.6213},
        {"SpecularDirectionalAlbedo[0][0][2]", mb::SpecularDirectionalAlbedo[0][0][2], 0.4446},
        {"SpecularDirectionalAlbedo[0][0][15]", mb::SpecularDirectionalAlbedo[0][0][15], 0.0312},
        {"SpecularDirectionalAlbedo[15][0][0]", mb::SpecularDirectionalAlbedo[15][0][0], 1.0000},
        {"SpecularDirectionalAlbedo[15][0][15]", mb::SpecularDirectionalAlbedo[15][0][15], 0.9687},
        {"SpecularDirectionalAlbedo[7][8][0]", mb::SpecularDirectionalAlbedo[7][8][0], 0.5385},
        {"SpecularDirectionalAlbedo[7][8][7]", mb::SpecularDirectionalAlbedo[7][8][7], 0.4405},
        {"SpecularDirectionalAlbedo[7][8][15]", mb::SpecularDirectionalAlbedo[7][8][15], 0.4424},
        {"SpecularDirectionalAlbedo[15][15][0]", mb::SpecularDirectionalAlbedo[15][15][0], 0.9629},
        {"SpecularDirectionalAlbedo[15][15][15]", mb::SpecularDirectionalAlbedo[15][15][15], 0.9273},
        {"SpecularAverageAlbedo[0][0]", mb::SpecularAverageAlbedo[0][0], 0.0776},
        {"SpecularAverageAlbedo[0][15]", mb::SpecularAverageAlbedo[0][15], 0.0182},
        {"SpecularAverageAlbedo[7][8]", mb::SpecularAverageAlbedo[7][8], 0.4436},
        {"SpecularAverageAlbedo[15][0]", mb::SpecularAverageAlbedo[15][0], 0.9703},
        {"SpecularAverageAlbedo[15][15]", mb::SpecularAverageAlbedo[15][15], 0.9337},
    };
    for (const Entry& e : entries) EXPECT_TRUE(matchesFourDecimals(e.value, e.reference)) << e.where;
}

TEST(AlbedoTables, ShapeOfTheReferenceRows) {
    // The smooth row is near 1 past its first column.
    for (int j = 1; j < 32; ++j) {
        EXPECT_GE(mb::GGXDirectionalAlbedo[0][j], 0.9957f) << j;
        EXPECT_LE(mb::GGXDirectionalAlbedo[0][j], 1.0f) << j;
    }
    // Row 16 has its minimum at column 9.
    for (int j = 0; j < 32; ++j) EXPECT_GE(mb::GGXDirectionalAlbedo[16][j], mb::GGXDirectionalAlbedo[16][9]) << j;
    // The roughest row and the average fall monotonically.
    for (int j = 0; j + 1 < 32; ++j) {
        EXPECT_GT(mb::GGXDirectionalAlbedo[31][j], mb::GGXDirectionalAlbedo[31][j + 1]) << j;
        EXPECT_GT(mb::GGXAverageAlbedo[j], mb::GGXAverageAlbedo[j + 1]) << j;
    }
    // Column 0 of the average specular table rises linearly by 0.0595 per row.
    for (int i = 0; i + 1 < 16; ++i)
        EXPECT_NEAR(mb::SpecularAverageAlbedo[i + 1][0] - mb::SpecularAverageAlbedo[i][0], 0.0595f, 1.5e-4f) << i;
}

// Each average is the midpoint rule over its row at the cell centres.
TEST(AlbedoTables, AveragesFollowFromTheirRows) {
    for (int i = 0; i < 32; ++i) {
        double sum = 0.0;
        for (int j = 0; j < 32; ++j) sum += mb::GGXDirectionalAlbedo[i][j] * (j + 0.5) / 32.0;
        EXPECT_NEAR(mb::GGXAverageAlbedo[i], 2.0 / 32.0 * sum, 2e-6) << i;
    }
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 16; ++k) sum += mb::SpecularDirectionalAlbedo[i][j][k] * (k + 0.5) / 16.0;
            EXPECT_NEAR(mb::SpecularAverageAlbedo[i][j], 2.0 / 16.0 * sum, 2e-6) << i << "," << j;
        }
}

TEST(AlbedoTables, EntriesAreAlbedos) {
    for (const auto& row : mb::GGXDirectionalAlbedo)
        for (float e : row) EXPECT_TRUE(e > 0.0f && e <= 1.0f) << e;
    for (const auto& plane : mb::SpecularDirectionalAlbedo)
        for (const auto& row : plane)
            for (float e : row) EXPECT_TRUE(e > 0.0f && e <= 1.0f) << e;
}

// ---------------------------------------------------------------- sheen table

// The table holds its dimensions ahead of its entries, and every entry is a share of
// light. That the entries belong to the sheen lobe is shown in test_sheen.cpp.
TEST(SheenAlbedoTable, HoldsItsDimensionsAndSharesOfLight) {
    EXPECT_EQ(brdf::SheenAlbedoTable[0], 16.0f);
    EXPECT_EQ(brdf::SheenAlbedoTable[1], 16.0f);
    const float* t = brdf::SheenAlbedoTable + 2;
    for (int k = 0; k < 16 * 16; ++k) EXPECT_TRUE(t[k] >= 0.0f && t[k] <= 1.0f) << k;
}

}  // namespace
