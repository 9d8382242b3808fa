/*
 * Connects the loaded Orv material to the application and to the renderer. Outside rendering,
 * refreshMaterial loads the material when the key changes. updatePreview then copies its preview
 * colours and builds a viewport texture from the diffuse slot, and rebuildHandle turns that
 * texture into a viewport handle only when handleStale is set. renderStart reads parameters,
 * loads, applies the G-buffer override and starts the BSDF pools; renderFinish undoes these in
 * reverse. While renderRunning is set, key changes wait through reloadDeferred.
 */
#include "MaxOrvMaterial.h"

#include "MaxOrvParamDlg.h"

#include <vray/ids.h>
#include <vray/renderer.h>
#include <vraymax/ids.h>
#include <vraymax/shadecontext.h>

#include <algorithm>

namespace {

// A zero preview roughness would make the glossiness infinite.
constexpr float kMinPreviewRoughness = 1e-3f;
// Glossiness is this constant divided by roughness: roughness 0.5 gives 10.
constexpr float kGlossinessPerRoughness = 5.0f;
// Height units to scene units, as the material always displaced.
constexpr float kHeightScale = 0.1f;
// Together with kHeightScale this multiplies height by 0.1 × 0.7 = 0.07.
constexpr float kHeightWeight = 0.7f;
constexpr float kViewportSpecularPower = 10.0f;
// Pure red diffuse is shown while no material is loaded.
constexpr std::array<float, 3> kNoPreviewDiffuse{1.0f, 0.0f, 0.0f};

} // namespace

// Example: height 1.5, offset 0.5 and factor 2 give 2, times 0.07 gives 0.14; with scaleBy and a
// UV unit size of 10 it becomes 0.014. A unit size of 0 or NaN becomes kMinUnitSize before
// dividing.
float displacementOf(float height, float heightOffset, float factor, bool scaleBy, float uvUnitSize) {
    float d = (height - heightOffset) * factor;
    d *= kHeightScale;
    d *= kHeightWeight;
    if (scaleBy) d /= guardedUnitSize(uvUnitSize);
    return d;
}

float previewGlossinessOf(float roughness) {
    // Roughness below 0.001 is clamped, so roughness 0 gives 5 / 0.001 = 5000 instead of infinity.
    return kGlossinessPerRoughness / std::max(roughness, kMinPreviewRoughness);
}

// The preview fields have no initialisers, so the constructor sets them to the no-material
// defaults.
MaxOrvMaterial::MaxOrvMaterial(ClassDesc2* desc) : MaxOrvBase(desc), materialDescriptor(desc) { resetPreviewValues(); }

MaxOrvMaterial::~MaxOrvMaterial() {
    // The handle is released through DeleteThis; the texture is owned directly by this object.
    if (viewportHandle) viewportHandle->DeleteThis();
    delete viewportTexture;
}

void MaxOrvMaterial::resetPreviewValues() {
    previewDiffuse = kNoPreviewDiffuse;
    previewSpecular = {0.0f, 0.0f, 0.0f};
    previewGlossiness = kNoPreviewGlossiness;
    previewTransparency = 0.0f;
}

void MaxOrvMaterial::readParamBlock(TimeValue t) {
    // Material parameters are read before the base reads its own.
    readMaterialParameters(*this, t);
    MaxOrvBase::readParamBlock(t);
}

void MaxOrvMaterial::refreshMaterial() {
    // Loading happens only when the key differs from the one last loaded for the preview; repeated
    // refreshes with an unchanged key load nothing.
    if (!key.path.empty()) {
        if (!(previewKey == key)) {
            // previewKey is left as it was, so the key still differs at the first refresh after
            // the render.
            if (renderRunning) {
                // Loading now would replace the models that live BSDFs borrow.
                reloadDeferred = true;
            } else if (load(nullptr)) {
                // The key is stored only after a successful load; a failed load keeps the old key,
                // so the next refresh tries again.
                previewKey = key;
                updatePreview(true);
            } else {
                resetPreview();
            }
        }
    } else {
        // Clearing the stored key makes any later non-empty key differ from it.
        previewKey = MaterialKey();
        resetPreview();
    }
    MaxOrvBase::refreshMaterial();
}

void MaxOrvMaterial::UpdateAtTime(TimeValue t, Interval& valid) {
    MaxOrvBase::UpdateAtTime(t, valid);
    // Preview values refresh on every update, but the viewport texture only after a new load; with
    // nothing loaded the values return to the defaults.
    if (!previewKey.path.empty()) {
        updatePreview(false);
    } else {
        resetPreviewValues();
    }
}

