// The material "Orv Material": a material of the application and, at the same time, a material
// of the renderer, which asks it for one BSDF per shading point while rendering. Outside rendering
// it gives the application preview colours, a viewport texture made from the diffuse colour
// texture, the displacement of the height texture and its requirement flags.
#pragma once

#include "MaxOrvBase.h"
#include "TextureColor.h"

#include <material/OrvMaterialBase.h>
#include <materialdata/MaterialKey.h>
#include <maxsdk/mtl.h>
#include <maxsdk/texdisplay.h>
#include <vray/vrendermtl.h>

#include <array>

class MaxOrvMaterial : public MaxOrvBase<Mtl, OrvMaterialBase>,
                       public VUtils::VRenderMtl,
                       public MaxSDK::Graphics::ITextureDisplay {
public:
    static constexpr float kNoPreviewGlossiness = 5.0f;
    static constexpr float kPreviewSpecularLevel = 100.0f;

    explicit MaxOrvMaterial(ClassDesc2* desc);
    ~MaxOrvMaterial() override;

    // Record operations.
    void refreshMaterial() override;
    void readParamBlock(TimeValue t) override;

    // Application material operations.
    BaseInterface* GetInterface(Interface_ID id) override;
    void* GetInterface(ULONG id) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    ULONG LocalRequirementFlags(int subMtlNum) override;
    void UpdateAtTime(TimeValue t, Interval& valid) override;
    ParamDlg* CreateParamDialog(HWND editorWindow, IMtlParams* editor) override;
    BOOL SupportsViewportTexture() override { return TRUE; }
    DWORD_PTR ActiveViewportTexture(TimeValue t, TexHandleMaker& maker) override;
    BOOL SupportsViewportMultiMaps() override { return TRUE; }

    Color PreviewAmbientColor(int, BOOL) override { return Color(); }
    Color PreviewDiffuseColor(int, BOOL) override { return toColor(previewDiffuse); }
    Color PreviewSpecularColor(int, BOOL) override { return toColor(previewSpecular); }
    float PreviewGlossiness(int, BOOL) override { return previewGlossiness; }
    float PreviewSpecularLevel(int, BOOL) override { return kPreviewSpecularLevel; }
    float PreviewTransparency(int, BOOL) override { return deactivateAlpha ? 0.0f : previewTransparency; }
    float PreviewWireSize(int, BOOL) override { return 0.0f; }
    void SetPreviewAmbient(const Color&, TimeValue) override {}
    void SetPreviewDiffuse(const Color&, TimeValue) override {}
    void SetPreviewSpecular(const Color&, TimeValue) override {}
    void SetPreviewShininess(float, TimeValue) override {}
    void ShadeSample(ShadeContext& sc) override;
    float DisplacementAt(ShadeContext& sc) override;
    Interval DisplacementValidInterval(TimeValue t) override;

    // Renderer material operations.
    void renderStart(int time, VUtils::VRayRenderer* renderer) override;
    void renderFinish(VUtils::VRayRenderer* renderer) override;
    VUtils::BSDFSampler* acquireBSDF(VUtils::VRayContext& rc) override;
    void returnBSDF(VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) override;

    // Viewport texture set-up.
    void PrepareViewportTexture(TimeValue t, MaxSDK::Graphics::DisplayTextureHelper& updater) override;

    // Preview values from the loaded material; with `rebuildTexture` also a new viewport texture.
    void updatePreview(bool rebuildTexture);
    void resetPreview();

    MaterialKey previewKey;  // of the last successful preview load
    int gbufferOverride = -1;  // `GBufferID` as read last; negative: leave the material's id alone
    ClassDesc2* materialDescriptor;
    TextureColor* viewportTexture = nullptr;
    TexHandle* viewportHandle = nullptr;
    bool handleStale = false;
    std::array<float, 3> previewDiffuse;
    std::array<float, 3> previewSpecular;
    float previewGlossiness;
    float previewTransparency;

    // The application's G-buffer id before renderStart replaced it, restored by renderFinish.
    int savedGBufferId = 0;
    bool gbufferReplaced = false;
    // A key change arrived while rendering: the render keeps the models its BSDFs borrow, and the
    // next renderStart (or evaluation after the render) loads the new key.
    bool reloadDeferred = false;

private:
    static Color toColor(const std::array<float, 3>& c) { return Color(c[0], c[1], c[2]); }
    void resetPreviewValues();
    void rebuildHandle(TimeValue t, TexHandleMaker& maker);
    const TextureSlot* heightTexture() const;

    // The BSDF side of the material base, reached only through these four (MaxOrvMaterialBSDF.cpp).
    void startBSDFPools(int threadCount);
    void stopBSDFPools();
    VUtils::BSDFSampler* takeBSDF(VUtils::VRayContext& rc, const VUtils::simd::Vector3f& uvw);
    void giveBackBSDF(VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf);
};

// Displacement of a height sample: centred on the material's height offset, scaled by the
// factor and the fixed 0.07, and optionally divided by the UV unit size.
float displacementOf(float height, float heightOffset, float factor, bool scaleBy, float uvUnitSize);

// Glossiness the viewport shows for a preview roughness; a smooth material stays finite.
float previewGlossinessOf(float roughness);
