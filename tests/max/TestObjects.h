// A material and a texture map built on MaxOrvBase for the tests, and the record of the material:
// an OrvData with the fields only a material carries. The test module creates them; the tests see
// the same classes to read the record of an object they hold.
#pragma once

#include <MaxOrvBase.h>
#include <MaxOrvParamDlg.h>

#include <materialdata/OrvData.h>
#include <materialdata/OrvTextureBase.h>
#include <maxsdk/mtl.h>

#include <cstdint>

constexpr Class_ID kTestMaterialClassId(0x7e570001, 0x00000001);
constexpr Class_ID kTestTextureClassId(0x7e570001, 0x00000002);

struct TestMaterialRecord : OrvData {
    float worldUnitSize = 1.0f;
    std::int32_t displacement = 0;
    bool displacementScaleBy = true;
    float displacementScaleFactor = 1.0f;
    std::int32_t reflectSubdivs = 2;
    std::int32_t deactivateAlpha = 0;
};

// Both classes have their destructor in the module, which keeps their virtual tables (and the
// dialog code they reach) there; the tests only read their fields and call them virtually.
class TestOrvMaterial : public MaxOrvBase<Mtl, TestMaterialRecord> {
public:
    explicit TestOrvMaterial(ClassDesc2* desc) : MaxOrvBase(desc) {}
    ~TestOrvMaterial() override;

    void readParamBlock(TimeValue t) override {
        readMaterialParameters(*this, t);
        MaxOrvBase::readParamBlock(t);
    }

    void refreshMaterial() override {
        if (loadsOnRefresh && !key.path.empty()) load(nullptr);
        MaxOrvBase::refreshMaterial();
    }

    ReferenceTarget* Clone(RemapDir& remap) override {
        auto* copy = new TestOrvMaterial(descriptor);
        copy->MtlBase::operator=(*this);
        BaseClone(this, copy, remap);
        copy->ReplaceReference(0, remap.CloneRef(pblock));
        copy->validity.SetEmpty();
        return copy;
    }

    ParamDlg* CreateParamDialog(HWND editorWindow, IMtlParams* editor) override {
        return new MaxOrvMtlParamDlg<TestOrvMaterial>(this, editorWindow, editor);
    }

    Color PreviewAmbientColor(int, BOOL) override { return {}; }
    Color PreviewDiffuseColor(int, BOOL) override { return {}; }
    Color PreviewSpecularColor(int, BOOL) override { return {}; }
    float PreviewGlossiness(int, BOOL) override { return 0.0f; }
    float PreviewSpecularLevel(int, BOOL) override { return 0.0f; }
    float PreviewTransparency(int, BOOL) override { return 0.0f; }
    void SetPreviewAmbient(const Color&, TimeValue) override {}
    void SetPreviewDiffuse(const Color&, TimeValue) override {}
    void SetPreviewSpecular(const Color&, TimeValue) override {}
    void SetPreviewShininess(float, TimeValue) override {}
    void ShadeSample(ShadeContext& sc) override { sc.out.Reset(); }

    int gbufferOverride = -1;
    // The shipped material loads at every evaluation whose key changed; the tests turn it on where
    // loading matters, so that elsewhere every opened file is a listing.
    bool loadsOnRefresh = false;
};

class TestOrvTexture : public MaxOrvBase<Texmap, OrvTextureBase> {
public:
    explicit TestOrvTexture(ClassDesc2* desc) : MaxOrvBase(desc) {}
    ~TestOrvTexture() override;

    void readParamBlock(TimeValue t) override {
        if (pblock) pblock->GetValue(kTextureId, t, textureId, validity);
        MaxOrvBase::readParamBlock(t);
    }

    ReferenceTarget* Clone(RemapDir& remap) override {
        auto* copy = new TestOrvTexture(descriptor);
        copy->MtlBase::operator=(*this);
        copy->outputAmount = outputAmount;
        BaseClone(this, copy, remap);
        copy->ReplaceReference(0, remap.CloneRef(pblock));
        copy->validity.SetEmpty();
        return copy;
    }

    ParamDlg* CreateParamDialog(HWND editorWindow, IMtlParams* editor) override {
        return new MaxOrvTexParamDlg<TestOrvTexture>(this, editorWindow, editor);
    }

    AColor ColorAt(ShadeContext&) override { return AColor(0.0f, 0.0f, 0.0f, 1.0f); }
    Point3 PerturbationAt(ShadeContext&) override { return Point3(0.0f, 0.0f, 1.0f); }
};
