/*
 * Builds the case tables for the physical BRDF checks: three view directions, sampling cases over
 * roughness and anisotropy, and the full set of energy-preserving GGX variants. Each case pairs a
 * test-safe name built from its numbers with a freshly made model and a Params taken from the
 * white defaults and then tinted. The energy-preserving variants are enumerated by integer indices
 * through visitEPGGXVariant, which passes back tag types from which the class types are formed.
 */
#include "ModelCases.h"

#include <cmath>
#include <cstdio>

#include "brdf/CharlieSheen.h"
#include "brdf/Diffuse.h"
#include "brdf/EPGGXInstances.h"
#include "brdf/GGX.h"
#include "brdf/Ward.h"

namespace orv_test {

namespace brdf = plugins::common::brdf;

namespace {

std::string number(float x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%03d", int(std::lround(x * 100.0f)));
    return buf;
}

// Takes Params by value and returns the modified copy, giving each colour unequal channels and f0
// 0.3.
Params tinted(Params p) {
    p.diffuseColor = C(0.8f, 0.5f, 0.3f);
    p.specularColor = C(0.9f, 0.7f, 0.4f);
    p.sheenColor = C(0.9f, 0.6f, 0.3f);
    p.f0 = 0.3f;
    return p;
}

Params isotropic(float alpha) { return tinted(whiteParams(alpha)); }
Params anisotropic(float ax, float ay, float rotation) { return tinted(whiteAnisotropicParams(ax, ay, rotation)); }

// Sheen cases share alpha 0.5 and vary only the sheen roughness.
Params sheen(float roughness) {
    Params p = tinted(whiteParams(0.5f));
    p.sheenRoughness = roughness;
    return p;
}

// For (0.1, 0.4, 0.0) this gives "ax010_ay040_rot000".
std::string anisoName(float ax, float ay, float rotation) {
    return "ax" + number(ax) + "_ay" + number(ay) + "_rot" + number(rotation);
}

struct Aniso {
    float ax, ay, rotation;
};

}  // namespace

std::vector<ViewCase> viewGrid() {
    // Converts the polar angles from degrees to radians; the second arguments are given in radians
    // already.
    const double deg = 3.14159265358979323846 / 180.0;
    return {{"view10", directionFromAngles(10.0 * deg, 0.3)},
            {"view45", directionFromAngles(45.0 * deg, 2.1)},
            {"view80", directionFromAngles(80.0 * deg, 4.0)}};
}

std::vector<ModelCase> samplingCases() {
    std::vector<ModelCase> cases;
    const float roughness[] = {0.1f, 0.3f, 0.7f};
    const Aniso anisotropy[] = {{0.1f, 0.4f, 0.0f}, {0.6f, 0.25f, 0.8f}};

    cases.push_back({"Diffuse", std::make_shared<brdf::OrvDiffuseBRDFT<V, C, float>>(), isotropic(0.5f)});
    // Each roughness adds a Ward and a GGX case with identical parameters, e.g.
    // "IsotropicGGX_a030".
    for (float a : roughness) {
        cases.push_back({"IsotropicWard_a" + number(a), std::make_shared<brdf::OrvIsotropicWardBRDF<V, C, float>>(),
                         isotropic(a)});
        cases.push_back({"IsotropicGGX_a" + number(a), std::make_shared<brdf::IsotropicGGXBRDF<V, C, float>>(),
                         isotropic(a)});
    }
    for (const Aniso& an : anisotropy) {
        cases.push_back({"AnisotropicWard_" + anisoName(an.ax, an.ay, an.rotation),
                         std::make_shared<brdf::OrvAnisotropicWardBRDF<V, C, float>>(),
                         anisotropic(an.ax, an.ay, an.rotation)});
        cases.push_back({"AnisotropicGGX_" + anisoName(an.ax, an.ay, an.rotation),
                         std::make_shared<brdf::AnisotropicGGXBRDF<V, C, float>>(),
                         anisotropic(an.ax, an.ay, an.rotation)});
    }
    // The constructor's bool is true for the cases named Uniform and false for those named Cosine.
    for (float r : {0.2f, 0.5f, 1.0f}) {
        cases.push_back({"SheenUniform_r" + number(r), std::make_shared<brdf::CharlieSheenBRDF<V, C, float>>(true),
                         sheen(r)});
        cases.push_back({"SheenCosine_r" + number(r), std::make_shared<brdf::CharlieSheenBRDF<V, C, float>>(false),
                         sheen(r)});
    }
    using Classes = brdf::EPGGXClasses<std::integral_constant<int, 1>, brdf::TypeTag<brdf::SmithHeightCorrelated>,
                                       brdf::TypeTag<brdf::PolicyTabulated>>;
    // These use one fixed combination: mode 1, height-correlated Smith and the tabulated policy.
    for (float a : {0.15f, 0.5f})
        cases.push_back({"EPGGXIsotropic_a" + number(a), std::make_shared<Classes::Isotropic>(), isotropic(a)});
    cases.push_back({"EPGGXAnisotropic_" + anisoName(0.15f, 0.45f, 0.5f), std::make_shared<Classes::Anisotropic>(),
                     anisotropic(0.15f, 0.45f, 0.5f)});
    cases.push_back({"EPGGXDiffuse", std::make_shared<Classes::Diffuse>(), isotropic(0.3f)});
    return cases;
}

std::vector<ModelCase> energyPreservingCases() {
    std::vector<ModelCase> cases;
    // Entry 0 is a placeholder, so the smith loop values 1 and 2 index the array directly.
    const char* smithNames[] = {"", "HeightCorrelated", "Separable"};
    const char* policyNames[] = {"None", "Tabulated", "Dassault", "KullaConty"};
    // 2 x 2 x 4 = 16 combinations, three classes each, giving 48 cases.
    for (int fresnel = 1; fresnel <= 2; ++fresnel)
        for (int smith = 1; smith <= 2; ++smith)
            for (int policy = 0; policy <= 3; ++policy) {
                // The name shows fresnel - 1, so fresnel 1, smith 1 and policy 0 give
                // "_Fresnel0_HeightCorrelated_None".
                const std::string suffix = "_Fresnel" + std::to_string(fresnel - 1) + "_" + smithNames[smith] + "_" +
                                           policyNames[policy];
                Params iso = isotropic(0.2f);
                // These override the tinted f0 of 0.3 for both parameter sets.
                iso.f0 = 0.6f;
                iso.specularAmount = 0.8f;
                Params aniso = anisotropic(0.2f, 0.5f, 0.3f);
                aniso.f0 = 0.6f;
                aniso.specularAmount = 0.8f;
                // The generic lambda is instantiated once per combination and forms Classes from
                // the decltype of the tags it receives; the visitor returns false for indices it
                // does not know.
                const bool known = brdf::visitEPGGXVariant(fresnel, smith, policy, [&](auto mode, auto g, auto p) {
                    using Classes = brdf::EPGGXClasses<decltype(mode), decltype(g), decltype(p)>;
                    cases.push_back({"IsotropicEPGGX" + suffix, std::make_shared<typename Classes::Isotropic>(), iso});
                    cases.push_back(
                        {"AnisotropicEPGGX" + suffix, std::make_shared<typename Classes::Anisotropic>(), aniso});
                    cases.push_back({"EPGGXDiffuse" + suffix, std::make_shared<typename Classes::Diffuse>(), iso});
                });
                // Aborting stops the list from silently holding fewer than 48 cases.
                if (!known) std::abort();
            }
    return cases;
}

}  // namespace orv_test
