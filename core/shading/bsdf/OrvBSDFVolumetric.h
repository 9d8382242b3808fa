// The BSDF of a volumetric material: a dielectric boundary that reflects or refracts one ray
// per shading point, and behind it a spectral medium that absorbs and scatters with a
// Henyey-Greenstein phase function. Refracted rays start a random walk through the medium; the
// BSDF also serves the renderer as the medium's volume, attenuating segments inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <vray/brdf.h>
#include <vray/context.h>
#include <vray/simd.h>
#include <vray/volume.h>

#include "bsdf/BSDFParams.h"
#include "bsdf/OrvBSDFBase.h"
#include "bsdf/VolumeMath.h"

namespace VUtils {

class OrvBSDFVolumetric : public OrvBSDFBase, public VRayVolume {
public:
    // The phase function, which the renderer's light evaluator takes as the BRDF at a point
    // inside the medium.
    class HenyeyGreenstein : public VolumeBRDF, public BRDFSampler {
    public:
        simd::Color3f getDiffuseColor(simd::Color3f& lightColor) override;
        simd::Color3f getReflectance(simd::Color3f& lightColor) override;
        simd::Color3f evaluate(const VRayContext& rc, const simd::Vector3f& direction, simd::Color3f& lightColor,
                               simd::Color3f& origLightColor, float probLight, int flags) override;
        int getKindFlags() override { return 8; }
        void traceForward(VRayContext& rc, int doDiffuse) override;

        // g is clamped to [-0.999, 0.999] first.
        void setAsymmetry(double g);
        // A propagation direction after scattering from w, for uniform u1, u2; the weight is 1.
        simd::Vector3f sampleDirection(const simd::Vector3f& w, float u1, float u2) const;

        double g = 0.0;
        double g2 = 0.0;
        double halfInvG = 0.0;
        double phaseNorm = kInvFourPi;
        float forwardPhase = float(kInvFourPi);

    protected:
        // The phase function's value towards the light direction l for rc's direction, times the
        // power-heuristic share a light sample of probability P keeps beside samples drawn from
        // the phase function (where there are none, the whole).
        float weightedPhase(const VRayContext& rc, const simd::Vector3f& l, float P, bool drawnToo) const;

    private:
        // The argument the constants above were made from, bit for bit.
        bool prepared = false;
        std::uint64_t preparedBits = 0;
    };

    OrvBSDFVolumetric() = default;

    // BRDFSampler, in the renderer's order.
    simd::Color3f getDiffuseColor(simd::Color3f& lightColor) override;
    simd::Color3f getReflectance(simd::Color3f& lightColor) override;
    // Nothing reaches the viewer straight from a light: the boundary is a mirror and the
    // medium's light is gathered by the walk.
    simd::Color3f evaluate(const VRayContext& rc, const simd::Vector3f& direction, simd::Color3f& lightColor,
                           simd::Color3f& origLightColor, float probLight, int flags) override;
    int getKindFlags() override { return 2; }
    void traceForward(VRayContext& rc, int doDiffuse) override;
    simd::Color3f getTransparency() override { return transmissionColor; }

    // OrvBSDFBase.
    void setup(const VRayContext& rc, const simd::Vector3f* uvRotation) override;
    BSDFParams* params() override { return &block; }

    // BSDFSampler.
    BRDFSampler* getBRDF(int) override { return this; }
    // Shadow rays follow a straight line: only a boundary that does not bend light lets them
    // through; behind a refracting one the walk's own rays bring the light in.
    simd::Color3f getBSDFTransparency(const VRayContext&) override {
        return volumeIor == 1.0f ? transmissionColor : simd::Color3f(0.0f);
    }
    VRayVolume* getVolume() override { return this; }

    // VRayVolume.
    void attenuate(VRayContext& rc) override;
    float queryIor() override { return block.coatIor; }

    // Points the block's sigmaA and sigmaS at sigmaAStorage and sigmaSStorage once the material
    // has filled them: the shorter is padded with zeros, and every coefficient is cleaned of
    // non-finite and negative values.
    void adoptSigmaStorage();

    // Band values (bandCount of them) to RGB: through the spectral matrix for a spectral
    // material, else the first three bands (fewer bands repeat the last).
    simd::Color3f bandsToRgb(const float* values) const;

    VolumetricBSDFParams block;

    std::size_t bandCount = 0;
    std::vector<float> sigmaT;
    float scatterProbability = 0.0f;
    simd::Color3f reflectanceColor;
    simd::Color3f transmissionColor;
    float fresnelReflectance = 0.0f;
    float volumeIor = 1.0f;
    HenyeyGreenstein phase;
    float twoWorldUnit = 2.0f;
    float invTwoWorldUnit = 0.5f;

    // Storage of the block's band vectors, filled by the material and reused between shading
    // points.
    std::vector<float> sigmaAStorage;
    std::vector<float> sigmaSStorage;

private:
    class ScatteringPoint;
    // One vertex of the random walk, owned by the walk while it is there: the ray the walk
    // traces from the vertex, the band throughput that ray brings to a boundary it leaves the
    // medium through, and at a scattering point the light gathered there. The walk lends the
    // innermost vertex to the BSDF (`walk`) for the renderer's calls that it causes: attenuate
    // of its own rays and of the shadow rays from the scattering point, and a walk that goes on
    // from the boundary its ray reaches.
    struct WalkVertex {
        const VRayContext* ray = nullptr;
        const float* arriving = nullptr;  // the ray's band throughput at the boundary, while it is traced there
        bool takenOn = false;             // a walk from that boundary took the bands on
        ScatteringPoint* scattering = nullptr;
    };
    WalkVertex* walk = nullptr;

    // The walk takes another step from rc (a point in the medium or its boundary) only below the
    // renderer's depth limit.
    bool walkGoesOnFrom(const VRayContext& rc) const { return rc.ray.rayDepth < depthLimit - 1; }

    // The band throughput a walk starting at rc's hit inside the medium takes on: that of the walk
    // ray which arrived there, when it was a walk of this material's medium; else null.
    const float* arrivingThroughput(const VRayContext& rc);

    // The direction leaving the boundary for view direction f about the microfacet normal h
    // (facing out of the medium); false for total internal reflection, where d is the mirror
    // direction.
    bool refractDirection(const simd::Vector3f& f, const simd::Vector3f& h, bool inside, simd::Vector3f& d) const;
    // A rough boundary's microfacet normal seen from toViewer, drawn by visible area around
    // tiltedCoatNormal; viewAboveCoat is false (and nothing is drawn) when the viewer is below it.
    simd::Vector3f sampleVisibleFacet(const simd::Vector3f& toViewer, float alpha, float u1, float u2,
                                      bool& viewAboveCoat) const;
    simd::Color3f traceOutside(VRayContext& rc, const simd::Vector3f& d, std::uint64_t flags, float q);
    // beta is one of the two throughput buffers; the next level writes the other.
    simd::Color3f randomWalk(VRayContext& rc, const simd::Vector3f& d, const float* beta, std::uint64_t flags,
                             float q);

    // Per band: the transmittance of the current flight and two throughput buffers the levels
    // of the walk alternate between. Sized in setup, so the walk allocates nothing.
    std::vector<float> bandScratch;
    float* flightTransmittance() { return bandScratch.data(); }
    float* throughput(int which) { return bandScratch.data() + bandCount * std::size_t(1 + which); }
    // What a walk ray carries to the exit: beta times the flight's transmittance.
    float* arriving() { return bandScratch.data() + bandCount * 3; }
};

}  // namespace VUtils
