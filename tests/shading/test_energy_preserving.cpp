// The energy-preserving specular and diffuse models: their variant mapping, Fresnel
// modes, the lobes that remain at the boundaries, and the diffuse scaling.
#include <cmath>
#include <set>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "BrdfChecks.h"
#include "brdf/EPGGXInstances.h"

namespace orv_test {
namespace {

namespace brdf = plugins::common::brdf;
namespace mb = MARVESK::brdf;

// Normalises in place, so callers can pass unnormalised components.
V unit(float x, float y, float z) {
    V v(x, y, z);
    mb::normalizeInPlace(v);
    return v;
}

// Both directions have positive z, so with the normal along z they lie above the surface; the
// checks read their z as the cosines (kView.z is about 0.912, kLight.z about 0.814).
const V kView = unit(0.3f, -0.2f, 0.8f);
const V kLight = unit(-0.4f, 0.3f, 0.7f);

// Starts from whiteParams(0.3) and gives the specular colour three distinct channels, so
// per-channel Fresnel and largest-channel rules can be told apart; f0 0.5 and amount 0.8 keep both
// layers partial.
Params colouredParams() {
    Params p = whiteParams(0.3f);
    p.specularColor = C(0.9f, 0.6f, 0.2f);
    p.diffuseColor = C(0.5f, 0.4f, 0.3f);
    p.f0 = 0.5f;
    p.specularAmount = 0.8f;
    return p;
}

// Calls fn once for each of the 16 accepted codes: Fresnel 1 to 2, Smith 1 to 2, policy 0 to 3.
template <class Fn>
void forEachVariant(Fn fn) {
    for (int fresnel = 1; fresnel <= 2; ++fresnel)
        for (int smith = 1; smith <= 2; ++smith)
            for (int policy = 0; policy <= 3; ++policy) {
                // The name carries the three codes, so a failure message identifies the variant.
                const std::string name = "variants " + std::to_string(fresnel) + "/" + std::to_string(smith) + "/" +
                                         std::to_string(policy);
                // The visitor passes tag values whose types the lambda forwards into EPGGXClasses;
                // fn receives an empty instance and uses only its nested types.
                const bool known = brdf::visitEPGGXVariant(fresnel, smith, policy, [&](auto m, auto g, auto p) {
                    fn(name, brdf::EPGGXClasses<decltype(m), decltype(g), decltype(p)>{});
                });
                // A refused code here means an accepted combination was lost; ASSERT ends
                // forEachVariant at once.
                ASSERT_TRUE(known) << name;
            }
}

// ---------------------------------------------------------------- variant mapping

TEST(VariantMapping, SixteenCombinationsSelectSixteenDistinctClasses) {
    // One set per nested class; distinct types give distinct typeid names, so a set of size 16
    // means no two code triples share a class.
    std::set<std::string> iso, aniso, diffuse;
    forEachVariant([&](const std::string&, auto classes) {
        using Classes = decltype(classes);
        iso.insert(typeid(typename Classes::Isotropic).name());
        aniso.insert(typeid(typename Classes::Anisotropic).name());
        diffuse.insert(typeid(typename Classes::Diffuse).name());
    });
    EXPECT_EQ(iso.size(), 16u);
    EXPECT_EQ(aniso.size(), 16u);
    EXPECT_EQ(diffuse.size(), 16u);
}

TEST(VariantMapping, FollowsTheMaterialCodes) {
    bool called = false;
    // Fresnel code 2 gives mode 1, Smith code 1 the height-correlated term, and policy code 2 the
    // DSPBR policy with parameters 1 and 0.
    const bool known = brdf::visitEPGGXVariant(2, 1, 2, [&](auto mode, auto smith, auto policy) {
        called = true;
        EXPECT_EQ(decltype(mode)::value, 1);
        EXPECT_TRUE((std::is_same<typename decltype(smith)::type, mb::GeometrySmithGGXHeightCorrelated<float>>::value));
        EXPECT_TRUE((std::is_same<typename decltype(policy)::type, mb::EnergyPreservationDSPBR<float, 1, 0>>::value));
    });
    // A true return alone is not enough; the visitor must also have called the lambda.
    EXPECT_TRUE(known && called);
    // Kulla-Conty is selectable although decoding never produces it.
    EXPECT_TRUE(brdf::visitEPGGXVariant(1, 2, 3, [](auto, auto, auto) {}));
}

// Each case puts exactly one code outside its accepted range (Fresnel 1 to 2, specular 1 to 2,
// compensation 0 to 3).
TEST(VariantMapping, RefusesEveryOtherCombination) {
    struct Refused {
        int fresnel, specular, compensation;
        const char* why;
    };
    const Refused cases[] = {{0, 1, 0, "Fresnel variant 0"}, {3, 1, 0, "Fresnel variant 3"},
                             {4, 2, 1, "Fresnel variant 4"}, {1, 0, 0, "specular variant 0"},
                             {2, 3, 0, "specular variant 3"}, {1, 1, 4, "compensation variant 4"},
                             {1, 1, -1, "compensation variant -1"}};
    for (const Refused& r : cases) {
        bool called = false;
        EXPECT_FALSE(brdf::visitEPGGXVariant(r.fresnel, r.specular, r.compensation,
                                             [&](auto, auto, auto) { called = true; }))
            << r.why;
        // A refused triple must never reach the callback, so a caller cannot get classes for it
        // even by ignoring the return value.
        EXPECT_FALSE(called) << r.why;
    }
}

// ---------------------------------------------------------------- specular lobes

// The textbook single-scattering lobe D G / (4 mu_o) with the Fresnel weight.
TEST(EnergyPreservingSpecular, WithoutCompensationIsThePlainLobe) {
    using Classes = brdf::EPGGXClasses<std::integral_constant<int, 1>, brdf::TypeTag<brdf::SmithHeightCorrelated>,
                                       brdf::TypeTag<brdf::PolicyNone>>;
    // Mode 1 with no policy leaves only the single-scattering lobe, which is rebuilt below from
    // its pieces.
    typename Classes::Isotropic m;
    const Params p = colouredParams();
    C value, fresnel;
    float pdf = 0.0f;
    m.eval(value, &p, kView, kLight, fresnel, pdf);
    // The half vector is the normalised sum of view and light.
    V h = mb::halfVectorSum(kView, kLight);
    mb::normalizeInPlace(h);
    const float a2 = p.alpha * p.alpha;
    const float cos2 = h.z * h.z;
    // GGX distribution: D = a² / (π (cos²θh (a² - 1) + 1)²), with a = alpha and θh the angle
    // between the half vector and the normal.
    const float d = a2 / (mb::kPi * (cos2 * (a2 - 1.0f) + 1.0f) * (cos2 * (a2 - 1.0f) + 1.0f));
    // The same a² is passed for both directions because the lobe is isotropic.
    const float g = mb::GeometrySmithGGXHeightCorrelated<float>::evaluate(kView.z, kLight.z, a2, a2);
    // Schlick's term uses the cosine between the view and the half vector, not the normal.
    const float c = mb::dot3(kView, h);
    for (int k = 0; k < 3; ++k) {
        // In mode 1 each channel gets its own f0, the scalar f0 times that channel's specular
        // colour, and the amount scales the whole weight.
        const float f = p.specularAmount * mb::schlickFresnel(c, p.f0 * p.specularColor[k]);
        EXPECT_NEAR(fresnel[k], f, 1e-6f);
        // eval returns the BRDF times the light cosine: D G F / (4 mu_i mu_o) times mu_i is D G F
        // / (4 mu_o). The tolerance is relative, 1e-4 of the value.
        EXPECT_NEAR(value[k], d * g / (4.0f * kView.z) * f, 1e-4f * value[k]);
    }
}

// Fresnel mode 0 normalises Schlick's term by f0: with f0 = 1 the weight is the
// specular colour times the amount at every angle.
TEST(EnergyPreservingSpecular, ScalarFresnelWithF0OfOneIsTheColourEverywhere) {
    using Classes = brdf::EPGGXClasses<std::integral_constant<int, 0>, brdf::TypeTag<brdf::SmithSeparable>,
                                       brdf::TypeTag<brdf::PolicyTabulated>>;
    // Mode 0 with separable Smith and the tabulated policy; the Fresnel weight checked here
    // depends on neither choice.
    typename Classes::Isotropic m;
    Params p = colouredParams();
    p.f0 = 1.0f;
    // The three lights range from near-grazing (z about 0.11) to near-normal, showing the weight
    // does not depend on the angle.
    for (const V& wi : {kLight, unit(0.9f, 0.0f, 0.1f), unit(-0.2f, 0.1f, 0.95f)}) {
        C value, fresnel;
        float pdf = 0.0f;
        m.eval(value, &p, kView, wi, fresnel, pdf);
        // For red, 0.9 times 0.8 gives 0.72 in all three directions.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(fresnel[k], p.specularColor[k] * p.specularAmount, 1e-6f);
    }
}

// f0 = 0 leaves Schlick's normalisation undefined; the model takes the smallest f0 it
// normalises by, so the result is finite and continuous with that f0.
TEST(EnergyPreservingSpecular, ScalarFresnelWithF0OfZeroIsFinite) {
    using Classes = brdf::EPGGXClasses<std::integral_constant<int, 0>, brdf::TypeTag<brdf::SmithHeightCorrelated>,
                                       brdf::TypeTag<brdf::PolicyNone>>;
    // No policy is used, so only the lobe and its Fresnel weight are involved.
    typename Classes::Isotropic m;
    Params zero = colouredParams(), floor = colouredParams();
    zero.f0 = 0.0f;
    // kMinNormalisedF0 is the floor that f0 is raised to; the result for zero f0 must match it
    // exactly.
    floor.f0 = brdf::kMinNormalisedF0;
    C v0, f0, v1, f1;
    float pdf = 0.0f;
    m.eval(v0, &zero, kView, kLight, f0, pdf);
    m.eval(v1, &floor, kView, kLight, f1, pdf);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(std::isfinite(v0[k]) && std::isfinite(f0[k]));
        EXPECT_FLOAT_EQ(f0[k], f1[k]);
    }
}

// An amount of 0 must cancel both the single-scattering lobe and any compensation term, exactly,
// in every variant.
TEST(EnergyPreservingSpecular, ZeroSpecularAmountReflectsNothing) {
    forEachVariant([&](const std::string& name, auto classes) {
        typename decltype(classes)::Isotropic iso;
        Params p = colouredParams();
        p.specularAmount = 0.0f;
        C value, fresnel;
        float pdf = 0.0f;
        iso.eval(value, &p, kView, kLight, fresnel, pdf);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(value[k], 0.0f) << name;
            EXPECT_EQ(fresnel[k], 0.0f) << name;
        }
    });
}

