// Glossy or diffuse reflection of one BRDF model, one traced ray per sample, driven by the
// renderer's sampling driver: the model draws a direction in the base frame, the sheen above
// it (when given) attenuates it, and the clear coat (when the material has one) carries it out.
#pragma once

#include <vray/sampler.h>
#include <vray/simd.h>

#include "bsdf/BSDFParams.h"
#include "bsdf/ChildRay.h"
#include "bsdf/ElementResults.h"
#include "bsdf/ShadingFrame.h"

namespace VUtils {

class VRayContext;

class BRDFReflectionsSampler : public AdaptiveColorSampler {
public:
    // wo: the BSDF's localView; baseFrame maps samples to world space; coatNormal: the coat's
    // normal, through which a refracting coat carries samples out; normal: the BSDF's
    // spawnNormal, the horizon of the sampled world direction.
    BRDFReflectionsSampler(const VRayContext& rc, const simd::Vector3f* wo, bool coatRefraction,
                           const OrvBRDFModel* model, const OrvModelParams* params,
                           const CCTransmissionModel* coatModel, float coatIor, float outerIor,
                           const simd::Vector3f& normal, const Frame& baseFrame, const simd::Vector3f& coatNormal,
                           const OrvSheenBRDFModel* sheen)
        : model(model),
          sheen(sheen),
          params(params),
          coatModel(coatModel),
          crossesCoat(coatModel && !(coatIor == outerIor)),
          coatIor(coatIor),
          outerIor(outerIor),
          wo(wo),
          coatRefraction(coatRefraction),
          baseFrame(&baseFrame),
          coatNormal(coatNormal),
          normal(normal),
          elementResults(lightingAllocatorOf(rc)) {}
    ~BRDFReflectionsSampler() override = default;

    void sample(simd::Color3f& result, const VRayContext& rc, VRayContext& child, float u0) override;
    void scaleResults(float factor) override;

    const OrvBRDFModel* model;
    const OrvSheenBRDFModel* sheen;
    const OrvModelParams* params;
    const CCTransmissionModel* coatModel;
    bool crossesCoat;
    float coatIor;
    float outerIor;
    const simd::Vector3f* wo;
    bool coatRefraction;
    const Frame* baseFrame;
    simd::Vector3f coatNormal;
    simd::Vector3f normal;
    simd::Color3f filterSum;   // sum of sample Fresnel x lobe albedo
    simd::Color3f colorSum;    // sum of lobe albedo
    ElementResults elementResults;
};

}  // namespace VUtils
