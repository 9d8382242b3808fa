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
}
}  // namespace common
}  // namespace plugins

namespace VUtils {

using OrvSheenBRDFModel = plugins::common::brdf::OrvSheenBRDFModelT<simd::Vector3f, simd::Color3f, float>;

struct SvbrdfModelFacts {
    const OrvSheenBRDFModel* sheenLayer = nullptr;  // the sheen model's layering, when it has one
    bool coatOnlyAttenuates = false;  // the coat model neither refracts nor scales densities
    bool coatScalesPdf = true;        // the coat model scales lobe densities by eta^2 itself

    static SvbrdfModelFacts of(const OrvBRDFModel* sheenModel, const CCTransmissionModel* coat);
};

}  // namespace VUtils
