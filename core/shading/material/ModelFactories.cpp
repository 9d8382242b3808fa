/*
 * Builds the material's BRDF model instances from its variant codes, each handed out as a
 * unique_ptr. Ward and GGX always build a model and only warn when the Fresnel code is one they do
 * not honour. The EPGGX factories let visitEPGGXVariant turn the three codes into types, and the
 * lambda builds the class those types select; an unsupported combination leaves the pointer empty
 * and logs a warning.
 */
#include "material/ModelFactories.h"

#include "brdf/CharlieSheen.h"
#include "brdf/Diffuse.h"
#include "brdf/EPGGXInstances.h"
#include "brdf/GGX.h"
#include "brdf/Ward.h"

namespace {

using VUtils::simd::Color3f;
using VUtils::simd::Vector3f;
namespace brdf = plugins::common::brdf;

// The one Fresnel code GGX accepts without a warning.
constexpr int kSchlick = 1;

// A null log silences the warning. The text goes in as the argument to "%s", so a '%' inside it is
// never read as a format.
void warn(VUtils::LogSink* log, const char* text) {
    if (log != nullptr) {
        log->warning("%s", text);
    }
}

}  // namespace

OrvMaterialBRDFModelPtr makeDiffuseModel() {
    return std::make_unique<brdf::OrvDiffuseBRDFT<Vector3f, Color3f, float>>();
}

OrvMaterialBRDFModelPtr makeWardModel(bool isotropic, int fresnelVariant, int /*specularVariant*/,
                                      VUtils::LogSink* log) {
    // Ward has its own Fresnel treatment for "none" (0) as well as for Schlick (1).
    if (static_cast<unsigned>(fresnelVariant) > 1u) {
        // The unsigned cast turns a negative code such as -1 into a huge value, so the single
        // comparison above rejects it along with 2 and beyond; the model is built all the same.
        warn(log, kFresnelFallbackWarning);
    }
    if (isotropic) {
        return std::make_unique<brdf::OrvIsotropicWardBRDF<Vector3f, Color3f, float>>();
    }
    return std::make_unique<brdf::OrvAnisotropicWardBRDF<Vector3f, Color3f, float>>();
}

OrvMaterialBRDFModelPtr makeGGXModel(bool isotropic, int fresnelVariant, int /*specularVariant*/,
                                     VUtils::LogSink* log) {
    // Every other code, 0 included, warns, yet a model is still returned.
    if (fresnelVariant != kSchlick) {
        warn(log, kFresnelFallbackWarning);
    }
    if (isotropic) {
        return std::make_unique<brdf::IsotropicGGXBRDF<Vector3f, Color3f, float>>();
    }
    return std::make_unique<brdf::AnisotropicGGXBRDF<Vector3f, Color3f, float>>();
}

OrvMaterialBRDFModelPtr makeEPGGXDiffuseModel(bool /*isotropic*/, int fresnelVariant, int specularVariant,
                                              int energyCompensationVariant, VUtils::LogSink* log) {
    OrvMaterialBRDFModelPtr model;
    const bool supported = brdf::visitEPGGXVariant(
        fresnelVariant, specularVariant, energyCompensationVariant, [&](auto mode, auto smith, auto policy) {
            using Classes = brdf::EPGGXClasses<decltype(mode), decltype(smith), decltype(policy)>;
            // The lambda is the only place model is set, so whatever the visit leaves in it is
            // what gets returned.
            model = std::make_unique<typename Classes::Diffuse>();
        });
    // The visit answers false for a combination it does not cover; the warning goes out and model
    // is returned as the visit left it.
    if (!supported) {
        warn(log, kEPGGXCombinationWarning);
    }
    return model;
}

OrvMaterialBRDFModelPtr makeEPGGXSpecularModel(bool isotropic, int fresnelVariant, int specularVariant,
                                               int energyCompensationVariant, VUtils::LogSink* log) {
    OrvMaterialBRDFModelPtr model;
    const bool supported = brdf::visitEPGGXVariant(
        fresnelVariant, specularVariant, energyCompensationVariant, [&](auto mode, auto smith, auto policy) {
            using Classes = brdf::EPGGXClasses<decltype(mode), decltype(smith), decltype(policy)>;
            // The same variant types select either the isotropic or the anisotropic class.
            if (isotropic) {
                model = std::make_unique<typename Classes::Isotropic>();
            } else {
                model = std::make_unique<typename Classes::Anisotropic>();
            }
        });
    if (!supported) {
        warn(log, kEPGGXCombinationWarning);
    }
    return model;
}

OrvMaterialBRDFModelPtr makeSheenModel(bool samplingMode) {
    return std::make_unique<brdf::CharlieSheenBRDF<Vector3f, Color3f, float>>(samplingMode);
}
