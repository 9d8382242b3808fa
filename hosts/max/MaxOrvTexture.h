// The texture map "Orv Texture": one parameter texture of a material, looked up wherever the
// application takes a map. It keeps its own copy of the texture, so no decoded material stays
// with it between evaluations.
#pragma once

#include "MaxOrvBase.h"

#include <materialdata/OrvTextureBase.h>
#include <maxsdk/geom.h>
#include <maxsdk/mtl.h>

class MaxOrvTexture : public MaxOrvBase<Texmap, OrvTextureBase> {
public:
    explicit MaxOrvTexture(ClassDesc2* desc);
    ~MaxOrvTexture() override;

    void readParamBlock(TimeValue t) override;

    ReferenceTarget* Clone(RemapDir& remap) override;
    void UpdateAtTime(TimeValue t, Interval& valid) override;
    ParamDlg* CreateParamDialog(HWND editorWindow, IMtlParams* editor) override;
    AColor ColorAt(ShadeContext& sc) override;
    float ValueAt(ShadeContext& sc) override;
    Point3 PerturbationAt(ShadeContext& sc) override;
    void UVTransformMatrix(Matrix3& m) override;
    BOOL IsOutputMeaningful() override { return TRUE; }

private:
    // Channel-0 UVW of the context through the record's UV transform, in millimetres.
    VUtils::simd::Vector3f mappedUV(ShadeContext& sc) const;
};

// The record's UV transform as the application's matrix: rows X, Y, Z and T.
Matrix3 uvTransformMatrix(const VUtils::simd::Vector3f uvTransform[4]);
