// What the SVBRDF BSDF asks of its block's models beyond their interface. A material finds it
// once at load and hands it to each BSDF it sets up, so that no shading point or light
// evaluation has to ask the models again.
#pragma once

#include "bsdf/BSDFParams.h"

namespace plugins {
namespace common {
namespace brdf {
template <class V, class C, class F>
class OrvSheenBRDFModelT;
template <class V, class C, class F>
class OrvDiffuseBRDFT;
template <class V, class C, class F>
class CharlieSheenBRDF;
template <class V, class C, class F>
class OrvDecoderBRDFT;
}
}  // namespace common
}  // namespace plugins

namespace VUtils {

using OrvSheenBRDFModel = plugins::common::brdf::OrvSheenBRDFModelT<simd::Vector3f, simd::Color3f, float>;
using LambertDiffuseModel = plugins::common::brdf::OrvDiffuseBRDFT<simd::Vector3f, simd::Color3f, float>;
using CharlieSheenModel = plugins::common::brdf::CharlieSheenBRDF<simd::Vector3f, simd::Color3f, float>;
using CarPaintModel = plugins::common::brdf::OrvDecoderBRDFT<simd::Vector3f, simd::Color3f, float>;

// The coat model is not asked by `of`: a material may hold one that only its setup may call.
// The material fills the coat's answers in where it knows its model to be a real one.
struct SvbrdfModelFacts {
    const OrvSheenBRDFModel* sheenLayer = nullptr;  // the sheen model's layering, when it has one
    // The diffuse, sheen and specular models when they are of exactly these classes (not
    // derived from them): light evaluation then calls them directly, without the virtual call.
    const LambertDiffuseModel* lambertDiffuse = nullptr;
    const CharlieSheenModel* charlieSheen = nullptr;
    const CarPaintModel* carPaint = nullptr;
    bool coatKnown = false;           // the two below hold the coat model's answers
    bool coatOnlyAttenuates = false;  // the coat model's kind is 2: it neither refracts nor scales densities
    bool coatScalesPdf = true;        // no coat model, or its scalesPdfByEtaSquared answers 1
    // The coat model refracts by Snell's law with Fresnel transmittance: at the outer index
    // (1) it passes every direction unchanged, whole, at a cosine ratio of 1.
    bool coatPassesAtIndexOne = false;

    static SvbrdfModelFacts of(const OrvBRDFModel* diffuseModel, const OrvBRDFModel* sheenModel,
                               const OrvBRDFModel* specularModel);
};

}  // namespace VUtils
