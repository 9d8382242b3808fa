// The viewport texture of the material: a copy of one decoded image and the matrix that maps an
// object's UVWs onto the image's unit square. Never created by the user; the material makes one
// from its diffuse colour texture.
#pragma once

#include <materialdata/TextureSet.h>
#include <maxsdk/geom.h>
#include <maxsdk/mtl.h>
#include <qv/Texture.h>
#include <vray/simd.h>

class TextureColor : public Texmap {
public:
    explicit TextureColor(const TextureSlot& slot);
    ~TextureColor() override;
    TextureColor(const TextureColor&) = delete;
    TextureColor& operator=(const TextureColor&) = delete;

    // Host operations.
    AColor ColorAt(ShadeContext& sc) override;
    Point3 PerturbationAt(ShadeContext&) override { return Point3(0.0f, 0.0f, 0.0f); }
    void UVTransformMatrix(Matrix3& m) override { m = uvMatrix; }
    Interval ValidityAt(TimeValue) override { return FOREVER; }
    SClass_ID SuperClassFromDesc() override { return TEXMAP_SUPER_CLASS; }
    RefResult OnReferenceChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
    void UpdateAtTime(TimeValue, Interval&) override {}
    void ResetParameters() override {}
    ParamDlg* CreateParamDialog(HWND, IMtlParams*) override { return nullptr; }
    BOOL IsOutputMeaningful() override { return TRUE; }

    // Record UV transform (columns X, Y, Z, translation T, in millimetres) followed by the division
    // by the texture's physical size, axis by axis.
    void setUVTransform(const VUtils::simd::Vector3f uvTransform[4]);

    MARVESK::utils::Texture<float> image;  // empty when the slot had none
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    float widthMm = 0.0f;
    float heightMm = 0.0f;
    Matrix3 uvMatrix;
};

// The UV matrix of a texture of the given physical size under a record's UV transform. An axis
// without a size keeps the object's coordinate on that axis, so the other axis still maps.
Matrix3 viewportUVMatrix(const VUtils::simd::Vector3f uvTransform[4], float widthMm, float heightMm);
