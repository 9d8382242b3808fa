// The model factories of the material: a material's variant codes in, a concrete model
// class instance out. Each answers an exclusive owner, or an empty one when it refuses.
#pragma once

#include <memory>

#include <vray/log.h>
#include <vray/simd.h>

#include "brdf/OrvBRDFModel.h"

using OrvMaterialBRDFModel =
    plugins::common::brdf::OrvBRDFModelT<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
using OrvMaterialBRDFModelPtr = std::unique_ptr<OrvMaterialBRDFModel>;

// Texts of the factories' warnings.
constexpr const char* kFresnelFallbackWarning =
    "[Orv] Unsupported fresnel variant, will fall-back to Schlick, results are inaccurate";
constexpr const char* kEPGGXCombinationWarning =
    "[Orv] Unsupported combination of fresnel, specular and energy-preservation variant";

OrvMaterialBRDFModelPtr makeDiffuseModel();

// Never refuses; warns when fresnelVariant is neither 0 nor 1. specularVariant is not consulted.
OrvMaterialBRDFModelPtr makeWardModel(bool isotropic, int fresnelVariant, int specularVariant, VUtils::LogSink* log);

// Never refuses; warns when fresnelVariant is not 1. specularVariant is not consulted.
OrvMaterialBRDFModelPtr makeGGXModel(bool isotropic, int fresnelVariant, int specularVariant, VUtils::LogSink* log);

// One of the 16 variant combinations, or empty (with a warning) for any other. The diffuse
// lobe has no orientation, so `isotropic` is not consulted.
OrvMaterialBRDFModelPtr makeEPGGXDiffuseModel(bool isotropic, int fresnelVariant, int specularVariant,
                                              int energyCompensationVariant, VUtils::LogSink* log);
OrvMaterialBRDFModelPtr makeEPGGXSpecularModel(bool isotropic, int fresnelVariant, int specularVariant,
                                               int energyCompensationVariant, VUtils::LogSink* log);

OrvMaterialBRDFModelPtr makeSheenModel(bool samplingMode);
