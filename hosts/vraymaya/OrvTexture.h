// "VRayOrvTexture": a renderer texture plug-in showing one parameter texture of a material
// through the texture record's own copy of it.
#pragma once

#include <materialdata/OrvTextureBase.h>
#include <vray/charstring.h>
#include <vray/plugin.h>
#include <vray/uvwgen.h>

#include <cstdint>

class OrvPluginDesc;

class OrvTexture : public VUtils::VRayTexture, public OrvTextureBase {
public:
    explicit OrvTexture(OrvPluginDesc* desc);

    // VRayPluginInterface. No exception leaves a hook.
    void frameBegin(VUtils::VRayRenderer* renderer) override;
    int applyParameter(VUtils::VRayPluginParameter* param) override;

    // TextureInterface. Read only the texture copy: safe on every render thread at once.
    VUtils::AColor colorAt(const VUtils::VRayContext& rc) override;
    void colorRange(VUtils::AColor& minimum, VUtils::AColor& maximum) override;

private:
    // The renderer writes bools as 32-bit ints: never into the record's narrower switches.
    void copySwitchesToRecord();
    void loadCopy(VUtils::LogSink* log);
    // One error line when the copy is empty because the material could not be loaded or the
    // texture id names no channel: the texture shows nothing of what the scene asked for.
    void reportLostTexture(VUtils::LogSink* log);

    VUtils::CharString filenameText;
    VUtils::CharString colorSpaceText;
    VUtils::PluginBase* uvwgenPlugin = nullptr;
    VUtils::UVWGenInterface* uvwgen = nullptr;
    std::int32_t flipParam = 0;
    std::int32_t cacheDecoderParam = 0;
};