// Below the horizon only the multiple-scattering part could remain, and it carries the
// light cosine: nothing is reflected there, and never a negative value.
TEST(EnergyPreservingSpecular, LightBelowTheHorizonReflectsNothing) {
    // This light has z = -0.2; every variant must return exactly 0 in each channel, compensation
    // included.
    forEachVariant([&](const std::string& name, auto classes) {
        typename decltype(classes)::Isotropic iso;
        const Params p = colouredParams();
        C value, fresnel;
        float pdf = 0.0f;
        iso.eval(value, &p, kView, unit(-0.4f, 0.3f, -0.2f), fresnel, pdf);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(value[k], 0.0f) << name;
    });
}

// A round anisotropic lobe evaluates exactly like the isotropic one, for every
// combination and rotation.
TEST(EnergyPreservingSpecular, RoundAnisotropicLobeIsTheIsotropicLobe) {
    // With alphaX = alphaY = alpha the anisotropic lobe is round, so the rotation of 1.1 must
    // change nothing.
    forEachVariant([&](const std::string& name, auto classes) {
        typename decltype(classes)::Isotropic iso;
        typename decltype(classes)::Anisotropic aniso;
        const Params pi = colouredParams();
        Params pa = pi;
        pa.alphaX = pa.alphaY = pi.alpha;
        pa.anisoRotation = 1.1f;
        for (const V& wi : {kLight, unit(0.9f, 0.0f, 0.1f), unit(-0.2f, 0.1f, 0.95f)}) {
            C v1, f1, v2, f2;
            float p1 = 0.0f, p2 = 0.0f;
            iso.eval(v1, &pi, kView, wi, f1, p1);
            aniso.eval(v2, &pa, kView, wi, f2, p2);
            // The density is compared relatively; the values get an extra absolute allowance of
            // 1e-7, so channels near zero do not fail on rounding.
            EXPECT_NEAR(p1, p2, 1e-4f * p1) << name;
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(v1[k], v2[k], 1e-4f * v1[k] + 1e-7f) << name;
                EXPECT_NEAR(f1[k], f2[k], 1e-5f) << name;
            }
        }
    });
}

