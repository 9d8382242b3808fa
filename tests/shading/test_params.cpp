// The parameter block: its fixed values and the model record the models read from it.
#include <cstdint>
#include <type_traits>

#include <gtest/gtest.h>

#include "brdf/Diffuse.h"
#include "bsdf/BSDFParams.h"

namespace {

TEST(BSDFParams, FixedValuesOfEveryBlock) {
    const VUtils::SvbrdfBSDFParams block;
    EXPECT_EQ(block.maxTraceDepth, -1);
    EXPECT_EQ(block.sideMatched, 1);
    EXPECT_EQ(block.coatColor.r, 1.0f);
    EXPECT_EQ(block.diffuseModel, nullptr);
    EXPECT_EQ(block.coatTransmission, nullptr);
    static_assert(sizeof(VUtils::CoatTransmissionKind) == sizeof(std::int32_t), "the kind is an int32");
    EXPECT_EQ(int(VUtils::Dirac), 0);
    EXPECT_EQ(int(VUtils::LayeredSvbsdf), 1);
}

// A BSDF hands its models the address of the model record inside its block.
TEST(BSDFParams, ModelsReadTheirRecordInsideTheBlock) {
    VUtils::SvbrdfBSDFParams block;
    block.model.diffuseColor = VUtils::simd::Color3f(0.5f, 0.25f, 0.125f);
    const plugins::common::brdf::OrvDiffuseBRDFT<VUtils::simd::Vector3f, VUtils::simd::Color3f, float> diffuse;
    block.diffuseModel = &diffuse;
    VUtils::simd::Color3f value, fresnel;
    float pdf = 0.0f;
    block.diffuseModel->eval(value, &block.model, VUtils::simd::Vector3f(0, 0, 1), VUtils::simd::Vector3f(0, 0, 1),
                             fresnel, pdf);
    EXPECT_FLOAT_EQ(value.g, 0.25f * pdf);
    EXPECT_TRUE((std::is_standard_layout<VUtils::OrvModelParams>::value));
}

}  // namespace
