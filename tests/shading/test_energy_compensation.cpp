// Energy-compensation policies and the lookups of their tables.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "BrdfChecks.h"
#include "brdf/AlbedoTables.h"
#include "brdf/EnergyCompensation.h"

namespace {

namespace mb = MARVESK::brdf;
using Tabulated = mb::EnergyPreservationDSPBR<float, 1, 1>;
using Dassault = mb::EnergyPreservationDSPBR<float, 1, 0>;
using KullaConty = mb::EnergyPreservationGGXKullaConty<float, 1>;
using None = mb::EnergyPreservationGGXNone<float>;

// Coordinates are clamped to [0, 1] before indexing, and 1 lands on the last entry (31 in the
// 32-entry average table), not one past it.
TEST(Lookups, ClampCoordinatesAndReadTheLastEntryAtOne) {
    EXPECT_EQ(mb::lookupLinear(-0.5f), mb::GGXAverageAlbedo[0]);
    EXPECT_EQ(mb::lookupLinear(1.0f), mb::GGXAverageAlbedo[31]);
    EXPECT_EQ(mb::lookupLinear(7.0f), mb::GGXAverageAlbedo[31]);
    EXPECT_EQ(mb::lookupBilinear(mb::GGXDirectionalAlbedo, 1.0f, 1.0f), mb::GGXDirectionalAlbedo[31][31]);
    // The first coordinate picks the outer index and the second the inner one: -1 clamps to row 0
    // and 2 clamps to column 31.
    EXPECT_EQ(mb::lookupBilinear(mb::GGXDirectionalAlbedo, -1.0f, 2.0f), mb::GGXDirectionalAlbedo[0][31]);
    // This table has 16 entries along its first and last axes, so 1 reads index 15 there, while 0
    // reads index 0 on the middle axis.
    EXPECT_EQ(mb::lookupTrilinear(mb::SpecularDirectionalAlbedo, 1.0f, 0.0f, 1.0f),
              mb::SpecularDirectionalAlbedo[15][0][15]);
}

// Entry n sits at n / (N - 1): a whole-number position reads one entry, halfway blends two.
TEST(Lookups, PlaceEntriesAtEvenSpacing) {
    // 8/31 scaled back by 31 lands exactly on entry 8, so no neighbour is blended in; FLOAT_EQ
    // absorbs the rounding of the division.
    EXPECT_FLOAT_EQ(mb::lookupLinear(8.0f / 31.0f), mb::GGXAverageAlbedo[8]);
    // 8.5/31 sits halfway between entries 8 and 9, so linear interpolation gives their mean.
    EXPECT_FLOAT_EQ(mb::lookupLinear(8.5f / 31.0f), 0.5f * (mb::GGXAverageAlbedo[8] + mb::GGXAverageAlbedo[9]));
    // With 16 entries per axis the spacing is 1/15: 7/15 and 8/15 hit row 7, column 8 exactly.
    EXPECT_FLOAT_EQ(mb::lookupBilinear(mb::SpecularAverageAlbedo, 7.0f / 15.0f, 8.0f / 15.0f),
                    mb::SpecularAverageAlbedo[7][8]);
    // Only the first coordinate is off the grid (7.5, between 7 and 8); the second sits on 8 and
    // the third on 0, so the trilinear blend reduces to the mean of two entries.
    const float mid = mb::lookupTrilinear(mb::SpecularDirectionalAlbedo, 7.5f / 15.0f, 8.0f / 15.0f, 0.0f);
    EXPECT_FLOAT_EQ(mid, 0.5f * (mb::SpecularDirectionalAlbedo[7][8][0] + mb::SpecularDirectionalAlbedo[8][8][0]));
}

TEST(Lookups, CoordinatesThatAreNotNumbersStayInsideTheTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN coordinate must not turn into an out-of-range index; the linear lookup lands on the
    // first entry.
    EXPECT_EQ(mb::lookupLinear(nan), mb::GGXAverageAlbedo[0]);
    // With three NaN coordinates only a finite result is required, not a particular entry.
    EXPECT_TRUE(std::isfinite(mb::lookupTrilinear(mb::SpecularDirectionalAlbedo, nan, nan, nan)));
}

// ---------------------------------------------------------------- specular term

TEST(SpecularCompensation, NoneIsZeroAndFitsVanishForAMirror) {
    // The arguments are the two cosines, roughness alpha, f0 and the specular amount; the None
    // policy returns 0 for every one of them.
    EXPECT_EQ(None::specularCompensation(0.5f, 0.5f, 0.3f, 0.5f, 1.0f), 0.0f);
    // alpha = 0 is a mirror, which loses no energy, so each fitted or tabulated term is 0 at these
    // non-grazing cosines.
    EXPECT_EQ(Dassault::specularCompensation(0.5f, 0.7f, 0.0f, 1.0f, 1.0f), 0.0f);
    EXPECT_EQ(KullaConty::specularCompensation(0.5f, 0.7f, 0.0f, 1.0f, 1.0f), 0.0f);
    EXPECT_EQ(Tabulated::specularCompensation(0.5f, 0.7f, 0.0f, 1.0f, 1.0f), 0.0f);
    // The smooth row's first column (0.9636) leaves a term where both cosines are grazing.
    EXPECT_GT(Tabulated::specularCompensation(0.0f, 0.0f, 0.0f, 1.0f, 1.0f), 0.0f);
}

// f0 = 1 and full amount: Favg = 1, so the term is (1 - E(mu_i)) (1 - E(mu_o)) / (pi (1 - Eavg)).
TEST(SpecularCompensation, WhiteLobeIsTheKullaContyTerm) {
    const float alpha = 0.5f, muI = 0.3f, muO = 0.8f;
    // Eavg is the average albedo of this roughness from the Dassault fit; 1 - Eavg is the
    // denominator of the term.
    const float oneMinusEavg = 1.0f - mb::dassaultAverageAlbedo(alpha);
    const float expected = mb::dassaultOneMinusDirectionalAlbedo(alpha, muI) *
                           mb::dassaultOneMinusDirectionalAlbedo(alpha, muO) / (mb::kPi * oneMinusEavg);
    // The absolute tolerance of 1e-5 allows for rounding differences between the policy and this
    // recomputation.
    EXPECT_NEAR(Dassault::specularCompensation(muI, muO, alpha, 1.0f, 1.0f), expected, 1e-5f);
}

// An amount of 0 scales the average Fresnel to 0, so no compensation remains for either roughness.
TEST(SpecularCompensation, SpecularAmountFadesTheAverageFresnel) {
    for (float alpha : {0.2f, 0.8f}) {
        EXPECT_EQ(Dassault::specularCompensation(0.4f, 0.6f, alpha, 0.7f, 0.0f), 0.0f);
        EXPECT_EQ(KullaConty::specularCompensation(0.4f, 0.6f, alpha, 0.7f, 0.0f), 0.0f);
        EXPECT_EQ(Tabulated::specularCompensation(0.4f, 0.6f, alpha, 0.7f, 0.0f), 0.0f);
        // (0.952381 f0 + 0.047619) w above 1 is cut to 1: twice the amount changes nothing.
        EXPECT_FLOAT_EQ(Dassault::specularCompensation(0.4f, 0.6f, alpha, 1.0f, 2.0f),
                        Dassault::specularCompensation(0.4f, 0.6f, alpha, 1.0f, 1.0f));
    }
}

// ---------------------------------------------------------------- diffuse scale

TEST(DiffuseScale, FittedScaleAtTheEndsOfF0) {
    // diffuseScale takes the two cosines, alpha and f0; the two roughnesses cover a smooth and a
    // rough lobe.
    for (float alpha : {0.1f, 0.6f}) {
        EXPECT_EQ(Dassault::diffuseScale(0.3f, 0.8f, alpha, 1.0f), 0.0f);  // Espec,avg = 1
        EXPECT_EQ(KullaConty::diffuseScale(0.3f, 0.8f, alpha, 1.0f), 0.0f);
        // At f0 = 0 the Dassault scale is the product, over both cosines, of one minus the fitted
        // specular directional albedo.
        const float expected = (1.0f - mb::fittedSpecularDirectionalAlbedo(alpha, 0.0f, 0.3f)) *
                               (1.0f - mb::fittedSpecularDirectionalAlbedo(alpha, 0.0f, 0.8f));
        EXPECT_NEAR(Dassault::diffuseScale(0.3f, 0.8f, alpha, 0.0f), expected, 1e-6f);
    }
    // Without a policy the diffuse lobe is left unscaled: the factor is exactly 1.
    EXPECT_EQ(None::diffuseScale(0.3f, 0.8f, 0.5f, 0.5f), 1.0f);
}

TEST(DiffuseScale, FullyReflectingSpecularLayerLeavesNothing) {
    // A first albedo of 1 means a specular layer that reflects everything, so the diffuse scale is
    // exactly 0.
    EXPECT_EQ(mb::diffuseScaleFromAlbedos(1.0f, 0.5f, 0.5f), 0.0f);
    // A value only 5e-6 below 1 still counts as full reflection and must give exactly 0.
    EXPECT_EQ(mb::diffuseScaleFromAlbedos(1.0f - 5e-6f, 0.5f, 0.5f), 0.0f);
}

// ---------------------------------------------------------------- all policies

template <class Policy>
void expectSymmetricAndFinite(const char* name) {
    orv_test::Rng rng(11);
    // 500 random sets of two cosines, roughness, f0 and amount; swapping the cosines must change
    // neither quantity, as reciprocity requires.
    for (int n = 0; n < 500; ++n) {
        const float a = rng.uniform(), b = rng.uniform(), alpha = rng.uniform(), f0 = rng.uniform();
        const float w = rng.uniform();
        EXPECT_FLOAT_EQ(Policy::specularCompensation(a, b, alpha, f0, w), Policy::specularCompensation(b, a, alpha, f0, w))
            << name;
        EXPECT_FLOAT_EQ(Policy::diffuseScale(a, b, alpha, f0), Policy::diffuseScale(b, a, alpha, f0)) << name;
    }
    // Cosines below the horizon read like a grazing cosine instead of breaking the fits.
    for (float mu : {-0.2f, -1.0f}) {
        // mu = -0.2 and -1 lie below the horizon; the results must equal those at mu = 0, so
        // negative cosines are clamped to 0 before any fit sees them.
        const float s = Policy::specularCompensation(mu, 0.5f, 0.4f, 0.5f, 1.0f);
        const float d = Policy::diffuseScale(mu, 0.5f, 0.4f, 0.5f);
        EXPECT_TRUE(std::isfinite(s) && std::isfinite(d)) << name << " at cosine " << mu;
        EXPECT_FLOAT_EQ(s, Policy::specularCompensation(0.0f, 0.5f, 0.4f, 0.5f, 1.0f)) << name;
        EXPECT_FLOAT_EQ(d, Policy::diffuseScale(0.0f, 0.5f, 0.4f, 0.5f)) << name;
    }
    // Zero roughness at grazing cosines: 0 / 0 in the raw fits.
    EXPECT_TRUE(std::isfinite(Policy::specularCompensation(0.0f, 0.0f, 0.0f, 0.5f, 1.0f))) << name;
}

// The names only label failure messages; each policy goes through the same checks.
TEST(Policies, SymmetricInTheTwoCosinesAndFiniteEverywhere) {
    expectSymmetricAndFinite<None>("None");
    expectSymmetricAndFinite<Tabulated>("TabulatedAlbedos");
    expectSymmetricAndFinite<Dassault>("Dassault2019");
    expectSymmetricAndFinite<KullaConty>("KullaConty");
}

}  // namespace