// ---------------------------------------------------------------- diffuse lobe

TEST(EnergyPreservingDiffuse, PolicyReflectanceUsesTheStrongestSpecularChannelInColourMode) {
    using Mode1 = brdf::EPGGXClasses<std::integral_constant<int, 1>, brdf::TypeTag<brdf::SmithSeparable>,
                                     brdf::TypeTag<brdf::PolicyDassault>>;
    using Mode0 = brdf::EPGGXClasses<std::integral_constant<int, 0>, brdf::TypeTag<brdf::SmithSeparable>,
                                     brdf::TypeTag<brdf::PolicyDassault>>;
    // With channels 0.2, 0.8, 0.5 and f0 0.5, mode 1 uses f0 times the largest channel (0.5 times
    // 0.8 = 0.4), while mode 0 uses f0 alone (0.5).
    Params p = colouredParams();
    p.specularColor = C(0.2f, 0.8f, 0.5f);
    p.f0 = 0.5f;
    EXPECT_FLOAT_EQ(Mode1::Diffuse::policyF0(&p), 0.4f);
    EXPECT_FLOAT_EQ(Mode0::Diffuse::policyF0(&p), 0.5f);
}

// Without a specular layer the diffuse lobe is plain Lambert: the value is colour times cos/π and
// the density cos/π, here about 0.814/π ≈ 0.259.
TEST(EnergyPreservingDiffuse, ZeroSpecularAmountIsLambertian) {
    forEachVariant([&](const std::string& name, auto classes) {
        typename decltype(classes)::Diffuse m;
        Params p = colouredParams();
        p.specularAmount = 0.0f;
        C value, fresnel;
        float pdf = 0.0f;
        m.eval(value, &p, kView, kLight, fresnel, pdf);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(value[k], p.diffuseColor[k] * kLight.z / mb::kPi, 1e-6f) << name;
        EXPECT_NEAR(pdf, kLight.z / mb::kPi, 1e-7f) << name;
    });
}

