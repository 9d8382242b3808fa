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
#include "bsdf/ShadingFrame.h"

namespace VUtils {

// What a BSDF needs to know of its clear-coat model beyond the model's operations, found once
// for the model it describes (a material finds it at load).
struct CoatFacts {
    const CCTransmissionModel* model = nullptr;  // the model these facts are about; null: no coat
    // The model refracts by Snell's law with Fresnel transmittance (or only attenuates by the
    // Fresnel term): where the coat's index equals the outer one it passes every direction
    // unchanged and whole, so such a coat changes nothing and has no lobe.
    bool passesAtOuterIndex = false;
    bool onlyAttenuates = false;  // its kind is 2: it neither bends light nor scales densities
    bool scalesPdf = true;        // scalesPdfByEtaSquared answers 1

    static CoatFacts of(const CCTransmissionModel* model);
};

// A tangent frame that createBSDF built at N0 for a normal map; setupCommon takes it over for
// any frame it needs at exactly that normal, rather than building it again.
struct FrameAtNormal {
    simd::Vector3f normal;
    Frame frame;
};

class OrvBSDFBase : public BRDFSampler, public BSDFSampler {
public:
    OrvBSDFBase() = default;

    const RenderChannelsInfo* getRenderChannels() override { return &RenderChannelsInfo::reflectChannels; }

    // Copies what the BSDF needs of the context, calls setupCommon and finishes its own state.
    // uvRotation: the material's texture rotation as three rows.
    virtual void setup(const VRayContext& rc, const simd::Vector3f* uvRotation) = 0;
    virtual BSDFParams* params() = 0;

    // Per shading point; setupCommon writes every field below.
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
    simd::Vector3f localView;  // towards the viewer, refracted into the coat where it bends light, base frame
    float coatTransmittance = 1.0f;
    Frame baseFrame;
    // The coat's own frame where the coat has a rough lobe, its only reader; else the identity.
    Frame coatFrame;
    // Whether the coat changes nothing at this point (none, or one at the outer index that
    // passes everything): light reaches the base as if there were none.
    bool coatInert = true;
    bool elementsOn = false;
    ElementAccumulators elements;

protected:
    // Called by every derived setup once surfaceNormal, spawnNormal, tiltedNormal and
    // tiltedCoatNormal (the block's normals, on the viewer's side) are in place. coat: facts of
    // the block's coat model; frameAtN0: a frame the caller built at this point, or null.
    void setupCommon(const VRayContext& rc, const BSDFParams& params, const simd::Vector3f* uvRotation,
                     const CoatFacts& coat, const FrameAtNormal* frameAtN0 = nullptr);
    void setupCommon(const VRayContext& rc, const BSDFParams& params, const simd::Vector3f* uvRotation) {
        setupCommon(rc, params, uvRotation, CoatFacts::of(params.coatTransmission));
    }
};

// Ray flags of rays bounded by the reflection and refraction depths.
constexpr std::uint64_t kReflectRefractRayFlags = 0x1010;

}  // namespace VUtils
