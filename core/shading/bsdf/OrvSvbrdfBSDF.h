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
    void setup(const VRayContext& rc, const simd::Vector3f* uvRotation) override;
    BSDFParams* params() override { return &block; }

    BRDFSampler* getBRDF(int side) override;

    SvbrdfBSDFParams block;
    // Set by the material before setup to the facts of the block's models; setup finds them
    // itself when it is left null, and clears it.
    const SvbrdfModelFacts* givenFacts = nullptr;
    std::int32_t misEnabled = 0;
    bool specularOn = false;
    bool roughCoatOn = false;
    // The view in the coat's frame (coatLocalView), for the coat lobe of every light.
    simd::Vector3f coatView;

    // What the coat does to light on its way to the base lobes for one light direction.
    struct CoatTransport {
        simd::Vector3f baseLight;  // the light direction in the base frame, refracted when the coat refracts
        float gain = 1.0f;         // coat transmittance in and out, cosine ratio, eta^2 where it goes there
        float pdfScale = 1.0f;     // factor on a base lobe's density, as the reflection sampler applies it
    };
    CoatTransport coatTransport(const simd::Vector3f& l) const {
        // Without refraction (car paint) the base lobes see the light direction itself: no coat
        // transport, and the lobe's density is the density of that direction. An inert coat
        // passes the light as it is, whole, at a cosine ratio and an index ratio of 1.
        if (!block.coatTransmission || !block.coatRefraction || coatInert) return {applyTranspose(baseToLocal, l)};
        return refractedCoatTransport(l);
    }

private:
    CoatTransport refractedCoatTransport(const simd::Vector3f& l) const;

    // Per shading point, fixed by setup: what light evaluation reuses for every light.
    SvbrdfModelFacts facts;
    simd::Color3f filterAtSetup{1.0f, 1.0f, 1.0f, 1.0f};  // coatFilter()
    simd::Color3f passedAtNormal;  // transmissionFactor of the block, or A T without transmission
    double specularShare = 0.0;     // k of transmissionFactor
    simd::Vector3f viewDirection;   // the context's ray direction
    // All bits set in the light-weight lanes of the lobes whose samples traceForward traces.
    __m128 tracedLobes = _mm_setzero_ps();

    // The base's Fresnel reflectance towards the viewer, clamped to [0.001, 0.999]; 1 without
    // an index. Only the reflectance query asks for it, so it is found there, not per point.
    float fresnelWeight() const;
    float coatEta2 = 1.0f;          // (outerIor / coatIor)^2
    bool coatOnlyAttenuates = false;  // the coat model neither refracts nor scales densities
    bool coatScalesPdf = true;        // the coat model scales lobe densities by eta^2 itself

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