// blend takes the params, the light cosine and the view cosine and returns the diffuse scale;
// without a policy it is 1 for every amount.
TEST(EnergyPreservingDiffuse, NoPolicyMeansNoScaling) {
    using Classes = brdf::EPGGXClasses<std::integral_constant<int, 0>, brdf::TypeTag<brdf::SmithHeightCorrelated>,
                                       brdf::TypeTag<brdf::PolicyNone>>;
    for (float amount : {0.0f, 0.4f, 1.0f}) {
        Params p = colouredParams();
        p.specularAmount = amount;
        EXPECT_FLOAT_EQ(Classes::Diffuse::blend(&p, 0.3f, 0.7f), 1.0f) << amount;
    }
}

// A fitted policy with f0' = 1 and full specular amount: the specular layer reflects
// everything and the diffuse lobe vanishes.
TEST(EnergyPreservingDiffuse, VanishesUnderAFullyReflectingSpecularLayer) {
    using Dassault = brdf::EPGGXClasses<std::integral_constant<int, 0>, brdf::TypeTag<brdf::SmithHeightCorrelated>,
                                        brdf::TypeTag<brdf::PolicyDassault>>;
    using KullaConty = brdf::EPGGXClasses<std::integral_constant<int, 0>, brdf::TypeTag<brdf::SmithHeightCorrelated>,
                                          brdf::TypeTag<brdf::PolicyKullaConty>>;
    // Mode 0 takes f0 alone as the policy's f0, so f0 = 1 with full amount gives a specular layer
    // that reflects everything and a blend of exactly 0.
    Params p = colouredParams();
    p.f0 = 1.0f;
    p.specularAmount = 1.0f;
    EXPECT_EQ(Dassault::Diffuse::blend(&p, kLight.z, kView.z), 0.0f);
    EXPECT_EQ(KullaConty::Diffuse::blend(&p, kLight.z, kView.z), 0.0f);
}

