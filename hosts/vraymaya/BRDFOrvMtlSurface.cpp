/*
 * Connects the renderer's BSDF plug-in hooks to the material base. At construction the parameter
 * caches are bound to the fields. Each frame begin copies the int switches into the record,
 * resolves the uvw generator, loads the named material unless it is already loaded, and refreshes
 * the UV transform. Render start sizes the BSDF pools by render thread count, and render finish
 * unloads, forgets the loaded request and frees the pools. Shading asks the base for a BSDF at the
 * generator's UVW, and the hooks catch exceptions, logging them when a log exists.
 */
#include "BRDFOrvMtlSurface.h"

#include "ParameterTexts.h"
#include "VRayOrvDescriptors.h"

#include <vray/context.h>

#include <algorithm>
#include <exception>

namespace {

// A null renderer gives a null log; callers either test it before logging or pass the null on.
VUtils::LogSink* logOf(VUtils::VRayRenderer* renderer) { return renderer ? renderer->logSink() : nullptr; }

// The renderer's parameter has a minimum and no maximum: a larger value is the user's choice of
// cost, and the BSDF squares it without overflow.
constexpr std::int32_t kMinReflectSubdivs = 1;

} // namespace

BRDFOrvMtlSurface::BRDFOrvMtlSurface(OrvPluginDesc* desc) : VRayBSDF(desc, desc->newParameterList()) {
    if (VUtils::VRayParameterList* params = paramList()) {
        params->setParamCache("uvwgen_node", &uvwgenPlugin);
        params->setParamCache("filename", &filenameText, 1);
        params->setParamCache("texunitsize", &uvUnitSize);
        params->setParamCache("flip", &flipParam);
        params->setParamCache("worldunitsize", &worldUnitSize);
        params->setParamCache("reflect_subdivs", &reflectSubdivsParam);
        params->setParamCache("cache_decoder", &cacheDecoderParam);
        params->setParamCache("deactivate_alpha", &deactivateAlphaParam);
        // These two caches write straight into the record's key, unlike the texts, which reach the
        // key only through setKeyFromTexts at frame begin.
        params->setParamCache("material_index", &key.materialIndex);
        params->setParamCache("representation_index", &key.representationIndex);
        params->setParamCache("color_space", &colorSpaceText);
    }
    // Gives the record valid switches and a transform before the first frame begin.
    copySwitchesToRecord();
    updateUVTransform();
}

void BRDFOrvMtlSurface::copySwitchesToRecord() {
    flipV = flipParam != 0 ? 1 : 0;
    cacheDecoder = cacheDecoderParam != 0;
    deactivateAlpha = deactivateAlphaParam != 0 ? 1 : 0;
    // Example: a parameter of 0 or -3 reaches the record as 1, while 8 stays 8.
    reflectSubdivs = std::max(reflectSubdivsParam, kMinReflectSubdivs);
}

void BRDFOrvMtlSurface::renderStart(VUtils::VRayRenderer* renderer) {
    try {
        // Without a renderer the pools are sized for zero threads.
        initBSDFPools(renderer ? renderer->renderThreadCount() : 0);
    } catch (const std::exception& e) {
        // A throw frees whatever pools were built before the error is logged.
        freeBSDFPools();
        if (VUtils::LogSink* log = logOf(renderer)) log->error("[Orv] %s", e.what());
    }
}

void BRDFOrvMtlSurface::renderFinish(VUtils::VRayRenderer* renderer) {
    try {
        // Switches are refreshed first so that unload runs with the values the parameters now
        // hold.
        copySwitchesToRecord();
        unload(logOf(renderer));
    } catch (const std::exception&) {
    }
    // Cleared even when unload threw, so the next render's first frame loads again instead of
    // matching a stale request.
    loadedRequest = MaterialKey();
    freeBSDFPools();
}

void BRDFOrvMtlSurface::frameBegin(VUtils::VRayRenderer* renderer) {
    VRayBSDF::frameBegin(renderer);
    // Looked up again every frame; a null result leaves shading at UVW zero.
    uvwgen = VUtils::queryInterface<VUtils::UVWGenInterface>(uvwgenPlugin, VUtils::UVW_GENERATOR_INTERFACE_ID);
    copySwitchesToRecord();
    try {
        loadFromParameters(logOf(renderer));
    } catch (const std::exception& e) {
        if (VUtils::LogSink* log = logOf(renderer)) log->error("[Orv] %s", e.what());
    }
    // Runs after the load even when it threw, so the transform follows the current sizes.
    updateUVTransform();
}

void BRDFOrvMtlSurface::loadFromParameters(VUtils::LogSink* log) {
    // An empty filename keeps whatever material is loaded and the last request unchanged.
    if (filenameText.empty()) {
        if (log != nullptr) log->warning("[Orv] No filepath given");
        return;
    }
    try {
        setKeyFromTexts(key, filenameText, colorSpaceText);
    } catch (const BadParameterText& bad) {
        // The frame goes on without the material: its BSDFs are error BSDFs.
        logBadParameterText(log, bad, "material");
        unload(log);
        loadedRequest = MaterialKey();
        return;
    }
    // The decode is skipped when the key built from the parameters equals the request of the
    // loaded material, as on every frame after the first of an unchanged scene.
    if (material != nullptr && key == loadedRequest) return;
    // A failed load has been logged by the material base and leaves error BSDFs.
    loadedRequest = load(log) ? key : MaterialKey();
}

int BRDFOrvMtlSurface::applyParameter(VUtils::VRayPluginParameter* param) {
    // Moves the new value into its cache before the base applies the parameter.
    if (param != nullptr) param->update();
    return VRayBSDF::applyParameter(param);
}

VUtils::BSDFSampler* BRDFOrvMtlSurface::acquireBSDF(const VUtils::VRayContext& rc) {
    try {
        // Without a generator every shade point samples at UVW (0, 0, 0).
        const VUtils::simd::Vector3f uvw = uvwgen ? uvwgen->getUVW(rc) : VUtils::simd::Vector3f(0.0f);
        return createBSDF(rc, uvw, uvwgen);
    } catch (const std::exception&) {
        // A throw gives the renderer a null BSDF instead of an exception.
        return nullptr;
    }
}

void BRDFOrvMtlSurface::returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) {
    releaseBSDF(rc, bsdf);
}

int BRDFOrvMtlSurface::opaqueFlag() { return opaque ? 1 : 0; }
