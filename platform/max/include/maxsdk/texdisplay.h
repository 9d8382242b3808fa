// Viewport texture set-up: the interface a material offers, the viewport's updater that makes
// handles and takes map information, and the display material it fills.
#pragma once

#include <maxsdk/geom.h>
#include <maxsdk/iface.h>
#include <maxsdk/mtl.h>
#include <maxsdk/types.h>

namespace MaxSDK {
namespace Graphics {

constexpr Interface_ID TEXTURE_DISPLAY_INTERFACE_ID(0x363f6c8b, 0x14500438);

// Property id under which the application attaches a material's display material.
constexpr ULONG VIEWPORT_DISPLAY_PROPERTY = 116;

class MAXSDK_EXPORT DisplayTextureHelper : public TexHandleMaker {
public:
    virtual void UpdateTextureMapInfo(TimeValue t, int stage, Texmap* map) = 0;
};

class MAXSDK_EXPORT ITextureDisplay : public BaseInterface {
public:
    Interface_ID GetID() override { return TEXTURE_DISPLAY_INTERFACE_ID; }
    virtual void PrepareViewportTexture(TimeValue t, DisplayTextureHelper& updater) = 0;
};

// What the viewport draws a material with.
class MAXSDK_EXPORT IDisplayMaterial {
public:
    virtual ~IDisplayMaterial() = default;
    virtual void SetTexture(int stage, TexHandle* handle) = 0;
    virtual void SetDiffuseColor(const AColor& c) = 0;
    virtual void SetSpecularColor(const AColor& c) = 0;
    virtual void SetSpecularPower(float power) = 0;
    virtual void SetGlossiness(float glossiness) = 0;
};

} // namespace Graphics
} // namespace MaxSDK