TEST(EnergyPreservingDiffuse, LightBelowTheHorizonReflectsNothing) {
    forEachVariant([&](const std::string& name, auto classes) {
        typename decltype(classes)::Diffuse m;
        const Params p = colouredParams();
        C value, fresnel;
        // pdf starts at 1, so the check sees eval write 0 rather than an untouched value.
        float pdf = 1.0f;
        // With z = -0.4 this light lies below the surface.
        m.eval(value, &p, kView, unit(0.3f, 0.1f, -0.4f), fresnel, pdf);
        EXPECT_EQ(pdf, 0.0f) << name;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(value[k], 0.0f) << name;
    });
}

// u0 = 1 draws a direction in the tangent plane: density 0, yet a finite weight
// (the weight needs no division by the density).
TEST(EnergyPreservingDiffuse, RimSampleHasAFiniteWeight) {
    using Classes = brdf::EPGGXClasses<std::integral_constant<int, 1>, brdf::TypeTag<brdf::SmithHeightCorrelated>,
                                       brdf::TypeTag<brdf::PolicyTabulated>>;
    typename Classes::Diffuse m;
    const Params p = colouredParams();
    const float u[3] = {1.0f, 0.3f, 0.0f};
    V wi;
    C fresnel, weight;
    float pdf = 1.0f;
    // pdf starts at 1 and must come back near 0; the sampled wi lies at the horizon.
    m.sample(wi, &p, u, kView, fresnel, pdf, weight);
    EXPECT_NEAR(wi.z, 0.0f, 1e-3f);
    EXPECT_NEAR(pdf, 0.0f, 1e-3f);
    // The blend is read at the sampled direction's cosine, which is about 0 here, and at the view
    // cosine.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(weight[k], p.diffuseColor[k] * Classes::Diffuse::blend(&p, wi.z, kView.z), 1e-6f);
}

// The albedo the reflection samplers read is the colour scaled like the lobe itself.
TEST(EnergyPreservingDiffuse, AlbedoIsTheScaledColour) {
    using Classes = brdf::EPGGXClasses<std::integral_constant<int, 0>, brdf::TypeTag<brdf::SmithHeightCorrelated>,
                                       brdf::TypeTag<brdf::PolicyKullaConty>>;
    typename Classes::Diffuse m;
    const Params p = colouredParams();
    C albedo;
    // albedo takes the view and the light in the same order as eval.
    m.albedo(albedo, &p, kView, kLight);
    // The blend is read with the light cosine first and the view cosine second, as the lobe itself
    // scales.
    const float b = Classes::Diffuse::blend(&p, kLight.z, kView.z);
    // A blend below 1 shows the policy really scales here, so an unscaled colour could not pass
    // the equality.
    EXPECT_LT(b, 1.0f);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(albedo[k], p.diffuseColor[k] * b);
}

}  // namespace
}  // namespace orv_test
