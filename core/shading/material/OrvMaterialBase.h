// The material side of the shading core: the material record plus the settings only a
// material has and the model graph that its BSDFs evaluate. `load` picks the concrete
// model classes from the representation kind and the variants the file names.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <materialdata/MaterialTypes.h>
#include <materialdata/OrvData.h>
#include <vray/log.h>
#include <vray/simd.h>

#include "bsdf/SvbrdfModelFacts.h"
#include "material/BSDFPools.h"

namespace VUtils {
class BSDFSampler;
class UVWGenInterface;
class VRayContext;
}  // namespace VUtils

#include "material/CoatTransmissionSelection.h"
#include "material/ModelFactories.h"

class OrvMaterialBase : public OrvData {
public:
    using BRDFModel = OrvMaterialBRDFModel;

    float worldUnitSize = 1.0f;  // size of one scene unit, for the volumetric BSDF
    std::int32_t displacement = 0;  // non-zero: the host displaces by the Height texture
    bool displacementScaleBy = true;  // divide the displacement by the UV unit size
    float displacementScaleFactor = 1.0f;
    std::int32_t reflectSubdivs = 2;  // subdivisions of the glossy reflection samplers
    std::int32_t deactivateAlpha = 0;  // non-zero: ignore Alpha and TransmissionColor
    std::shared_ptr<BRDFModel> diffuseModel;
    std::shared_ptr<BRDFModel> specularModel;  // for car paint the decoder-driven model
    std::shared_ptr<BRDFModel> sheenModel;
    RepresentationType representationType = RepresentationType::None;
    float heightOffset = 0.0f;  // smallest Height sample; the host's displacement subtracts it
    float coatIor = 1.0f;
    std::shared_ptr<const OrvCoatTransmissionModel> coatTransmission;
    CoatTransmissionKind coatTransmissionKind = CoatTransmissionKind::Dirac;
    bool opaque = true;  // the material lets no light through
    BSDFPoolArray<VUtils::OrvSvbrdfBSDF> svbrdfPools;
    BSDFPoolArray<VUtils::OrvBSDFVolumetric> volumetricPools;
    BSDFPoolArray<VUtils::ErrorBSDF> errorPools;

    OrvMaterialBase();
    ~OrvMaterialBase() override;

    // True when the key's material is loaded and every model is built (also on a reload of
    // the same key, which rebuilds the models). A failure is logged and leaves the material
    // unloaded; nothing is thrown.
    bool load(VUtils::LogSink* log) override;
    // Safe when nothing is loaded.
    void unload(VUtils::LogSink* log) override;
    // Also notes whether the texture rotation turns frames at all.
    void updateUVTransform() override;

    // A BSDF of the loaded material's kind for one shading point, from the calling render
    // thread's pool, filled and set up; the error BSDF while nothing is loaded. Null without
    // pools, or when the context's thread index lies outside them.
    VUtils::BSDFSampler* createBSDF(const VUtils::VRayContext& rc, const VUtils::simd::Vector3f& uvw,
                                    VUtils::UVWGenInterface* uvwGenerator);
    // Gives a BSDF from createBSDF back to the calling thread's pool; null, a BSDF of another
    // kind and a thread index outside the pools are ignored.
    void releaseBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf);
    // (Re)creates the pools with one record per render thread.
    void initBSDFPools(int threadCount);
    // Destroys every pooled BSDF; createBSDF answers null until the next initBSDFPools.
    void freeBSDFPools();

    // The facts of the loaded models that every SVBRDF shading point of the material takes.
    const VUtils::SvbrdfModelFacts& svbrdfModelFacts() const { return modelFacts; }

private:
    // Found at load for every shading point of the material.
    VUtils::SvbrdfModelFacts modelFacts;
    bool oneChannelLobe = false;  // SpecularLobe holds one roughness, not two
    // Every slot as the shading points read it, settled at load; empty while unloaded.
    std::array<TextureLookup, kTextureSlotCount> slotLookups;
    std::uint32_t presentSlots = 0;  // bit i: slot i holds data
    // Whether every slot a shading point reads lies on the texel grid of `grid`: the texels
    // under a position are then found once per point.
    bool sharedGrid = false;
    TextureLookup grid;
    // uvRotation as the frames take it: null for the identity, which leaves them unturned.
    const VUtils::simd::Vector3f* frameRotation = nullptr;

    void buildModels(const DecodedMaterial& loaded, VUtils::LogSink* log);
    void settleLookups();
    void dropBRDFModels();
};