void MaxOrvMaterial::updatePreview(bool rebuildTexture) {
    // Without a loaded material the previous preview values stay.
    if (material) {
        material->computePreviewValues();
        previewDiffuse = material->previewDiffuse;
        previewSpecular = material->previewSpecular;
        previewTransparency = material->previewTransparency;
        previewGlossiness = previewGlossinessOf(material->previewRoughness);
    }
    if (rebuildTexture) {
        // The old texture goes even when the diffuse slot has no data, leaving none; handleStale
        // makes the next handle request rebuild from what is here.
        delete viewportTexture;
        viewportTexture = nullptr;
        const TextureSlot* diffuse = slot(DiffuseColor);
        if (diffuse && diffuse->hasData()) viewportTexture = new TextureColor(*diffuse);
        handleStale = true;
    }
    // The current UV transform is applied on every call, including updates that keep the texture.
    if (viewportTexture) viewportTexture->setUVTransform(uvTransform);
}

void MaxOrvMaterial::resetPreview() {
    resetPreviewValues();
    delete viewportTexture;
    viewportTexture = nullptr;
    if (viewportHandle) viewportHandle->DeleteThis();
    viewportHandle = nullptr;
    // With texture and handle gone there is nothing to rebuild, so the stale flag is cleared.
    handleStale = false;
}

BaseInterface* MaxOrvMaterial::GetInterface(Interface_ID id) {
    if (id == MaxSDK::Graphics::TEXTURE_DISPLAY_INTERFACE_ID) return static_cast<MaxSDK::Graphics::ITextureDisplay*>(this);
    return ReferenceTarget::GetInterface(id);
}

void* MaxOrvMaterial::GetInterface(ULONG id) {
    // The renderer reaches the material through this id; other ids go to MtlBase.
    if (id == VUtils::VRENDER_MTL_INTERFACE_ID) return static_cast<VUtils::VRenderMtl*>(this);
    return MtlBase::GetInterface(id);
}

ReferenceTarget* MaxOrvMaterial::Clone(RemapDir& remap) {
    auto* copy = new MaxOrvMaterial(materialDescriptor);
    // MtlBase state is copied first, then BaseClone runs and reference 0 gets a clone of the
    // parameter block; the copy starts with an empty validity interval.
    copy->MtlBase::operator=(*this);
    BaseClone(this, copy, remap);
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    copy->validity.SetEmpty();
    return copy;
}

const TextureSlot* MaxOrvMaterial::heightTexture() const {
    const TextureSlot* height = slot(Height);
    return height && height->hasData() ? height : nullptr;
}

ULONG MaxOrvMaterial::LocalRequirementFlags(int) {
    // Displacement is requested only when it is on and the height slot holds data; opaque
    // materials add the opaque hint, all others declare transparency.
    ULONG flags = displacement && heightTexture() ? MTLREQ_DISPLACEMAP : 0;
    return flags | (opaque ? MTLREQ_OPAQUE_HINT : MTLREQ_TRANSP);
}

ParamDlg* MaxOrvMaterial::CreateParamDialog(HWND editorWindow, IMtlParams* editor) {
    return new MaxOrvMtlParamDlg<MaxOrvMaterial>(this, editorWindow, editor);
}

void MaxOrvMaterial::rebuildHandle(TimeValue t, TexHandleMaker& maker) {
    // Only a preview rebuild with a new texture, or a reset, changes the stale flag, so viewport
    // requests in between reuse the existing handle.
    if (!handleStale) return;
    if (viewportHandle) viewportHandle->DeleteThis();
    viewportHandle = nullptr;
    if (viewportTexture) {
        // With no texture the handle stays null and ActiveViewportTexture returns 0.
        Interval valid = NEVER;
        BITMAPINFO* bitmap = viewportTexture->GetVPDisplayDIB(t, maker, valid, FALSE, 0, 0);
        viewportHandle = maker.CreateHandle(bitmap);
    }
    handleStale = false;
}

DWORD_PTR MaxOrvMaterial::ActiveViewportTexture(TimeValue t, TexHandleMaker& maker) {
    rebuildHandle(t, maker);
    return viewportHandle ? viewportHandle->GetHandle() : 0;
}

