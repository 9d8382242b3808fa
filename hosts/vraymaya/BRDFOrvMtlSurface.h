// "VRayOrvMtlSurface": a renderer BSDF plug-in whose shading is the material base's. The
// renderer's parameter caches write into the record's fields; the texts, the uvw generator and
// the bool switches are kept here and reach the record at every frame begin.
#pragma once

#include "material/OrvMaterialBase.h"

#include <vray/charstring.h>
#include <vray/plugin.h>
#include <vray/uvwgen.h>

#include <cstdint>

class OrvPluginDesc;

class BRDFOrvMtlSurface : public VUtils::VRayBSDF, public OrvMaterialBase {
public:
    explicit BRDFOrvMtlSurface(OrvPluginDesc* desc);

    // VRayPluginInterface. No exception leaves a hook.
    void renderStart(VUtils::VRayRenderer* renderer) override;
    void renderFinish(VUtils::VRayRenderer* renderer) override;
    void frameBegin(VUtils::VRayRenderer* renderer) override;
    int applyParameter(VUtils::VRayPluginParameter* param) override;

    // BSDFInterface
    VUtils::BSDFSampler* acquireBSDF(const VUtils::VRayContext& rc) override;
    void returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) override;
    int opaqueFlag() override;

    // Loads the material the parameters name (or keeps it when they name the loaded one).
    void loadFromParameters(VUtils::LogSink* log);

private:
    // The renderer writes bools as 32-bit ints: never into the record's narrower switches. The
    // subdivisions reach the record at their minimum or above.
    void copySwitchesToRecord();

    VUtils::CharString filenameText;
    VUtils::CharString colorSpaceText;
    VUtils::PluginBase* uvwgenPlugin = nullptr;
    VUtils::UVWGenInterface* uvwgen = nullptr;
    std::int32_t flipParam = 0;
    std::int32_t cacheDecoderParam = 0;
    std::int32_t deactivateAlphaParam = 0;
    std::int32_t reflectSubdivsParam = 2;
    // The key as the parameters gave it when the loaded material was loaded. The record's own key
    // comparison sees the resolved path of a file found through ORV_FILE_PATH and would decode
    // the file again at every frame.
    MaterialKey loadedRequest;
};
