// The virtual slots of the shading core's classes that the renderer, the material and the
// next BSDFs call through, for the renderer version this binary is built for: the BSDF base's
// own operations follow the renderer's, the error BSDF and the samplers add none, and the
// clear-coat models keep their order.
#include <vray/brdf.h>
#include <vray/sampler.h>

#include "VirtualSlots.h"
#include "bsdf/BRDFReflectionsSampler.h"
#include "bsdf/ClearCoatReflectionsSampler.h"
#include "bsdf/ErrorBSDF.h"
#include "bsdf/OrvBSDFBase.h"
#include "bsdf/OrvBSDFVolumetric.h"
#include "transmission/CCTransmissionModel.h"

#include <gtest/gtest.h>

#define ORV_SLOTS_CAT_(a, b) a##b
#define ORV_SLOTS_CAT(a, b) ORV_SLOTS_CAT_(a, b)
#define SLOTS ORV_SLOTS_CAT(ShadingSlotsV, ORV_VRAY_VERSION)

namespace {

using namespace orv_slots;
using VUtils::simd::Color3f;
using VUtils::simd::Vector3f;
using CoatModel = plugins::common::transmission::CCTransmissionModelT<Vector3f, Color3f, float>;

// The first slot after BRDFSampler's operations (21, or 24 in version 6; the destructor takes
// slots 0 and 1).
constexpr long kFirstOwnSlot = ORV_VRAY_VERSION >= 6 ? 25 : 22;

ORV_PROBE(BSDFBaseProbe, VUtils::OrvBSDFBase);
ORV_PROBE(ErrorProbe, VUtils::ErrorBSDF);
ORV_PROBE(CoatSamplerProbe, VUtils::ClearCoatReflectionsSampler);
ORV_PROBE(BRDFSamplerProbe, VUtils::BRDFReflectionsSampler);
ORV_PROBE(CoatModelProbe, CoatModel);

TEST(SLOTS, BSDFBaseOperationsFollowTheRenderers) {
    SKIP_WITHOUT_SLOTS();
    using VUtils::OrvBSDFBase;
    expectSlots("OrvBSDFBase", {
        {slotOf(&OrvBSDFBase::getRenderChannels), ORV_VRAY_VERSION >= 6 ? 17 : 16, "render-channel query"},
        {slotOf(&OrvBSDFBase::setup), kFirstOwnSlot, "setup right after the renderer's operations"},
        {slotOf(&OrvBSDFBase::params), kFirstOwnSlot + 1, "params after setup"},
        {slotOf(&BSDFBaseProbe::probe), kFirstOwnSlot + 2, "nothing after params"},
    });
}

TEST(SLOTS, ErrorBSDFAddsNoOperation) {
    SKIP_WITHOUT_SLOTS();
    using VUtils::ErrorBSDF;
    const long o = ORV_VRAY_VERSION >= 6 ? 1 : 0;
    expectSlots("ErrorBSDF", {
        {slotOf(&ErrorBSDF::getDiffuseColor), 2, "diffuse query"},
        {slotOf(&ErrorBSDF::getReflectance), 4, "reflectance query"},
        {slotOf(&ErrorBSDF::evaluate), 5 + o, "evaluate"},
        {slotOf(&ErrorBSDF::traceForward), 9 + o, "traceForward"},
        // The overrider of the BSDF interface's BRDF query gets an entry after the renderer's
        // operations, as the ABI places overriders of a second base's functions; the renderer
        // calls it through the BSDF interface's own table.
        {slotOf(&ErrorBSDF::getBRDF), kFirstOwnSlot, "the BRDF query's overrider"},
        {slotOf(&ErrorProbe::probe), kFirstOwnSlot + 1, "nothing of its own"},
    });
}

TEST(SLOTS, BSDFBasesInTheRenderersOrder) {
    // The BRDF interface first, the BSDF interface second, in both BSDFs.
    VUtils::ErrorBSDF error;
    EXPECT_EQ(static_cast<void*>(static_cast<VUtils::BRDFSampler*>(&error)), static_cast<void*>(&error));
    EXPECT_EQ(reinterpret_cast<char*>(static_cast<VUtils::BSDFSampler*>(&error)) - reinterpret_cast<char*>(&error),
              long(sizeof(void*)));
    struct Concrete : VUtils::OrvBSDFBase {
        Color3f getDiffuseColor(Color3f& l) override { return l; }
        Color3f getReflectance(Color3f& l) override { return l; }
        Color3f evaluate(const VUtils::VRayContext&, const Vector3f&, Color3f& l, Color3f&, float, int) override {
            return l;
        }
        VUtils::BRDFSampler* getBRDF(int) override { return this; }
        void setup(const VUtils::VRayContext&, const Vector3f*) override {}
        VUtils::BSDFParams* params() override { return nullptr; }
    } base;
    EXPECT_EQ(static_cast<void*>(static_cast<VUtils::BRDFSampler*>(&base)), static_cast<void*>(&base));
    EXPECT_EQ(reinterpret_cast<char*>(static_cast<VUtils::BSDFSampler*>(&base)) - reinterpret_cast<char*>(&base),
              long(sizeof(void*)));
}

TEST(SLOTS, SamplersAddNoOperation) {
    SKIP_WITHOUT_SLOTS();
    expectSlots("ClearCoatReflectionsSampler",
                {{slotOf(&VUtils::ClearCoatReflectionsSampler::sample), 2, "sample"},
                 {slotOf(&VUtils::ClearCoatReflectionsSampler::scaleResults), 3, "scaleResults"},
                 {slotOf(&CoatSamplerProbe::probe), 4, "three operations in all"}});
    expectSlots("BRDFReflectionsSampler",
                {{slotOf(&VUtils::BRDFReflectionsSampler::sample), 2, "sample"},
                 {slotOf(&VUtils::BRDFReflectionsSampler::scaleResults), 3, "scaleResults"},
                 {slotOf(&BRDFSamplerProbe::probe), 4, "three operations in all"}});
}

TEST(SLOTS, ClearCoatModelOperations) {
    SKIP_WITHOUT_SLOTS();
    expectSlots("CCTransmissionModelT", {{slotOf(&CoatModel::kind), 2, "kind"},
                                         {slotOf(&CoatModel::scalesPdfByEtaSquared), 3, "density scaling"},
                                         {slotOf(&CoatModel::fresnelTransmittance), 4, "fresnelTransmittance"},
                                         {slotOf(&CoatModel::refractIn), 5, "refractIn"},
                                         {slotOf(&CoatModel::refractOut), 6, "refractOut"},
                                         {slotOf(&CoatModel::twoWayTransmittance), 7, "twoWayTransmittance"},
                                         {slotOf(&CoatModelProbe::probe), 8, "nothing after"}});
}

// The volumetric BSDF: the renderer's operations where the renderer calls them, setup and params
// after them; the phase function a BRDF behind the phase-function marker.
TEST(SLOTS, VolumetricBSDFOperations) {
    SKIP_WITHOUT_SLOTS();
    using VUtils::OrvBSDFVolumetric;
    const long o = ORV_VRAY_VERSION >= 6 ? 1 : 0;
    expectSlots("OrvBSDFVolumetric", {
        {slotOf(&OrvBSDFVolumetric::getDiffuseColor), 2, "diffuse query"},
        {slotOf(&OrvBSDFVolumetric::getReflectance), 4, "reflectance query"},
        {slotOf(&OrvBSDFVolumetric::evaluate), 5 + o, "evaluate"},
        {slotOf(&OrvBSDFVolumetric::getKindFlags), 8 + o, "kind flags"},
        {slotOf(&OrvBSDFVolumetric::traceForward), 9 + o, "traceForward"},
        {slotOf(&OrvBSDFVolumetric::getTransparency), 11 + o, "transparency"},
        {slotOf(&OrvBSDFVolumetric::setup), kFirstOwnSlot, "setup"},
        {slotOf(&OrvBSDFVolumetric::params), kFirstOwnSlot + 1, "params"},
    });
    using HG = OrvBSDFVolumetric::HenyeyGreenstein;
    HG phase;
    EXPECT_EQ(static_cast<void*>(static_cast<VUtils::VolumeBRDF*>(&phase)), static_cast<void*>(&phase))
        << "the phase-function marker first, the BRDF second";
    OrvBSDFVolumetric bsdf;
    EXPECT_EQ(static_cast<void*>(static_cast<VUtils::BRDFSampler*>(&bsdf)), static_cast<void*>(&bsdf))
        << "the BRDF interface first";
    EXPECT_LT(reinterpret_cast<char*>(static_cast<VUtils::VRayVolume*>(&bsdf)),
              reinterpret_cast<char*>(&bsdf.block))
        << "the volume interface before the parameter block";
}

}  // namespace