void MaxOrvMaterial::PrepareViewportTexture(TimeValue t, MaxSDK::Graphics::DisplayTextureHelper& updater) {
    rebuildHandle(t, updater);
    // Without a display-material property the handle is still rebuilt, but no colours are set.
    auto* display = static_cast<MaxSDK::Graphics::IDisplayMaterial*>(GetProperty(MaxSDK::Graphics::VIEWPORT_DISPLAY_PROPERTY));
    if (display == nullptr) return;
    display->SetTexture(0, viewportHandle);
    if (viewportTexture) updater.UpdateTextureMapInfo(t, 0, viewportTexture);
    display->SetDiffuseColor(AColor(toColor(previewDiffuse), 1.0f));
    display->SetSpecularColor(AColor(toColor(previewSpecular), 1.0f));
    display->SetSpecularPower(kViewportSpecularPower);
    display->SetGlossiness(previewGlossiness);
}

void MaxOrvMaterial::ShadeSample(ShadeContext& sc) {
    // In a V-Ray shade context the renderer's context is shaded with the G-buffer id; any other
    // context gets the id only when nonzero, and a black, non-transparent result.
    if (sc.ClassID() == VRAY_SHADE_CONTEXT_CLASS_ID) {
        shade(static_cast<VRayShadeContext&>(sc).rendererContext(), GetGBufID());
        return;
    }
    if (GetGBufID() != 0) sc.SetGBufferID(GetGBufID());
    sc.out.c = Color();
    sc.out.t = Color();
}

float MaxOrvMaterial::DisplacementAt(ShadeContext& sc) {
    const Point3 uvw = sc.UVW(0);
    const TextureSlot* height = heightTexture();
    // Zero whenever displacement is off or the height slot is empty.
    if (!displacement || height == nullptr) return 0.0f;
    // Through the UV transform, so that the relief lines up with the shaded textures.
    const VUtils::simd::Vector3f mm = transformUVW(VUtils::simd::Vector3f(uvw.x, uvw.y, uvw.z, uvw.z));
    float h = 0.0f;
    sampleScalar(*height, mm.x, mm.y, h);
    return displacementOf(h, heightOffset, displacementScaleFactor, displacementScaleBy, uvUnitSize);
}

Interval MaxOrvMaterial::DisplacementValidInterval(TimeValue) { return heightTexture() ? FOREVER : NEVER; }

void MaxOrvMaterial::renderStart(int time, VUtils::VRayRenderer* renderer) {
    VUtils::LogSink* log = renderer ? renderer->logSink() : nullptr;
    // Set before loading, so a refreshMaterial during the render defers instead of replacing
    // models the BSDFs use.
    renderRunning = true;
    readParamBlock(time);
    load(log);
    // The load just used the current key, so any deferred reload is no longer due.
    reloadDeferred = false;
    // A negative override leaves the id alone; the original id is saved only on the first
    // replacement, so a second renderStart before renderFinish does not store the override as the
    // original.
    if (gbufferOverride >= 0) {
        // Kept, so that the override does not end up saved with the scene.
        if (!gbufferReplaced) savedGBufferId = GetGBufID();
        gbufferReplaced = true;
        SetGBufID(gbufferOverride);
    }
    // One pool set per render thread, or 1 without a renderer.
    startBSDFPools(renderer ? renderer->renderThreadCount() : 1);
    shadingLive = true;
}

void MaxOrvMaterial::renderFinish(VUtils::VRayRenderer* renderer) {
    VUtils::LogSink* log = renderer ? renderer->logSink() : nullptr;
    // Shading is marked off before the pools stop; the id is then restored and the models
    // unloaded, the reverse of renderStart.
    shadingLive = false;
    stopBSDFPools();
    renderRunning = false;
    if (gbufferReplaced) SetGBufID(savedGBufferId);
    gbufferReplaced = false;
    unload(log);
}

VUtils::BSDFSampler* MaxOrvMaterial::acquireBSDF(VUtils::VRayContext& rc) {
    VUtils::simd::Vector3f uvw(0.0f, 0.0f, 0.0f, 0.0f);
    // Without a V-Ray shade context the BSDF is made at UVW (0, 0, 0).
    if (VRayShadeContext* sc = VRayShadeContext::of(rc)) {
        const Point3 p = sc->UVW(0);
        uvw = VUtils::simd::Vector3f(p.x, p.y, p.z, p.z);
    }
    return takeBSDF(rc, uvw);
}

void MaxOrvMaterial::returnBSDF(VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) { giveBackBSDF(rc, bsdf); }
