// The BSDF of every non-volumetric measured material (SVBRDF kinds and car paint): an optional
// clear coat over up to three lobes (specular, diffuse, sheen), coverage and a non-refractive
// transmission, glossy reflections traced through the reflection samplers.
#pragma once

#include <cstdint>

#include <vray/brdf.h>
#include <vray/context.h>
#include <vray/simd.h>

#include "bsdf/BSDFParams.h"
#include "bsdf/OrvBSDFBase.h"
#include "bsdf/ShadingFrame.h"
#include "bsdf/SvbrdfLayering.h"
#include "bsdf/SvbrdfLobes.h"
#include "bsdf/SvbrdfModelFacts.h"

namespace VUtils {

class OrvSvbrdfBSDF : public OrvBSDFBase {
public:
    simd::Color3f getDiffuseColor(simd::Color3f& lightColor) override;
    simd::Vector3f getDiffuseNormal(const VRayContext& rc) override;
    simd::Color3f getReflectance(simd::Color3f& lightColor) override;
    simd::Color3f evaluate(const VRayContext& rc, const simd::Vector3f& direction, simd::Color3f& lightColor,
                           simd::Color3f& origLightColor, float probLight, int flags) override;
    void scaleAccumulators(float factor) override;
    void flushAccumulators() override;
    int getKindFlags() override { return 0x51; }
    void traceForward(VRayContext& rc, int doDiffuse) override;
    int getNumSamples(const VRayContext& rc) override;
    simd::Color3f getTransparency() override;

    // The block's normals arrive on the viewer's side (createBSDF builds them from the
    // viewer-side normal); only the context's own normals are turned here.
    void setup(const VRayContext& rc, const simd::Vector3f* uvRotation) override { prepare(rc, uvRotation); }
    // setup with what the material settled beforehand: the facts of its models (taken only for
    // the block's very models) and a tangent frame it built at this point's N0.
    void prepare(const VRayContext& rc, const simd::Vector3f* uvRotation, const SvbrdfModelFacts* facts = nullptr,
                 const FrameAtNormal* frameAtN0 = nullptr);
    BSDFParams* params() override { return &block; }

    BRDFSampler* getBRDF(int side) override;

    SvbrdfBSDFParams block;
    std::int32_t misEnabled = 0;
    bool specularOn = false;
    bool roughCoatOn = false;
    // The view in the coat's frame, for the rough coat lobe of every light; (0, 0, 1) without one.
    simd::Vector3f coatView;
    // This point's lobes, settled by setup.
    SvbrdfLobe lobes[kSvbrdfLobeCount];

    // What the coat does to light on its way to the base lobes for one light direction.
    struct CoatTransport {
        simd::Vector3f baseLight;  // the light direction in the base frame, refracted when the coat refracts
        float gain = 1.0f;         // coat transmittance in and out, cosine ratio, eta^2 where it goes there
        float pdfScale = 1.0f;     // factor on a base lobe's density, as the reflection sampler applies it
    };
    CoatTransport coatTransport(const simd::Vector3f& l) const;

private:
    // Per shading point, fixed by setup.
    const SvbrdfModelFacts* facts = nullptr;  // the material's, or ownFacts
    SvbrdfModelFacts ownFacts;
    simd::Color3f coatFilterAtSetup{1.0f, 1.0f, 1.0f, 1.0f};  // coatFilter()
    simd::Color3f passedAtNormal;  // transmissionFactor of the block, or A T without transmission
    double specularShare = 0.0;     // k of transmissionFactor
    simd::Vector3f viewDirection;   // the context's ray direction
    float coatEta2 = 1.0f;          // (outerIor / coatIor)^2
    SharedLight sharedLight;

    void settleLobes(const VRayContext& rc);
    // The weight of one lobe's light for one light sample: the power heuristic where the lobe
    // shares the light with its traced samples (ratio: its ray probability over the light's),
    // else 1.
    float lightShare(SvbrdfLobeId id, float ratio) const {
        return lobes[id].sharesLight ? powerHeuristic(ratio) : 1.0f;
    }
    // The lobe's weighted light: what it withheld for its traced samples is kept, and its render
    // element receives the rest, which it answers.
    simd::Color3f addLobeLight(SvbrdfLobeId id, const simd::Color3f& light, float weight) {
        const simd::Color3f s = light * weight;
        if (lobes[id].sharesLight) sharedLight.sample[id] += light - s;
        if (elementsOn) elements.*kSvbrdfLobeKinds[id].directSample += s;
        return s;
    }
    // Traces one lobe through its reflection sampler on `child`; false when it could not.
    bool traceLobe(SvbrdfLobeId id, VRayContext& rc, VRayContext& child, ElementRecord& record);

    // The base's Fresnel reflectance towards the viewer, clamped to [0.001, 0.999]; 1 without
    // an index. Only the reflectance query asks for it, so it is found there, not per point.
    float fresnelWeight() const;

    // T_c^2 (1 + internal reflection): the tint of light that crossed the coat twice.
    simd::Color3f coatTint() const {
        const simd::Color3f& t = block.coatTransmissionColor;
        return t * t * (1.0f + block.internalReflection);
    }
    simd::Color3f coatFilter() const { return block.coatTransmission ? coatTint() : simd::Color3f(1.0f); }
    // Per channel: the light a transmissive surface passes, times the coverage.
    simd::Color3f queryTransmission() const;
};

}  // namespace VUtils
