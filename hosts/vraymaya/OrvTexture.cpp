#include "OrvTexture.h"

#include "ParameterTexts.h"
#include "VRayOrvDescriptors.h"

#include <materialdata/DecoderPool.h>
#include <vray/context.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <string>
#include <vector>

namespace {

using VUtils::AColor;

constexpr std::size_t kColorComponents = 4;

VUtils::LogSink* logOf(VUtils::VRayRenderer* renderer) { return renderer ? renderer->logSink() : nullptr; }

bool isSingleChannel(const TextureSlot& slot) { return slot.hasData() && slot.image->channels() == 1; }

// Component i of a per-channel vector; missing channels repeat the last one.
float channelOrLast(const std::vector<float>& values, std::size_t i) {
    return values[std::min(i, values.size() - 1)];
}

} // namespace

OrvTexture::OrvTexture(OrvPluginDesc* desc) : VRayTexture(desc, desc->newParameterList()) {
    if (VUtils::VRayParameterList* params = paramList()) {
        params->setParamCache("uvwgen_node", &uvwgenPlugin);
        params->setParamCache("texture_id", &textureId);
        params->setParamCache("filename", &filenameText, 1);
        params->setParamCache("texunitsize", &uvUnitSize);
        params->setParamCache("flip", &flipParam);
        params->setParamCache("cache_decoder", &cacheDecoderParam);
        params->setParamCache("material_index", &key.materialIndex);
        params->setParamCache("representation_index", &key.representationIndex);
        params->setParamCache("color_space", &colorSpaceText);
    }
    copySwitchesToRecord();
    updateUVTransform();
}

void OrvTexture::copySwitchesToRecord() {
    flipV = flipParam != 0 ? 1 : 0;
    cacheDecoder = cacheDecoderParam != 0;
}

void OrvTexture::frameBegin(VUtils::VRayRenderer* renderer) {
    VRayTexture::frameBegin(renderer);
    uvwgen = VUtils::queryInterface<VUtils::UVWGenInterface>(uvwgenPlugin, VUtils::UVW_GENERATOR_INTERFACE_ID);
    copySwitchesToRecord();
    try {
        loadCopy(logOf(renderer));
        reportLostTexture(logOf(renderer));
    } catch (const std::exception& e) {
        if (VUtils::LogSink* log = logOf(renderer)) log->error("[Orv] %s", e.what());
    }
    updateUVTransform();
    // The decoded material goes back to the pool; the copy of the channel stays for the lookups.
    unload(nullptr);
}

void OrvTexture::loadCopy(VUtils::LogSink* log) {
    try {
        setKeyFromTexts(key, filenameText, colorSpaceText);
    } catch (const BadParameterText& bad) {
        logBadParameterText(log, bad, "texture");
        // An empty path drops the copy: the frame goes on without the texture.
        key.path.clear();
    }
    load(log);
}

void OrvTexture::reportLostTexture(VUtils::LogSink* log) {
    // The record's load reports nothing and leaves the copy empty; the frame goes on with the
    // texture's defaults, but what it shows is not what the scene asked for. A channel that the
    // material has no texture for is no loss: the material is what it is.
    if (log == nullptr || key.path.empty()) return;
    const char* file = filenameText.ptr();
    TextureSlotId slot = DiffuseColor;
    if (loadedTextureId < 0) {
        // A failed load leaves the record unloaded; a failed copy leaves the material loaded.
        const std::string reason = material == nullptr ? DecoderPool::instance().lastError() : "the copy failed";
        log->error("[Orv] VRayOrvTexture: cannot load texture %d of material %d of '%s': %s", textureId,
                   key.materialIndex, file, reason.c_str());
    } else if (!textureSlotForChannel(textureId, slot)) {
        log->error("[Orv] VRayOrvTexture: texture_id %d of '%s' names no texture (0 to %d)", textureId, file,
                   kTextureChannelCount - 1);
    }
}

int OrvTexture::applyParameter(VUtils::VRayPluginParameter* param) {
    if (param != nullptr) param->update();
    return VRayTexture::applyParameter(param);
}

AColor OrvTexture::colorAt(const VUtils::VRayContext& rc) {
    const VUtils::simd::Vector3f uvw = uvwgen ? uvwgen->getUVW(rc) : VUtils::simd::Vector3f(0.0f);
    const VUtils::simd::Vector3f uv = transformUVW(uvw);
    AColor result(0.0f, 0.0f, 0.0f, 1.0f);
    if (isSingleChannel(texture)) {
        float s = 0.0f;
        texture.sampleScalar(uv.x, uv.y, s);
        return AColor(s, s, s, s);
    }
    texture.sampleChannels(uv.x, uv.y, result.f, kColorComponents);
    return result;
}

void OrvTexture::colorRange(AColor& minimum, AColor& maximum) {
    if (channelMin.empty() || channelMax.empty()) {
        minimum = AColor(0.0f, 0.0f, 0.0f, 0.0f);
        maximum = AColor(1.0f, 1.0f, 1.0f, 1.0f);
        return;
    }
    for (std::size_t i = 0; i < kColorComponents; ++i) {
        minimum.f[i] = channelOrLast(channelMin, i);
        maximum.f[i] = channelOrLast(channelMax, i);
    }
}
