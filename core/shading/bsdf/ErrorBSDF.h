// The BSDF of a material with nothing loaded: a plain diffuse reflector of one error colour,
// so that a missing material shows up in the render instead of failing it.
#pragma once

#include <vray/brdf.h>
#include <vray/context.h>
#include <vray/simd.h>

namespace VUtils {

class ErrorBSDF : public BRDFSampler, public BSDFSampler {
public:
    // Diffuse colour times the light colour; the surface is opaque, so nothing passes on.
    simd::Color3f getDiffuseColor(simd::Color3f& lightColor) override;
    simd::Color3f getReflectance(simd::Color3f& lightColor) override;
    // The error colour when bit 0 of flags (the diffuse lobe) is set, else black; opaque.
    simd::Color3f evaluate(const VRayContext& rc, const simd::Vector3f& direction, simd::Color3f& lightColor,
                           simd::Color3f& origLightColor, float probLight, int flags) override;
    // The renderer's part, then the light that reaches the point from other surfaces.
    void traceForward(VRayContext& rc, int doDiffuse) override;
    // Nothing on the back side.
    BRDFSampler* getBRDF(int side) override;

    simd::Color3f errorColor{1.0f, 0.0f, 0.0f};
};

}  // namespace VUtils
