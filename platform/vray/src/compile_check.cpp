// Compiled once per renderer version: every header, and a class implementing each interface
// with every operation of that version, so a slot that drifts fails to build.
#include <vray/brdf.h>
#include <vray/charstring.h>
#include <vray/context.h>
#include <vray/ids.h>
#include <vray/lightingresults.h>
#include <vray/log.h>
#include <vray/params.h>
#include <vray/plugin.h>
#include <vray/pluginbase.h>
#include <vray/pluginhost.h>
#include <vray/pluginlib.h>
#include <vray/pool.h>
#include <vray/random.h>
#include <vray/renderchannels.h>
#include <vray/renderelements.h>
#include <vray/renderer.h>
#include <vray/sampler.h>
#include <vray/settings.h>
#include <vray/simd.h>
#include <vray/uvwgen.h>
#include <vray/version.h>
#include <vray/volume.h>
#include <vray/vrendermtl.h>

namespace {

using VUtils::simd::Color3f;
using VUtils::simd::Vector3f;

// One object plays both roles, since getBRDF hands back this. Each override returns zero or empty
// values, so only the signatures matter. Marking each one override turns a slot whose signature
// differs from the base into a compile error.
class FullBRDF : public VUtils::BRDFSampler, public VUtils::BSDFSampler {
public:
    Color3f getDiffuseColor(Color3f&) override { return Color3f(); }
    Vector3f getDiffuseNormal(const VUtils::VRayContext&) override { return Vector3f(); }
    Color3f getReflectance(Color3f&) override { return Color3f(); }
#if ORV_VRAY_VERSION >= 6
    // The version guards here must match those in the base interfaces; an override of a slot the
    // base lacks does not compile.
    Color3f getAuxColor() override { return Color3f(); }
#endif
    Color3f evaluate(const VUtils::VRayContext&, const Vector3f&, Color3f&, Color3f&, float, int) override {
        return Color3f();
    }
    void scaleAccumulators(float) override {}
    void flushAccumulators() override {}
    int getKindFlags() override { return 1; }
    void traceForward(VUtils::VRayContext&, int) override {}
    int getNumSamples(const VUtils::VRayContext&) override { return 0; }
    Color3f getTransparency() override { return Color3f(); }
    int reserved0() override { return 0; }
    int reserved1() override { return 0; }
    int reserved2() override { return 0; }
    int reserved3() override { return 0; }
    const VUtils::RenderChannelsInfo* getRenderChannels() override { return nullptr; }
    int reserved4() override { return 0; }
    int reserved5() override { return 0; }
    int reserved6() override { return 0; }
    int reserved7() override { return 0; }
    int reserved8() override { return 0; }
#if ORV_VRAY_VERSION >= 6
    int reserved9() override { return 0; }
    int reserved10() override { return 0; }
#endif
    // The side argument is ignored, and the same BRDF is returned for both sides.
    VUtils::BRDFSampler* getBRDF(int) override { return this; }
    void traceBSDFForward(VUtils::VRayContext&, int) override {}
    Color3f getBSDFTransparency(const VUtils::VRayContext&) override { return Color3f(); }
    VUtils::VRayVolume* getVolume() override { return nullptr; }
};

// From version 6 the base also supplies interfaceId and interfaceName through PluginInterface, so
// this class only fills the volume slots.
class FullVolume final : public VUtils::VRayVolume {
public:
    void attenuate(VUtils::VRayContext&) override {}
    float queryIor() override { return 1.0f; }
    int volumeFlags() override { return 0; }
};

class FullTexture final : public VUtils::VRayTexture {
public:
    // The base constructor is given null for both pointers; nothing here uses them.
    FullTexture() : VRayTexture(nullptr, nullptr) {}
    VUtils::AColor colorAt(const VUtils::VRayContext&) override { return VUtils::AColor(); }
    void colorRange(VUtils::AColor&, VUtils::AColor&) override {}
    Vector3f vectorAt(const VUtils::VRayContext&) override { return Vector3f(); }
#if ORV_VRAY_VERSION >= 5
    // Reserved slots are added cumulatively: a version 5 build has one and a version 6 build has
    // two.
    int textureReserved0() override { return 0; }
#endif
#if ORV_VRAY_VERSION >= 6
    int textureReserved1() override { return 0; }
#endif
};

class FullBSDFPlugin final : public VUtils::VRayBSDF {
public:
    FullBSDFPlugin() : VRayBSDF(nullptr, nullptr) {}
    // Always reports no BSDF.
    VUtils::BSDFSampler* acquireBSDF(const VUtils::VRayContext&) override { return nullptr; }
    void returnBSDF(const VUtils::VRayContext&, VUtils::BSDFSampler*) override {}
    int opaqueFlag() override { return 1; }
#if ORV_VRAY_VERSION >= 6
    int bsdfReserved() override { return 0; }
#endif
};

// Overrides every virtual except shade, which materials leave to the inline definition. Before
// version 6 the base destructor is protected; this class's implicit destructor is public, so a
// local instance can be destroyed.
class FullRenderMtl final : public VUtils::VRenderMtl {
public:
    void renderStart(int, VUtils::VRayRenderer*) override {}
    void renderFinish(VUtils::VRayRenderer*) override {}
    void mtlReserved0() override {}
    void mtlReserved1() override {}
    VUtils::BSDFSampler* acquireBSDF(VUtils::VRayContext&) override { return nullptr; }
    void returnBSDF(VUtils::VRayContext&, VUtils::BSDFSampler*) override {}
    void mtlReserved2() override {}
    int mtlReserved3() override { return 0; }
#if ORV_VRAY_VERSION >= 6
    int mtlReserved4() override { return 0; }
    int mtlReserved5() override { return 0; }
#endif
};

// Pairs PluginBase with UVWDerivativesInterface, the combination the per-hit surface object
// offers.
class FullSurface final : public VUtils::PluginBase, public VUtils::UVWDerivativesInterface {
public:
    void getUVWDerivatives(const VUtils::VRayContext&, int, Vector3f derivs[3], int) override {
        // Each of the three derivative vectors is set to zero.
        derivs[0] = derivs[1] = derivs[2] = Vector3f();
    }
};

class FullDesc final : public VUtils::VRayPluginDesc {
public:
    VUtils::PluginID pluginTypeId() const override { return 1; }
    // Hands out a FullBSDFPlugin allocated with new, and destroyPlugin releases it with delete.
    VUtils::PluginBase* createPlugin() override { return new FullBSDFPlugin; }
    void destroyPlugin(VUtils::PluginBase* p) override { delete p; }
    // Answers true only for EXT_BSDF.
    bool hasInterface(VUtils::InterfaceID id) const override { return id == VUtils::EXT_BSDF; }
    const char* pluginTypeName() const override { return "Full"; }
    void registerWithHost(VUtils::PluginHost*) override {}
    void detachFromHost(VUtils::PluginHost*) override {}
};

// The version-info interface is a base only from version 6, and its version() reports the
// ORV_VRAY_VERSION of the build.
class FullLib final : public VUtils::PluginLibDesc
#if ORV_VRAY_VERSION >= 6
    , public VUtils::PluginLibVersionInfoInterface
#endif
{
public:
    const char* libraryName() const override { return "full"; }
    const char* libraryDescription() const override { return "full"; }
    int enumerateDescriptors(VUtils::PluginDescEnumCallback*) override { return 0; }
#if ORV_VRAY_VERSION >= 6
    VUtils::InterfaceID interfaceId() const override { return VUtils::PLUGIN_LIB_VERSION_INFO_INTERFACE_ID; }
    const char* interfaceName() const override { return "EXT_PLUGIN_LIB_VERSION_INFO_INTERFACE"; }
    int version() const override { return ORV_VRAY_VERSION; }
#endif
};

} // namespace

// Referenced so the classes are instantiated.
void orvVraySdkCompileCheck() {
    // The locals are built and destroyed when the function returns; the void casts below keep
    // unused-variable warnings quiet.
    FullBRDF brdf;
    FullVolume volume;
    FullTexture texture;
    FullBSDFPlugin plugin;
    FullDesc desc;
    FullLib lib;
    // Instantiates the pool template with the concrete BRDF class.
    VUtils::PoolRecord<FullBRDF> pool;
    FullRenderMtl renderMtl;
    FullSurface surface;
    (void)renderMtl;
    (void)surface;
    (void)brdf;
    (void)volume;
    (void)texture;
    (void)plugin;
    (void)desc;
    (void)lib;
    (void)pool;
}
