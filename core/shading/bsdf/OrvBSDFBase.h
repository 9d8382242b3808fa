// Common base of the BSDFs the renderer shades measured materials with. setupCommon decides
// whether the shading point may trace, turns the normals towards the viewer, refracts the view
// into the clear coat and builds the tangent frames of the base surface and of the coat.
#pragma once

#include <cstdint>

#include <vray/brdf.h>
#include <vray/context.h>
#include <vray/renderchannels.h>
#include <vray/simd.h>

#include "bsdf/BSDFParams.h"
#include "bsdf/RenderElements.h"
#include "transmission/CCTransmissionModel.h"

namespace VUtils {

class OrvBSDFBase : public BRDFSampler, public BSDFSampler {
public:
    OrvBSDFBase() = default;

    const RenderChannelsInfo* getRenderChannels() override { return &RenderChannelsInfo::reflectChannels; }

    // Copies what the BSDF needs of the context, calls setupCommon and finishes its own state.
    // uvRotation: the material's texture rotation as three rows.
    virtual void setup(const VRayContext& rc, const simd::Vector3f* uvRotation) = 0;
    virtual BSDFParams* params() = 0;

    bool traceDisabled = false;
    std::int32_t depthLimit = 0;
    std::int32_t backSide = 0;
    std::int32_t sampleCount = 0;
    simd::Vector3f surfaceNormal;
    simd::Vector3f spawnNormal;
    simd::Vector3f tiltedNormal;
    simd::Vector3f tiltedCoatNormal;
    float coatReflectance = 0.0f;
    float outerIor = 1.0f;
    float outerIorScale = 1.0f;
    simd::Vector3f localView;
    float coatTransmittance = 1.0f;
    simd::Vector3f baseFrame[3];
    simd::Vector3f baseToLocal[3];
    simd::Vector3f coatFrame[3];
    simd::Vector3f coatToLocal[3];
    bool elementsOn = false;
    ElementAccumulators elements;

    // A tangent frame the caller already built for this shading point, at `normal`, with the
    // rotation and UVW generator that setup receives.
    struct PrebuiltFrame {
        simd::Vector3f normal;
        simd::Vector3f rows[3];
    };
    // Set before setup; setupCommon takes the frame as the coat or base frame whose normal has
    // the very same bits, rather than building it again, and clears the pointer.
    const PrebuiltFrame* prebuiltFrame = nullptr;

    // Set before setup where the coat model is known to refract by Snell's law with Fresnel
    // transmittance, so that at the outer index it passes every direction unchanged and whole:
    // the refractive model, whose refraction is then called directly.
    bool coatPassesAtOuterIndex = false;
    // Set by a BSDF that reads neither frame nor the view's direction in the base frame, only
    // whether the view is above the base (traceDisabled). Without a texture rotation the base
    // frame's normal row is the base normal itself, so setupCommon then builds no frame and
    // finds only localView.z, the view's height over the base.
    bool readsViewHeightOnly = false;
    // Found by setupCommon: such a coat at the outer index. It bends nothing, takes nothing and
    // has no lobe, so nothing refracts into it and its frames stay the identity.
    bool coatInert = false;

protected:
    // The coat model's refractIn; the refractive model's own, without the virtual call, where
    // coatPassesAtOuterIndex says the coat is that model.
    bool refractIntoCoat(const CCTransmissionModel& coat, const simd::Vector3f& coatNormal, float coatIor,
                         const simd::Vector3f& baseNormal, simd::Vector3f& dir, float& transmittance,
                         float* cosineRatio) const {
        using RefractiveCoat = plugins::common::transmission::RefractiveCCTModel<simd::Vector3f, simd::Color3f, float>;
        if (coatPassesAtOuterIndex)
            return static_cast<const RefractiveCoat&>(coat).RefractiveCoat::refractIn(coatNormal, coatIor, baseNormal,
                                                                                       dir, transmittance, cosineRatio);
        return coat.refractIn(coatNormal, coatIor, baseNormal, dir, transmittance, cosineRatio);
    }

    // Called by every derived setup once surfaceNormal, spawnNormal and tiltedNormal (and, with
    // a coat model, tiltedCoatNormal's source, the block's coatNormal) are in place.
    void setupCommon(const VRayContext& rc, const BSDFParams& params, const simd::Vector3f* uvRotation);

private:
    // setupCommon with the frames built or not (readsViewHeightOnly without a texture rotation),
    // each compiled on its own so that neither path tests the other's condition; the path
    // without frames out of line, so that it costs the other nothing.
    template <bool kBuildsFrames>
    void setupCommonWith(const VRayContext& rc, const BSDFParams& params, const simd::Vector3f* uvRotation);
    void setupCommonViewHeightOnly(const VRayContext& rc, const BSDFParams& params);
};

// Ray flags of rays bounded by the reflection and refraction depths.
constexpr std::uint64_t kReflectRefractRayFlags = 0x1010;

}  // namespace VUtils
