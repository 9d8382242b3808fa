// Materials and texture maps: MtlBase holds what both share (name, G-buffer id, evaluation,
// parameter dialog, viewport texture), Mtl adds preview colours, shading and displacement,
// Texmap adds the lookups. Virtual order is the application's.
#pragma once

#include <maxsdk/geom.h>
#include <maxsdk/reference.h>
#include <maxsdk/shadecontext.h>
#include <maxsdk/types.h>
#include <winapi/gdi.h>
#include <winapi/types.h>

class IMtlParams;
class ParamDlg;
class Texmap;

// Requirement flags of LocalRequirementFlags.
constexpr ULONG MTLREQ_TRANSP = 0x00000008;
constexpr ULONG MTLREQ_DISPLACEMAP = 0x00100000;
constexpr ULONG MTLREQ_OPAQUE_HINT = 0x10000000;

// Interface numbers for GetInterface(ULONG).
constexpr ULONG I_SUBMAP = 0x1004;

// A viewport texture handle made by a TexHandleMaker.
class MAXSDK_EXPORT TexHandle {
public:
    virtual ~TexHandle() = default;
    virtual DWORD_PTR GetHandle() = 0;
    virtual void DeleteThis() = 0;
};

// The viewport's maker of texture handles from device-independent bitmaps.
class MAXSDK_EXPORT TexHandleMaker {
public:
    virtual ~TexHandleMaker() = default;
    // Takes the bitmap (allocated with std::malloc; the maker frees it) and makes a handle.
    virtual TexHandle* CreateHandle(BITMAPINFO* bitmap, int symmetryFlags = 0, int extraFlags = 0) = 0;
    // Edge length of the bitmaps the viewport wants.
    virtual int Size() = 0;
};

class MAXSDK_EXPORT ISubMap {
public:
    virtual ~ISubMap() = default;
    virtual int NumSubTexmaps() { return 0; }
    virtual Texmap* GetSubTexmap(int index) {
        (void)index;
        return nullptr;
    }
    virtual void SetSubTexmap(int index, Texmap* map) {
        (void)index;
        (void)map;
    }
};

class MAXSDK_EXPORT MtlBase : public ReferenceTarget, public ISubMap {
public:
    MtlBase() = default;
    // The application's data of every material and map: name, G-buffer id, flags.
    MtlBase& operator=(const MtlBase& other);

    void* GetInterface(ULONG id) override;
    using ReferenceTarget::GetInterface;
    // The application's data, in two chunks of the stream.
    IOResult Save(ISave* save) override;
    IOResult Load(ILoad* load) override;

    // Reads the parameters at t; `valid` narrows to what was read.
    virtual void UpdateAtTime(TimeValue t, Interval& valid) = 0;
    virtual void ResetParameters() = 0;
    virtual Interval ValidityAt(TimeValue t) = 0;
    virtual ParamDlg* CreateParamDialog(HWND editorWindow, IMtlParams* editor) = 0;
    virtual ULONG LocalRequirementFlags(int subMtlNum) {
        (void)subMtlNum;
        return 0;
    }
    virtual BOOL SupportsViewportTexture() { return FALSE; }
    // The viewport texture handle's value, 0 without one.
    virtual DWORD_PTR ActiveViewportTexture(TimeValue t, TexHandleMaker& maker) {
        (void)t;
        (void)maker;
        return 0;
    }
    virtual void SetViewportTextureActive(BOOL on) { (void)on; }
    virtual BOOL SupportsViewportMultiMaps() { return FALSE; }

    const MSTR& GetName() const { return name_; }
    void SetName(const MSTR& name) { name_ = name; }
    int GetGBufID() const { return gbufId_; }
    void SetGBufID(int id) { gbufId_ = id; }
    ULONG GetFlags() const { return flags_; }
    void SetFlags(ULONG flags) { flags_ = flags; }

private:
    MSTR name_;
    int gbufId_ = 0;
    ULONG flags_ = 0;
};

class MAXSDK_EXPORT Mtl : public MtlBase {
public:
    SClass_ID SuperClassFromDesc() override { return MATERIAL_SUPER_CLASS; }

    virtual Color PreviewAmbientColor(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    virtual Color PreviewDiffuseColor(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    virtual Color PreviewSpecularColor(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    virtual float PreviewGlossiness(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    virtual float PreviewSpecularLevel(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    virtual float PreviewTransparency(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    virtual float PreviewSelfIllumination(int mtlNum = 0, BOOL backFace = FALSE);
    virtual BOOL PreviewSelfIllumColorOn(int mtlNum = 0, BOOL backFace = FALSE);
    virtual Color PreviewSelfIllumColor(int mtlNum = 0, BOOL backFace = FALSE);
    virtual float PreviewSubSurfaceAmount(int mtlNum = 0, BOOL backFace = FALSE);
    virtual float PreviewWireSize(int mtlNum = 0, BOOL backFace = FALSE);
    virtual void SetPreviewAmbient(const Color& c, TimeValue t) = 0;
    virtual void SetPreviewDiffuse(const Color& c, TimeValue t) = 0;
    virtual void SetPreviewSpecular(const Color& c, TimeValue t) = 0;
    virtual void SetPreviewShininess(float v, TimeValue t) = 0;
    // The material's colour at the context's point, in sc.out.
    virtual void ShadeSample(ShadeContext& sc) = 0;
    virtual float DisplacementAt(ShadeContext& sc) {
        (void)sc;
        return 0.0f;
    }
    virtual Interval DisplacementValidInterval(TimeValue t) {
        (void)t;
        return FOREVER;
    }
};

class MAXSDK_EXPORT Texmap : public MtlBase {
public:
    SClass_ID SuperClassFromDesc() override { return TEXMAP_SUPER_CLASS; }

    virtual AColor ColorAt(ShadeContext& sc) = 0;
    // Default: the mean of the colour's three components.
    virtual float ValueAt(ShadeContext& sc);
    virtual Point3 PerturbationAt(ShadeContext& sc) = 0;
    virtual void UVTransformMatrix(Matrix3& m) { m.IdentityMatrix(); }
    // Default: the map's colours over the unit square of UV channel 1 at the maker's size (or the
    // forced one), rows from the bottom, 32 bits; allocated with std::malloc.
    virtual BITMAPINFO* GetVPDisplayDIB(TimeValue t, TexHandleMaker& maker, Interval& valid, BOOL mono = FALSE,
                                        int forceWidth = 0, int forceHeight = 0);
    virtual BOOL IsOutputMeaningful() { return FALSE; }

    // The one field the application keeps for every map besides MtlBase's.
    float outputAmount = 1.0f;
};
