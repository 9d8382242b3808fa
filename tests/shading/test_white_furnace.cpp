// White furnace: the directional albedo of white lobes. The classic lobes may lose
// energy but never gain it; the energy-preserving GGX lobe with f0 = 1 and a
// compensation policy returns close to all of it.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BrdfChecks.h"
#include "brdf/CharlieSheen.h"
#include "brdf/Diffuse.h"
#include "brdf/EPGGXInstances.h"
#include "brdf/GGX.h"
#include "brdf/Ward.h"

namespace orv_test {
namespace {

namespace brdf = plugins::common::brdf;

constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr int kGrid = 160;  // stratified samples per albedo: kGrid^2

const double kViewAngles[] = {0.0, 30.0, 60.0, 75.0, 85.0};
const float kRoughness[] = {0.05f, 0.2f, 0.45f, 0.7f, 1.0f};

double albedo(const Model& model, const Params& params, double viewDegrees, double* standardError = nullptr) {
    const AlbedoEstimate e = estimateAlbedo(model, params, directionFromAngles(viewDegrees * kDeg, 0.4), kGrid, 5);
    if (standardError) *standardError = e.standardError[0];
    return e.mean[0];
}

// ---------------------------------------------------------------- classic lobes

struct ClassicCase {
    std::string name;
    std::shared_ptr<const Model> model;
    bool anisotropic;
};

class ClassicWhiteFurnace : public testing::TestWithParam<ClassicCase> {};

// No classic lobe reflects more than arrives, whatever its roughness and view.
TEST_P(ClassicWhiteFurnace, ReflectsAtMostTheIncidentEnergy) {
    const ClassicCase& c = GetParam();
    for (float a : kRoughness) {
        Params p = c.anisotropic ? whiteAnisotropicParams(a, 0.5f * a, 0.6f) : whiteParams(a);
        for (double view : kViewAngles) {
            double se = 0.0;
            const double e = albedo(*c.model, p, view, &se);
            EXPECT_LE(e - 3.0 * se, 1.0) << "roughness " << a << ", view " << view << " deg: albedo " << e;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lobes, ClassicWhiteFurnace,
    testing::Values(ClassicCase{"Diffuse", std::make_shared<brdf::OrvDiffuseBRDFT<V, C, float>>(), false},
                    ClassicCase{"IsotropicWard", std::make_shared<brdf::OrvIsotropicWardBRDF<V, C, float>>(), false},
                    ClassicCase{"AnisotropicWard", std::make_shared<brdf::OrvAnisotropicWardBRDF<V, C, float>>(), true},
                    ClassicCase{"IsotropicGGX", std::make_shared<brdf::IsotropicGGXBRDF<V, C, float>>(), false},
                    ClassicCase{"AnisotropicGGX", std::make_shared<brdf::AnisotropicGGXBRDF<V, C, float>>(), true},
                    ClassicCase{"SheenUniform", std::make_shared<brdf::CharlieSheenBRDF<V, C, float>>(true), false},
                    ClassicCase{"SheenCosine", std::make_shared<brdf::CharlieSheenBRDF<V, C, float>>(false), false}),
    [](const testing::TestParamInfo<ClassicCase>& info) { return info.param.name; });

// The Lambertian lobe is the one lobe with an exact albedo: its colour.
TEST(DiffuseWhiteFurnace, AlbedoIsExactlyTheColour) {
    brdf::OrvDiffuseBRDFT<V, C, float> model;
    for (double view : kViewAngles) EXPECT_NEAR(albedo(model, whiteParams(0.5f), view), 1.0, 1e-6);
}

// Smooth GGX lobes (alpha^2 of 4e-7 to 4e-6) keep their density's unit integral: the
// classic lobe's estimate combines its sampler with that density, and the
// energy-preserving lobe's weights are value / density, so a cut peak shows as a gain.
// Measured |albedo - 1| at most 3e-4. A floor that cuts the peak gives 1.13 at alpha 2e-3
// and 10 at 1e-3; d = mu_h^2 (alpha^2 - 1) + 1 summed in that order loses alpha^2 to
// cancellation at the peak and gives 1.014 at 1e-3.
TEST(NearMirrorWhiteFurnace, SmoothGGXLobesKeepTheirEnergy) {
    using Classes = brdf::EPGGXClasses<std::integral_constant<int, 0>, brdf::TypeTag<brdf::SmithHeightCorrelated>,
                                       brdf::TypeTag<brdf::PolicyNone>>;
    const brdf::IsotropicGGXBRDF<V, C, float> ggx;
    const Classes::Isotropic energyPreserving;
    for (float a : {6e-4f, 1e-3f, 2e-3f})
        for (double view : {0.0, 60.0, 85.0}) {
            EXPECT_NEAR(albedo(ggx, whiteParams(a), view), 1.0, 0.002) << "GGX, alpha " << a << ", view " << view;
            EXPECT_NEAR(albedo(energyPreserving, whiteParams(a), view), 1.0, 0.002)
                << "energy-preserving GGX, alpha " << a << ", view " << view;
        }
}

// ---------------------------------------------------------------- energy-preserving GGX

struct EnergyCase {
    std::string name;
    int fresnelVariant;
    int specularVariant;
    int energyCompensationVariant;
    double tolerance;  // largest |albedo - 1| measured over the grid, rounded up
};

void PrintTo(const EnergyCase& c, std::ostream* os) { *os << c.name; }

class EnergyPreservingWhiteFurnace : public testing::TestWithParam<EnergyCase> {};

// f0 = 1 and a white lobe with the height-correlated Smith term the compensation was
// built for: the multiple-scattering term returns what single scattering loses, so the
// albedo is close to 1 at every roughness and view.
// Measured worst |albedo - 1| over roughness 0.05 to 1 and views 0 to 85 degrees:
// TabulatedAlbedos 0.0193 (the tables' lookup placement costs most of it),
// KullaConty 0.0164.
TEST_P(EnergyPreservingWhiteFurnace, AlbedoIsCloseToOne) {
    const EnergyCase& c = GetParam();
    const bool known = brdf::visitEPGGXVariant(
        c.fresnelVariant, c.specularVariant, c.energyCompensationVariant, [&](auto mode, auto smith, auto policy) {
            using Classes = brdf::EPGGXClasses<decltype(mode), decltype(smith), decltype(policy)>;
            typename Classes::Isotropic iso;
            typename Classes::Anisotropic aniso;
            for (float a : kRoughness)
                for (double view : kViewAngles) {
                    const double tol = c.tolerance;
                    EXPECT_NEAR(albedo(iso, whiteParams(a), view), 1.0, tol)
                        << "isotropic, alpha " << a << ", view " << view << " deg";
                    // A round anisotropic lobe is the isotropic one.
                    EXPECT_NEAR(albedo(aniso, whiteAnisotropicParams(a, a, 0.3f), view), 1.0, tol)
                        << "anisotropic, alpha " << a << ", view " << view << " deg";
                }
        });
    ASSERT_TRUE(known);
}

INSTANTIATE_TEST_SUITE_P(Policies, EnergyPreservingWhiteFurnace,
                         testing::Values(EnergyCase{"Tabulated_Fresnel0", 1, 1, 1, 0.022},
                                         EnergyCase{"Tabulated_Fresnel1", 2, 1, 1, 0.022},
                                         EnergyCase{"KullaConty_Fresnel0", 1, 1, 3, 0.019},
                                         EnergyCase{"KullaConty_Fresnel1", 2, 1, 3, 0.019}),
                         [](const testing::TestParamInfo<EnergyCase>& info) { return info.param.name; });

// Every variant combination with f0 = 1, including the separable Smith term that the
// compensation was not built for (it then loses up to about 23 % at grazing views):
// none gains more than the tabulated policy's measured 1.2 %.
TEST(EnergyPreservingWhiteFurnace, NoVariantGainsEnergy) {
    for (int fresnel = 1; fresnel <= 2; ++fresnel)
        for (int smith = 1; smith <= 2; ++smith)
            for (int policy = 0; policy <= 3; ++policy)
                brdf::visitEPGGXVariant(fresnel, smith, policy, [&](auto mode, auto g, auto p) {
                    typename brdf::EPGGXClasses<decltype(mode), decltype(g), decltype(p)>::Isotropic model;
                    for (float a : {0.05f, 0.45f, 1.0f})
                        for (double view : {0.0, 60.0, 85.0})
                            EXPECT_LE(albedo(model, whiteParams(a), view), 1.015)
                                << "variants " << fresnel << smith << policy << ", alpha " << a << ", view " << view;
                });
}

// The energy-preserving diffuse lobe under its specular lobe: with a compensation
// policy the pair reflects about what arrives (f0' = f0 for both Fresnel modes here).
// Measured largest sums over roughness 0.05 to 1, views 0 to 85 degrees and f0 of
// 0.04, 0.5 and 1: TabulatedAlbedos 1.058 (the tables end at f0 = 31/32), Dassault2019
// 0.997, KullaConty 1.009. Without a policy (None) nothing is scaled and the sum
// exceeds 1 by design.
TEST(EnergyPreservingWhiteFurnace, DiffuseAndSpecularTogetherStayNearOne) {
    struct Bound {
        int policy;
        double maxSum;
    };
    for (const Bound& bound : {Bound{1, 1.065}, Bound{2, 1.003}, Bound{3, 1.012}})
        for (int fresnel = 1; fresnel <= 2; ++fresnel)
            brdf::visitEPGGXVariant(fresnel, 1, bound.policy, [&](auto mode, auto g, auto p) {
                using Classes = brdf::EPGGXClasses<decltype(mode), decltype(g), decltype(p)>;
                typename Classes::Isotropic specular;
                typename Classes::Diffuse diffuse;
                for (float f0 : {0.04f, 0.5f, 1.0f})
                    for (float a : {0.05f, 0.45f, 1.0f})
                        for (double view : {0.0, 60.0, 85.0}) {
                            Params params = whiteParams(a);
                            params.f0 = f0;
                            if (fresnel == 1) params.specularColor = C(f0);  // normal-incidence colour
                            const double sum = albedo(specular, params, view) + albedo(diffuse, params, view);
                            EXPECT_LE(sum, bound.maxSum) << "policy " << bound.policy << ", Fresnel variant "
                                                         << fresnel << ", f0 " << f0 << ", alpha " << a
                                                         << ", view " << view;
                        }
            });
}

}  // namespace
}  // namespace orv_test
