// The parameter block: its fixed values and the model record the models read from it.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <gtest/gtest.h>

#include "brdf/Diffuse.h"
#include "bsdf/BSDFParams.h"

namespace {

// A default-constructed block shows the values every block starts with.
TEST(BSDFParams, FixedValuesOfEveryBlock) {
    const VUtils::SvbrdfBSDFParams block;
    EXPECT_EQ(block.maxTraceDepth, -1);
    EXPECT_EQ(block.sideMatched, 1);
    EXPECT_EQ(block.coatColor.r, 1.0f);
    EXPECT_EQ(block.diffuseModel, nullptr);
    EXPECT_EQ(block.coatTransmission, nullptr);
    // Checked at compile time, so a change to the width of the enum stops the build instead of
    // failing a run.
    static_assert(sizeof(VUtils::CoatTransmissionKind) == sizeof(std::int32_t), "the kind is an int32");
    EXPECT_EQ(int(VUtils::Dirac), 0);
    EXPECT_EQ(int(VUtils::LayeredSvbsdf), 1);
}

// The fields lie in the order the BSDFs and the material rely on; the model record sits
// between shadingNormal and the three model pointers.
TEST(BSDFParams, FieldsLieInTheirOrder) {
    // The addresses are listed in declaration order, from the coat fields through the model record
    // to sideMatched.
    const VUtils::SvbrdfBSDFParams b;
    const void* svbrdf[] = {&b.coatColor, &b.coatTransmissionColor, &b.coatIor, &b.coatNormal,
                            &b.transmissionRoughness, &b.coatRoughness, &b.internalReflection,
                            &b.coatTransmissionKind, &b.coatTransmission, &b.coatRefraction, &b.hasTransmission,
                            &b.maxTraceDepth, &b.reflectSubdivs, &b.isSpectral, &b.spectralToRgb, &b.uvwGenerator,
                            &b.normal, &b.shadingNormal, &b.model.uv, &b.model.diffuseColor, &b.model.specularColor,
                            &b.model.alpha, &b.model.alphaX, &b.model.alphaY, &b.model.f0, &b.model.ior,
                            &b.model.anisoRotation, &b.model.specularAmount, &b.model.sheenColor,
                            &b.model.sheenRoughness, &b.diffuseModel, &b.specularModel, &b.sheenModel,
                            &b.alphaColor, &b.transparencyColor, &b.sideMatched};
    // The loop starts at 1 and compares each field with the one before it, so a field out of order
    // reports its own index.
    for (std::size_t i = 1; i < sizeof svbrdf / sizeof svbrdf[0]; ++i)
        EXPECT_LT(static_cast<const char*>(svbrdf[i - 1]), static_cast<const char*>(svbrdf[i])) << "field " << i;
    const VUtils::VolumetricBSDFParams v;
    const void* volumetric[] = {&v.uvwGenerator, &v.worldUnitSize, &v.sigmaA, &v.sigmaS, &v.phaseG};
    for (std::size_t i = 1; i < sizeof volumetric / sizeof volumetric[0]; ++i)
        EXPECT_LT(static_cast<const char*>(volumetric[i - 1]), static_cast<const char*>(volumetric[i])) << i;
}

// A BSDF hands its models the address of the model record inside its block.
TEST(BSDFParams, ModelsReadTheirRecordInsideTheBlock) {
    VUtils::SvbrdfBSDFParams block;
    block.model.diffuseColor = VUtils::simd::Color3f(0.5f, 0.25f, 0.125f);
    const plugins::common::brdf::OrvDiffuseBRDFT<VUtils::simd::Vector3f, VUtils::simd::Color3f, float> diffuse;
    // The model pointer refers to the local diffuse model, which outlives every use of the block
    // in this test.
    block.diffuseModel = &diffuse;
    VUtils::simd::Color3f value, fresnel;
    float pdf = 0.0f;
    // The view and light directions both lie along +z, and the model record is passed by its
    // address inside the block.
    block.diffuseModel->eval(value, &block.model, VUtils::simd::Vector3f(0, 0, 1), VUtils::simd::Vector3f(0, 0, 1),
                             fresnel, pdf);
    // The green channel of diffuseColor is 0.25, so a value of 0.25 times the reported density
    // shows that eval read its colour from block.model.
    EXPECT_FLOAT_EQ(value.g, 0.25f * pdf);
    // Standard layout keeps the record's members in declaration order with the first at offset
    // zero, which the order checks above depend on.
    EXPECT_TRUE((std::is_standard_layout<VUtils::OrvModelParams>::value));
}

}  // namespace
