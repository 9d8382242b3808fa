// What the SVBRDF BSDF asks of its block's models beyond their interface. A material finds it
// once at load and hands it to each BSDF it sets up; a BSDF takes it only for the very models
// of its block and otherwise finds the facts of those models itself.
#pragma once

#include "bsdf/BSDFParams.h"
#include "bsdf/OrvBSDFBase.h"

namespace plugins {
namespace common {
namespace brdf {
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

using LambertDiffuseModel = plugins::common::brdf::OrvDiffuseBRDFT<simd::Vector3f, simd::Color3f, float>;
using CharlieSheenModel = plugins::common::brdf::CharlieSheenBRDF<simd::Vector3f, simd::Color3f, float>;
using CarPaintModel = plugins::common::brdf::OrvDecoderBRDFT<simd::Vector3f, simd::Color3f, float>;

struct SvbrdfModelFacts {
    // The models the facts are about.
    const OrvBRDFModel* diffuse = nullptr;
    const OrvBRDFModel* sheen = nullptr;
    const OrvBRDFModel* specular = nullptr;
    CoatFacts coat;
    // The sheen model's layering of the lobes under it, when it has one.
    const OrvSheenBRDFModel* sheenLayer = nullptr;
    // The models again where they are of these final classes, so that light evaluation calls
    // them without the virtual call; null where they are not.
    const LambertDiffuseModel* lambertDiffuse = nullptr;
    const CharlieSheenModel* charlieSheen = nullptr;
    const CarPaintModel* carPaint = nullptr;

    static SvbrdfModelFacts of(const OrvBRDFModel* diffuse, const OrvBRDFModel* sheen, const OrvBRDFModel* specular,
                               const CCTransmissionModel* coat);
    static SvbrdfModelFacts of(const SvbrdfBSDFParams& p) {
        return of(p.diffuseModel, p.sheenModel, p.specularModel, p.coatTransmission);
    }

    bool describes(const SvbrdfBSDFParams& p) const {
        return diffuse == p.diffuseModel && sheen == p.sheenModel && specular == p.specularModel &&
               coat.model == p.coatTransmission;
    }
};

}  // namespace VUtils
