// Per-shading-point parameter block: OrvMaterialBase::createBSDF fills it, the BSDFs
// read it in their setup and hand their models the address of `model`.
// A plain record without behaviour; pointers in it are borrowed from the material.
#pragma once

#include <cstdint>

#include <Eigen/Core>
#include <vray/simd.h>

#include "brdf/ModelParams.h"

namespace VUtils {
class UVWGenInterface;
}

namespace plugins {
namespace common {
namespace brdf {
template <class V, class C, class F>
class OrvBRDFModelT;
template <class V, class C, class F>
class OrvSheenBRDFModelT;
}
namespace transmission {
template <class V, class C, class F>
class CCTransmissionModelT;
}
}  // namespace common
}  // namespace plugins

namespace VUtils {

// The clear-coat transmission models own the meaning of these values; the block
// only carries the material's kind to them.
enum CoatTransmissionKind : std::int32_t {
    Dirac = 0,          // clear coat with a Dirac transmission, refractive or not
    LayeredSvbsdf = 1,  // first of two layers is an SVBSDF with GGX transmission
};

// Rows are spectral bands, columns RGB channels (row-vector convention).
using SpectralToRgbMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

using OrvBRDFModel = plugins::common::brdf::OrvBRDFModelT<simd::Vector3f, simd::Color3f, float>;
using OrvSheenBRDFModel = plugins::common::brdf::OrvSheenBRDFModelT<simd::Vector3f, simd::Color3f, float>;
using OrvModelParams = plugins::common::brdf::ModelParamsT<simd::Vector3f, simd::Color3f, float>;
using CCTransmissionModel = plugins::common::transmission::CCTransmissionModelT<simd::Vector3f, simd::Color3f, float>;

struct BSDFParams {
    simd::Color3f coatColor{1.0f, 1.0f, 1.0f, 1.0f};
    simd::Color3f coatTransmissionColor{1.0f, 1.0f, 1.0f, 1.0f};
    float coatIor = 1.0f;
    simd::Vector3f coatNormal;
    float transmissionRoughness = 0.0f;
    float coatRoughness = 0.0f;
    float internalReflection = 0.0f;
    CoatTransmissionKind coatTransmissionKind = Dirac;
    const CCTransmissionModel* coatTransmission = nullptr;
    bool coatRefraction = false;
    bool hasTransmission = false;
    std::int32_t maxTraceDepth = -1;  // -1: no depth limit of the BSDF's own
    std::int32_t reflectSubdivs = 2;
    bool isSpectral = false;
    const SpectralToRgbMatrix* spectralToRgb = nullptr;
    UVWGenInterface* uvwGenerator = nullptr;
};

struct SvbrdfBSDFParams : BSDFParams {
    simd::Vector3f normal;
    simd::Vector3f shadingNormal;
    // Fields uv .. sheenRoughness, kept as one member so that its address is the
    // model parameter record every model operation receives.
    OrvModelParams model;
    const OrvBRDFModel* diffuseModel = nullptr;
    const OrvBRDFModel* specularModel = nullptr;
    const OrvBRDFModel* sheenModel = nullptr;
    simd::Color3f alphaColor{1.0f, 1.0f, 1.0f, 1.0f};
    simd::Color3f transparencyColor;
    std::int32_t sideMatched = 1;
};

// Band vectors of a volumetric point; the storage belongs to the BSDF that holds the
// block and is reused between shading points.
struct BandVector {
    float* data = nullptr;
    std::size_t size = 0;
};

struct VolumetricBSDFParams : BSDFParams {
    float worldUnitSize = 1.0f;
    BandVector sigmaA;
    BandVector sigmaS;
    float phaseG = 0.0f;
};

}  // namespace VUtils
