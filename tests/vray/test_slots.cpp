// The virtual slot of every renderer operation, for the renderer version this binary is built
// for. Plug-ins built against these headers are called through the slots, so an operation that
// moves, disappears or gains a neighbour breaks them even when everything still compiles.
#include <vray/brdf.h>
#include <vray/log.h>
#include <vray/params.h>
#include <vray/plugin.h>
#include <vray/pluginbase.h>
#include <vray/pluginhost.h>
#include <vray/pluginlib.h>
#include <vray/sampler.h>
#include <vray/uvwgen.h>
#include <vray/volume.h>
#include <vray/vrendermtl.h>

#include "VirtualSlots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

// Two levels are needed so ORV_VRAY_VERSION expands to its number before ## pastes; with one level
// the suite name would end in the literal token ORV_VRAY_VERSION, the same for every build.
#define ORV_SLOTS_CAT_(a, b) a##b
#define ORV_SLOTS_CAT(a, b) ORV_SLOTS_CAT_(a, b)
// One suite name per version, so the three binaries do not clash in CTest.
#define SLOTS ORV_SLOTS_CAT(VirtualSlotsV, ORV_VRAY_VERSION)

namespace {

using namespace orv_slots;

// Each is 0 or 1 so it can be added straight onto a slot number: a version 6 build has both at 1,
// a version 5 build only kV5, older builds neither.
constexpr long kV6 = ORV_VRAY_VERSION >= 6 ? 1 : 0;
constexpr long kV5 = ORV_VRAY_VERSION >= 5 ? 1 : 0;

// The tests read the slot of each probe's probe member as one past the last slot of the class
// named beside it, so an operation added at or dropped from the end of that class moves it.
ORV_PROBE(BRDFProbe, VUtils::BRDFSampler);
ORV_PROBE(BSDFProbe, VUtils::BSDFSampler);
ORV_PROBE(VolumeProbe, VUtils::VRayVolume);
ORV_PROBE(BSDFInterfaceProbe, VUtils::BSDFInterface);
ORV_PROBE(TextureProbe, VUtils::TextureInterface);
ORV_PROBE(SamplerProbe, VUtils::AdaptiveColorSampler);
ORV_PROBE(RenderMtlProbe, VUtils::VRenderMtl);
ORV_PROBE(LogProbe, VUtils::LogSink);

// Slots 0 and 1 go to the destructor, so the four identity operations fill 2 to 5; the interfaces
// checked later whose first own operation is expected at 6 continue right after that range.
TEST(SLOTS, IdentityAndRegistryComeFirst) {
    SKIP_WITHOUT_SLOTS();
    using VUtils::PluginBase;
    using VUtils::PluginInterface;
    expectSlots("PluginInterface", {{slotOf(&PluginInterface::interfaceId), 2, "interface id"},
                                    {slotOf(&PluginInterface::owner), 3, "owning plug-in"},
                                    {slotOf(&PluginInterface::interfaceName), 4, "interface name"},
                                    {slotOf(&PluginInterface::release), 5, "release"}});
    // The empty operation still holds slot 3; taking it out would move attach and detach down to 3
    // and 4 and break plug-ins that call them.
    expectSlots("PluginBase", {{slotOf(&PluginBase::interfaceFor), 2, "interface lookup"},
                               {slotOf(&PluginBase::reserved), 3, "empty operation"},
                               {slotOf(&PluginBase::attachInterface), 4, "attach"},
                               {slotOf(&PluginBase::detachInterface), 5, "detach"}});
}

TEST(SLOTS, LogSinkLevels) {
    SKIP_WITHOUT_SLOTS();
    using VUtils::LogSink;
    // The uncalled operation keeps slot 4 and so pushes error and information to 5 and 6; the
    // probe at 7 pins information as the last slot.
    expectSlots("LogSink", {{slotOf(&LogSink::detail), 2, "detail"},
                            {slotOf(&LogSink::warning), 3, "warning"},
                            {slotOf(&LogSink::unused), 4, "the one nobody calls"},
                            {slotOf(&LogSink::error), 5, "error"},
                            {slotOf(&LogSink::info), 6, "information"},
                            {slotOf(&LogProbe::probe), 7, "nothing after information"}});
}

TEST(SLOTS, BRDFSamplerHas21OperationsOr24InVersion6) {
    SKIP_WITHOUT_SLOTS();
    using VUtils::BRDFSampler;
    const long o = kV6;   // version 6 adds one slot after the reflectance query
    // Only the ends of each unused run are named, so each run's length is held by the distance
    // between its ends: 12 to 15 and 17 to 21 before version 6, one higher from version 6.
    expectSlots("BRDFSampler", {
        {slotOf(&BRDFSampler::getDiffuseColor), 2, "diffuse query"},
        {slotOf(&BRDFSampler::getDiffuseNormal), 3, "normal query"},
        {slotOf(&BRDFSampler::getReflectance), 4, "reflectance query"},
        {slotOf(&BRDFSampler::evaluate), 5 + o, "evaluate"},
        {slotOf(&BRDFSampler::scaleAccumulators), 6 + o, "accumulator scale"},
        {slotOf(&BRDFSampler::flushAccumulators), 7 + o, "accumulator flush"},
        {slotOf(&BRDFSampler::getKindFlags), 8 + o, "kind flags"},
        {slotOf(&BRDFSampler::traceForward), 9 + o, "traceForward"},
        {slotOf(&BRDFSampler::getNumSamples), 10 + o, "sample count"},
        {slotOf(&BRDFSampler::getTransparency), 11 + o, "transparency"},
        {slotOf(&BRDFSampler::reserved0), 12 + o, "first of four unused"},
        {slotOf(&BRDFSampler::reserved3), 15 + o, "last of four unused"},
        {slotOf(&BRDFSampler::getRenderChannels), 16 + o, "render-channel query"},
        {slotOf(&BRDFSampler::reserved4), 17 + o, "first of five unused"},
        {slotOf(&BRDFSampler::reserved8), 21 + o, "last of five unused"},
    });
#if ORV_VRAY_VERSION >= 6
    // These fill what the offset opens and appends: slot 5 freed by evaluate moving to 6, then 23
    // and 24 after the last unused slot moved to 22, so 24 is the last slot.
    expectSlots("BRDFSampler v6", {{slotOf(&BRDFSampler::getAuxColor), 5, "colour slot after reflectance"},
                                   {slotOf(&BRDFSampler::reserved9), 23, "first of the two last"},
                                   {slotOf(&BRDFSampler::reserved10), 24, "second of the two last"}});
#endif
    // The destructor counts once but takes two slots.
    EXPECT_EQ(slotOf(&BRDFProbe::probe) - 1, ORV_VRAY_VERSION >= 6 ? 24 : 21);
}

TEST(SLOTS, BSDFSamplerAndVolume) {
    SKIP_WITHOUT_SLOTS();
    using VUtils::BSDFSampler;
    using VUtils::VRayVolume;
    // The probe at 6 pins the volume query at 5 as the final slot.
    expectSlots("BSDFSampler", {{slotOf(&BSDFSampler::getBRDF), 2, "BRDF query"},
                                {slotOf(&BSDFSampler::traceBSDFForward), 3, "traceBSDFForward"},
                                {slotOf(&BSDFSampler::getBSDFTransparency), 4, "getBSDFTransparency"},
                                {slotOf(&BSDFSampler::getVolume), 5, "volume query"},
                                {slotOf(&BSDFProbe::probe), 6, "nothing after the volume query"}});
    // Version 6: the five identity operations, then attenuate, queryIor and one more (8 in all);
    // before: destructor, attenuate, queryIor, one more (4).
    const long base = ORV_VRAY_VERSION >= 6 ? 6 : 2;
    // Traced for version 6: attenuate 6, queryIor 7, volumeFlags 8 and the probe at 9; before
    // version 6 the three take 2, 3 and 4 and the probe 5.
    expectSlots("VRayVolume", {{slotOf(&VRayVolume::attenuate), base, "attenuate"},
                               {slotOf(&VRayVolume::queryIor), base + 1, "queryIor"},
                               {slotOf(&VRayVolume::volumeFlags), base + 2, "last renderer operation"}});
    EXPECT_EQ(slotOf(&VolumeProbe::probe) - 1, ORV_VRAY_VERSION >= 6 ? 8 : 4);
}

TEST(SLOTS, AdaptiveColorSampler) {
    SKIP_WITHOUT_SLOTS();
    using VUtils::AdaptiveColorSampler;
    // With the probe at 4, scaleResults at 3 is the last slot.
    expectSlots("AdaptiveColorSampler", {{slotOf(&AdaptiveColorSampler::sample), 2, "sample"},
                                         {slotOf(&AdaptiveColorSampler::scaleResults), 3, "scaleResults"},
                                         {slotOf(&SamplerProbe::probe), 4, "three operations in all"}});
}

TEST(SLOTS, PluginHooksBSDFAndTextureInterfaces) {
    SKIP_WITHOUT_SLOTS();
    using VUtils::BSDFInterface;
    using VUtils::TextureInterface;
    using VUtils::VRayPluginInterface;
    // Numbered from 6, the first slot after the destructor pair and the four identity operations.
    expectSlots("VRayPluginInterface", {{slotOf(&VRayPluginInterface::renderStart), 6, "render start"},
                                        {slotOf(&VRayPluginInterface::renderFinish), 7, "render finish"},
                                        {slotOf(&VRayPluginInterface::frameBegin), 8, "frameBegin"},
                                        {slotOf(&VRayPluginInterface::frameEnd), 9, "frame end"},
                                        {slotOf(&VRayPluginInterface::applyParameter), 10, "set parameter"},
                                        {slotOf(&VRayPluginInterface::getParameter), 11, "get parameter"}});
    // The probe lands at 9 before version 6 and at 10 in version 6, so version 6 has one slot
    // after opaqueFlag that the older ones lack.
    expectSlots("BSDFInterface", {{slotOf(&BSDFInterface::acquireBSDF), 6, "new BSDF"},
                                  {slotOf(&BSDFInterface::returnBSDF), 7, "delete BSDF"},
                                  {slotOf(&BSDFInterface::opaqueFlag), 8, "opaque query"},
                                  {slotOf(&BSDFInterfaceProbe::probe), 9 + kV6, "one more in version 6"}});
    // The probe lands at 9 before version 5, at 10 in version 5 and at 11 in version 6, so each of
    // those versions adds one trailing slot.
    expectSlots("TextureInterface", {{slotOf(&TextureInterface::colorAt), 6, "colour at a point"},
                                     {slotOf(&TextureInterface::colorRange), 7, "colour range"},
                                     {slotOf(&TextureInterface::vectorAt), 8, "four-float zero"},
                                     {slotOf(&TextureProbe::probe), 9 + kV5 + kV6, "one more in 5, two in 6"}});
}

TEST(SLOTS, ParametersHostAndDescriptors) {
    SKIP_WITHOUT_SLOTS();
    using VUtils::PluginDesc;
    using VUtils::PluginLibDesc;
    using VUtils::VRayPluginHostInterface;
    // Only the first own operation is pinned, at 6, just past the identity slots.
    expectSlots("VRayPluginParameter", {{slotOf(&VUtils::VRayPluginParameter::update), 6, "after the identity"}});
    // Registration at 6 and removal at 7 are the two slots the texture descriptor calls from
    // registerWithHost and detachFromHost.
    expectSlots("VRayPluginHostInterface",
                {{slotOf(&VRayPluginHostInterface::registerDescriptor), 6, "registration"},
                 {slotOf(&VRayPluginHostInterface::removeDescriptor), 7, "removal follows registration"}});
    // The unused operation at 13 keeps pluginCategory at 14; the texture descriptor overrides
    // every other operation named here.
    expectSlots("PluginDesc", {{slotOf(&PluginDesc::pluginTypeId), 6, "type id"},
                               {slotOf(&PluginDesc::createPlugin), 7, "create"},
                               {slotOf(&PluginDesc::destroyPlugin), 8, "destroy"},
                               {slotOf(&PluginDesc::hasInterface), 9, "has interface"},
                               {slotOf(&PluginDesc::pluginTypeName), 10, "type name"},
                               {slotOf(&PluginDesc::registerWithHost), 11, "register with host"},
                               {slotOf(&PluginDesc::detachFromHost), 12, "detach from host"},
                               {slotOf(&PluginDesc::descReserved0), 13, "default answering 0"},
                               {slotOf(&PluginDesc::pluginCategory), 14, "category"}});
    // All three are overridden by the texture library descriptor, which reports its one type
    // descriptor through the callback checked next.
    expectSlots("PluginLibDesc", {{slotOf(&PluginLibDesc::libraryName), 6, "library name"},
                                  {slotOf(&PluginLibDesc::libraryDescription), 7, "library description"},
                                  {slotOf(&PluginLibDesc::enumerateDescriptors), 8, "enumerate"}});
    // The enumeration callback's first virtual operation takes the descriptor.
    expectSlots("PluginDescEnumCallback",
                {{slotOf(&VUtils::PluginDescEnumCallback::onDescriptor), 0, "first operation"}});
#if ORV_VRAY_VERSION >= 6
    // Checked only in version 6 builds, with version as the first own operation at 6.
    expectSlots("PluginLibVersionInfoInterface",
                {{slotOf(&VUtils::PluginLibVersionInfoInterface::version), 6, "version after the identity"}});
#endif
}

TEST(SLOTS, UVWInterfaces) {
    SKIP_WITHOUT_SLOTS();
    // getUVW at 6 is what the texture plug-in calls for each shading point that has a generator.
    expectSlots("UVWGenInterface", {{slotOf(&VUtils::UVWGenInterface::getUVW), 6, "UVW query"},
                                    {slotOf(&VUtils::UVWGenInterface::getUVWDerivatives), 7, "derivative query"}});
    // In this interface the derivative query is the first own operation at 6, whereas in
    // UVWGenInterface it follows getUVW at 7.
    expectSlots("UVWDerivativesInterface",
                {{slotOf(&VUtils::UVWDerivativesInterface::getUVWDerivatives), 6, "derivative query"}});
}

TEST(SLOTS, RenderMaterialInterface) {
    SKIP_WITHOUT_SLOTS();
    using VUtils::VRenderMtl;
    // Version 6: destructor and interface registry (five operations) in front; older versions
    // start with renderStart and have no destructor in the table.
    const long b = ORV_VRAY_VERSION >= 6 ? 6 : 0;
    // Worked for version 6: renderStart 6, acquireBSDF 10, shade 14, probe 6 + 9 + 2 = 17; older
    // builds give renderStart 0, shade 8 and probe 9.
    expectSlots("VRenderMtl", {{slotOf(&VRenderMtl::renderStart), b, "renderStart"},
                               {slotOf(&VRenderMtl::renderFinish), b + 1, "renderFinish"},
                               {slotOf(&VRenderMtl::mtlReserved0), b + 2, "first that does nothing"},
                               {slotOf(&VRenderMtl::mtlReserved1), b + 3, "second that does nothing"},
                               {slotOf(&VRenderMtl::acquireBSDF), b + 4, "acquireBSDF"},
                               {slotOf(&VRenderMtl::returnBSDF), b + 5, "returnBSDF"},
                               {slotOf(&VRenderMtl::mtlReserved2), b + 6, "does nothing"},
                               {slotOf(&VRenderMtl::mtlReserved3), b + 7, "answers 0"},
                               {slotOf(&VRenderMtl::shade), b + 8, "shade"},
                               {slotOf(&RenderMtlProbe::probe), b + 9 + 2 * kV6, "two more in version 6"}});
#if ORV_VRAY_VERSION >= 6
    // Slot 2 is also where the first test expects PluginBase::interfaceFor, so the registry's
    // lookup sits at the same place in both tables.
    EXPECT_EQ(slotOf(&VRenderMtl::interfaceFor), 2) << "the registry is the first base";
#endif
}

} // namespace
