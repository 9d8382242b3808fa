// The library descriptor, the two plug-in descriptors, their registration with the renderer's
// host and the two parameter tables, for this binary's renderer version. The library is opened
// with dlopen and reached through getLibDesc only.
#include "VrayMayaFixtures.h"

#include <vray/ids.h>
#include <vray/pluginhost.h>
#include <vray/pluginlib.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vraymaya_test {
namespace {

using VUtils::ParamType;

// dlopen as the renderer does, getLibDesc, dlclose at the end.
class OpenedLibrary {
public:
    // RTLD_NOW resolves every undefined symbol at load time, so a missing dependency fails here
    // rather than partway through a test. RTLD_LOCAL keeps the library's symbols out of lookups
    // made for other objects. Both failures throw, so a test never reaches a null lib.
    OpenedLibrary() {
        handle = dlopen(libraryPath(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw std::runtime_error(std::string("dlopen: ") + dlerror());
        // The symbol name comes from the renderer header's macro. Casting to the header's function
        // type is what lets the answered descriptor be used through the library interface.
        auto get = reinterpret_cast<VUtils::GetLibDescFunction>(dlsym(handle, VRAY_GET_LIB_DESC_SYMBOL));
        if (!get) throw std::runtime_error("no getLibDesc");
        // lib is only usable while handle stays open, and the destructor closes it. So no
        // descriptor pointer taken from this object may outlive it.
        lib = get();
    }
    // The constructor throws on a null handle, so every constructed object reaches here with a
    // handle to close.
    ~OpenedLibrary() { dlclose(handle); }
    // Copying is deleted so that exactly one object calls dlclose for a given handle.
    OpenedLibrary(const OpenedLibrary&) = delete;
    OpenedLibrary& operator=(const OpenedLibrary&) = delete;

    // Each call enumerates afresh with a callback that answers 1 every time. So every descriptor
    // is collected, in the order the library offers them: the texture first, as the enumeration
    // test expects.
    std::vector<VUtils::PluginDesc*> descriptors() {
        Collect all;
        lib->enumerateDescriptors(&all);
        return all.seen;
    }
    // This is a linear strcmp search over a fresh enumeration. It answers the first match, or null
    // when no descriptor has that type name; tests turn null into a failed ASSERT.
    VUtils::PluginDesc* find(const char* typeName) {
        for (VUtils::PluginDesc* d : descriptors())
            if (std::strcmp(d->pluginTypeName(), typeName) == 0) return d;
        return nullptr;
    }

    // These are public so tests can call dlsym on the same handle and use the library descriptor
    // directly.
    void* handle = nullptr;
    VUtils::PluginLibDesc* lib = nullptr;

private:
    // Answering 1 tells enumerateDescriptors to go on, so every descriptor ends up in seen;
    // StoppingCallback answers 0 to stop.
    struct Collect : VUtils::PluginDescEnumCallback {
        std::vector<VUtils::PluginDesc*> seen;
        int onDescriptor(VUtils::PluginDesc* d) override {
            seen.push_back(d);
            return 1;
        }
    };
};

// Answers 0 (stop) at the `stopAt`-th descriptor it is offered (1-based); records all it saw.
struct StoppingCallback : VUtils::PluginDescEnumCallback {
    // A stopAt below 1 never equals the size after a push, so such a callback never stops.
    explicit StoppingCallback(int stopAt) : stopAt(stopAt) {}
    int onDescriptor(VUtils::PluginDesc* d) override {
        seen.push_back(d->pluginTypeName());
        // The size is compared after the push, so the stopping descriptor is recorded too. With
        // stopAt 2 both names are seen and 0 is answered on the second; with stopAt 99 and two
        // descriptors, 1 is answered both times.
        return int(seen.size()) == stopAt ? 0 : 1;
    }
    int stopAt;
    std::vector<std::string> seen;
};

// The renderer's host interface, recording what descriptors hand it.
class RecordingHostInterface : public VUtils::VRayPluginHostInterface {
public:
    // Each override only appends. A test can therefore compare the whole sequence, order included,
    // against descriptors().
    void registerDescriptor(VUtils::PluginDesc* d) override { registered.push_back(d); }
    void removeDescriptor(VUtils::PluginDesc* d) override { removed.push_back(d); }
    void registerParameterList(VUtils::PluginDesc* d, const VUtils::VRayParameterListDesc* p) override {
        parameterLists.push_back({d, p});
    }
    std::vector<VUtils::PluginDesc*> registered, removed;
    std::vector<std::pair<VUtils::PluginDesc*, const VUtils::VRayParameterListDesc*>> parameterLists;
};

#if ORV_VRAY_VERSION >= 6
// Version 6 hands descriptors a host object that offers the host interface under its id.
class HostObject : public VUtils::PluginBase {
public:
    // Passing false gives a host object that lacks the host interface, so a test can check that
    // descriptors then register nothing.
    explicit HostObject(bool offersInterface) : offers(offersInterface) {}
    VUtils::PluginInterface* interfaceFor(VUtils::InterfaceID id) override {
        // This hands out the address of the member host, so the recorded vectors live exactly as
        // long as this object. Other ids, and every id when offers is false, get the base class
        // answer.
        if (offers && id == VUtils::PLUGIN_HOST_INTERFACE_ID) return &host;
        return PluginBase::interfaceFor(id);
    }
    RecordingHostInterface host;
    bool offers;
};
#endif

TEST(VrayMayaLibrary, NameAndDescription) {
    OpenedLibrary opened;
    EXPECT_STREQ(opened.lib->libraryName(), "VRayOrv");
    EXPECT_STREQ(opened.lib->libraryDescription(), "V-Ray integration of Lumeq Orv format");
}

TEST(VrayMayaLibrary, EnumerationCountsAndStops) {
    OpenedLibrary opened;
    EXPECT_EQ(opened.lib->enumerateDescriptors(nullptr), 2) << "a null callback answers the count";
    const struct {
        int stopAt;
        int answer;
        std::vector<std::string> offered;
        const char* why;
    } cases[] = {
        {1, 1, {"VRayOrvTexture"}, "stops at the first: the texture was registered last, so it comes first"},
        {2, 2, {"VRayOrvTexture", "VRayOrvMtlSurface"}, "stops at the last: every entry visited"},
        {99, 2, {"VRayOrvTexture", "VRayOrvMtlSurface"}, "never stops"},
    };
    for (const auto& c : cases) {
        StoppingCallback callback(c.stopAt);
        // The answer counts the descriptors offered up to and including the one that stopped. So
        // stopAt 1 answers 1, and stopAt 99 answers 2 because only two exist.
        EXPECT_EQ(opened.lib->enumerateDescriptors(&callback), c.answer) << c.why;
        EXPECT_EQ(callback.seen, c.offered) << c.why;
    }
}

TEST(VrayMayaLibrary, VersionInfoInterface) {
    OpenedLibrary opened;
    // The same id is asked for under both versions; only the expected answer depends on
    // ORV_VRAY_VERSION.
    VUtils::PluginInterface* info = opened.lib->interfaceFor(VUtils::PLUGIN_LIB_VERSION_INFO_INTERFACE_ID);
#if ORV_VRAY_VERSION >= 6
    ASSERT_NE(info, nullptr);
    auto* version = static_cast<VUtils::PluginLibVersionInfoInterface*>(info);
    EXPECT_EQ(version->version(), 6);
    EXPECT_EQ(version->interfaceId(), VUtils::InterfaceID(2022030201));
    EXPECT_STREQ(version->interfaceName(), "EXT_PLUGIN_LIB_VERSION_INFO_INTERFACE");
    EXPECT_EQ(version->owner(), nullptr) << "the version part has no owning plug-in";
    version->release();   // goes through the (absent) owner: nothing happens
    EXPECT_EQ(opened.lib->enumerateDescriptors(nullptr), 2) << "release destroyed nothing";
#else
    EXPECT_EQ(info, nullptr) << "before version 6 the library has no version-info interface";
#endif
    // The library descriptor itself answers null for the host interface id and for id 0, under
    // either version.
    EXPECT_EQ(opened.lib->interfaceFor(VUtils::PLUGIN_HOST_INTERFACE_ID), nullptr);
    EXPECT_EQ(opened.lib->interfaceFor(0), nullptr);
}

TEST(VrayMayaLibrary, DescriptorIdentities) {
    OpenedLibrary opened;
    VUtils::PluginDesc* mtl = opened.find("VRayOrvMtlSurface");
    VUtils::PluginDesc* tex = opened.find("VRayOrvTexture");
    ASSERT_TRUE(mtl && tex);
    // The two ids differ only in their last hex digit, so swapping the descriptors' identities
    // fails here.
    EXPECT_EQ(mtl->pluginTypeId(), 0xffff6b9c47273a36ull);
    EXPECT_EQ(tex->pluginTypeId(), 0xffff6b9c47273a37ull);
    EXPECT_STREQ(mtl->pluginCategory(), "Orv Materials [gpuSupport=(none)]");
    EXPECT_STREQ(tex->pluginCategory(), "Orv Textures [gpuSupport=(none)]");
    // The three reserved values must read 0 on both descriptors.
    for (VUtils::PluginDesc* d : {mtl, tex}) {
        EXPECT_EQ(d->descReserved0(), 0);
        EXPECT_EQ(d->descReserved1(), 0);
        EXPECT_EQ(d->descReserved2(), 0);
        d->destroyPlugin(nullptr);   // ignored
    }
}

TEST(VrayMayaLibrary, HasInterfacePerId) {
    OpenedLibrary opened;
    VUtils::PluginDesc* mtl = opened.find("VRayOrvMtlSurface");
    VUtils::PluginDesc* tex = opened.find("VRayOrvTexture");
    ASSERT_TRUE(mtl && tex);
    const struct {
        VUtils::InterfaceID id;
        bool material, texture;
        const char* why;
    } cases[] = {
        {0x7776ffff, true, true, "both are renderer plug-ins"},
        {0x77770020, true, false, "only the material is a BSDF"},
        {0x77780002, false, true, "only the texture is a texture"},
        {VUtils::UVW_GENERATOR_INTERFACE_ID, false, false, "neither generates UVWs"},
        {VUtils::PLUGIN_HOST_INTERFACE_ID, false, false, "neither is a host"},
        {0, false, false, "no interface has id 0"},
        {0x77770021, false, false, "a neighbour of EXT_BSDF"},
    };
    // std::hex affects only the failure message. Each id is checked against both descriptors, so
    // an id that the wrong descriptor claims also fails.
    for (const auto& c : cases) {
        EXPECT_EQ(mtl->hasInterface(c.id), c.material) << std::hex << c.id << ": " << c.why;
        EXPECT_EQ(tex->hasInterface(c.id), c.texture) << std::hex << c.id << ": " << c.why;
    }
}

TEST(VrayMayaLibrary, RegistrationWithNullHostDoesNothing) {
    OpenedLibrary opened;
    for (VUtils::PluginDesc* d : opened.descriptors()) {
        // Register and detach must both tolerate a null host. The count check afterwards shows the
        // library still lists both descriptors.
        d->registerWithHost(nullptr);
        d->detachFromHost(nullptr);
    }
    EXPECT_EQ(opened.lib->enumerateDescriptors(nullptr), 2);
}

#if ORV_VRAY_VERSION >= 6
TEST(VrayMayaLibrary, RegistrationLooksTheHostInterfaceUp) {
    OpenedLibrary opened;
    HostObject without(false);
    HostObject with(true);
    for (VUtils::PluginDesc* d : opened.descriptors()) {
        // Each descriptor registers and detaches with the host lacking the interface, then
        // registers with the one offering it. So with.host records one registration per
        // descriptor, in enumeration order.
        d->registerWithHost(&without);
        d->detachFromHost(&without);
        d->registerWithHost(&with);
    }
    EXPECT_TRUE(without.host.registered.empty()) << "a host object without the interface: nothing happens";
    EXPECT_TRUE(without.host.removed.empty());
    EXPECT_TRUE(without.host.parameterLists.empty());
    // This is taken from a fresh enumeration after registration. Equality shows each descriptor
    // registered once, in the order the library offers them.
    const std::vector<VUtils::PluginDesc*> expected = opened.descriptors();
    EXPECT_EQ(with.host.registered, expected);
    // There is one list per descriptor; their contents are compared row by row in
    // ParameterTablesExactly.
    ASSERT_EQ(with.host.parameterLists.size(), 2u);
    for (const auto& p : with.host.parameterLists) EXPECT_NE(p.second, nullptr);
    // Detaching in its own loop after the checks means removed holds only these calls.
    for (VUtils::PluginDesc* d : opened.descriptors()) d->detachFromHost(&with);
    EXPECT_EQ(with.host.removed, expected);
}
#else
TEST(VrayMayaLibrary, RegistrationUsesTheHostObjectItself) {
    OpenedLibrary opened;
    RecordingHostInterface host;
    // Before version 6 the object handed to registerWithHost is used as the host interface itself,
    // so the recorder is passed directly.
    for (VUtils::PluginDesc* d : opened.descriptors()) d->registerWithHost(&host);
    const std::vector<VUtils::PluginDesc*> expected = opened.descriptors();
    EXPECT_EQ(host.registered, expected) << "no lookup: the host object is the host interface";
    ASSERT_EQ(host.parameterLists.size(), 2u);
    for (const auto& p : host.parameterLists) EXPECT_NE(p.second, nullptr);
    for (VUtils::PluginDesc* d : opened.descriptors()) d->detachFromHost(&host);
    EXPECT_EQ(host.removed, expected);
}
#endif

// One expected row: the tables of the two plug-ins, written out here independently.
struct Row {
    const char* name;
    ParamType type;
    const char* defaultString;
    // This is compared only for Float rows.
    float defaultFloat;
    // This is compared for Bool and Int rows alike; a Bool default of false is 0.
    int defaultInt;
    const char* description;
    const char* uiGuides;   // null: none
};

// The rows are compared by index, so the library must list its parameters in exactly this order. A
// reordered table fails even with the same names.
const Row kMaterialTable[] = {
    {"filename", ParamType::String, "", 0.0f, 0, "Orv filename", nullptr},
    {"texunitsize", ParamType::Float, "", 1.0f, 0, "UV Unit Size in MM", "minValue=(0), maxValue=(1000)"},
    {"flip", ParamType::Bool, "", 0.0f, 0, "Flip (vertical)", nullptr},
    {"worldunitsize", ParamType::Float, "", 1.0f, 0, "World Unit Size in MM", "minValue=(0.001), maxValue=(1000)"},
    {"reflect_subdivs", ParamType::Int, "", 0.0f, 2, "Subdivs for sampling reflections when local subdivs are enabled",
     "quantityType=(localSubdivs), minValue=(1)"},
    {"uvwgen_node", ParamType::Plugin, "", 0.0f, 0, "The uvw generator for the texture", "gpuSupport=(none)"},
    {"cache_decoder", ParamType::Bool, "", 0.0f, 0, "Cache Orv texture data", nullptr},
    {"deactivate_alpha", ParamType::Bool, "", 0.0f, 0, "Deactivate the alpha-map (if present)", nullptr},
    {"material_index", ParamType::Int, "", 0.0f, 0, "Material index in the file", nullptr},
    {"representation_index", ParamType::Int, "", 0.0f, -1, "Representation index in the material", nullptr},
    {"color_space", ParamType::String, "sRGB,E", 0.0f, 0, "Color space primaries", nullptr},
};

// Compared with the material, this lacks worldunitsize, reflect_subdivs and deactivate_alpha, adds
// texture_id, and describes color_space differently.
const Row kTextureTable[] = {
    {"filename", ParamType::String, "", 0.0f, 0, "Orv filename", nullptr},
    {"texunitsize", ParamType::Float, "", 1.0f, 0, "UV Unit Size in MM", "minValue=(0), maxValue=(1000)"},
    {"flip", ParamType::Bool, "", 0.0f, 0, "Flip (vertical)", nullptr},
    {"uvwgen_node", ParamType::Plugin, "", 0.0f, 0, "The uvw generator for the texture", "gpuSupport=(none)"},
    {"cache_decoder", ParamType::Bool, "", 0.0f, 0, "Cache Orv texture data", nullptr},
    {"material_index", ParamType::Int, "", 0.0f, 0, "Material index in the file", nullptr},
    {"representation_index", ParamType::Int, "", 0.0f, -1, "Representation index in the material", nullptr},
    {"texture_id", ParamType::Int, "", 0.0f, 0, "Texture id in the file", nullptr},
    {"color_space", ParamType::String, "sRGB,E", 0.0f, 0, "Color space", nullptr},
};

// N is deduced from the array reference, so the count check always matches the table's length.
template <std::size_t N>
void expectTable(const VUtils::VRayParameterListDesc* params, const Row (&rows)[N], const char* type) {
    ASSERT_NE(params, nullptr) << type;
    // The ASSERT stops on a count mismatch before param(i) could be asked for an index past the
    // library's list.
    ASSERT_EQ(params->count(), int(N)) << type;
    for (std::size_t i = 0; i < N; ++i) {
        const VUtils::ParamDesc& p = params->param(int(i));
        const Row& r = rows[i];
        // The trace names the row 1-based, for example "VRayOrvTexture #8 texture_id", so any
        // failure inside the loop points at its row.
        SCOPED_TRACE(std::string(type) + " #" + std::to_string(i + 1) + " " + r.name);
        EXPECT_EQ(p.name, r.name);
        EXPECT_EQ(p.type, r.type);
        // extra must be -1 on every row of both tables.
        EXPECT_EQ(p.extra, -1);
        EXPECT_EQ(p.description, r.description);
        EXPECT_EQ(p.hasUiGuides, r.uiGuides != nullptr);
        // A row without guides expects empty text as well as hasUiGuides false.
        EXPECT_EQ(p.uiGuides, r.uiGuides ? r.uiGuides : "");
        // Only the default that belongs to the row's type is compared; the other default fields go
        // unchecked.
        switch (r.type) {
        case ParamType::String: EXPECT_EQ(p.defaultString, r.defaultString); break;
        case ParamType::Float: EXPECT_EQ(p.defaultFloat, r.defaultFloat); break;
        case ParamType::Bool:
        case ParamType::Int: EXPECT_EQ(p.defaultInt, r.defaultInt); break;
        // Plugin rows have no default value here; the interface id the parameter accepts is
        // checked instead.
        case ParamType::Plugin: EXPECT_EQ(p.pluginInterface, VUtils::InterfaceID(2014021801)); break;
        }
    }
}

TEST(VrayMayaLibrary, ParameterTablesExactly) {
    // This uses the fixture Library rather than OpenedLibrary, because the tables are read from
    // the entries the plug-in host recorded at registration.
    Library lib;
    const vrayhost::PluginHostObject::Entry* mtl = lib.plugins.host().find("VRayOrvMtlSurface");
    const vrayhost::PluginHostObject::Entry* tex = lib.plugins.host().find("VRayOrvTexture");
    ASSERT_TRUE(mtl && tex);
    expectTable(mtl->params, kMaterialTable, "VRayOrvMtlSurface");
    expectTable(tex->params, kTextureTable, "VRayOrvTexture");
}

TEST(VrayMayaLibrary, ExportsGetLibDescOnly) {
    OpenedLibrary opened;
    // The plain name is looked up here, independently of the macro the constructor uses.
    EXPECT_NE(dlsym(opened.handle, "getLibDesc"), nullptr);
    // Internal functions of the library and of the static libraries it links stay hidden.
    const char* hidden[] = {
        "_Z21buildMtlSurfaceParamsRN6VUtils21VRayParameterListDescE",
        "_Z18buildTextureParamsRN6VUtils21VRayParameterListDescE",
        "_ZN11DecoderPool8instanceEv",
        "_Z12wideFromUtf8PKc",
    };
    // None of these mangled names may resolve through the library's handle; a non-null answer
    // means the symbol is exported.
    for (const char* symbol : hidden) EXPECT_EQ(dlsym(opened.handle, symbol), nullptr) << symbol;
}

// A parameter addition that throws while the library loads (static initialisation): the library
// loads all the same, that descriptor has no parameter list, and its plug-ins have none.
// Each case runs in a fresh process, the only way to run a library's start-up again.
struct FailingAddition {
    // parameter names the addition made to throw. The two bools say whether each descriptor still
    // ends up with a list.
    const char* parameter;
    bool materialList, textureList;
    const char* why;
};

// This lets gtest print a case by its parameter name.
void PrintTo(const FailingAddition& c, std::ostream* out) { *out << c.parameter; }

class StartUpFailure : public ::testing::TestWithParam<FailingAddition> {};

void loadWithFailingAddition(const FailingAddition& c) {
    // RTLD_NOLOAD answers a handle only if the library is already loaded, in which case its
    // start-up has already run. Each nonzero exit code names the step that failed, since only the
    // code reaches the parent.
    if (dlopen(libraryPath(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) std::exit(3);   // not a fresh start-up
    // This is set before loading so the throw happens during the library's start-up. It is cleared
    // afterwards so later additions succeed.
    VUtils::setParamAdditionFailure(c.parameter);
    vrayhost::PluginManager plugins;
    std::string error;
    if (!plugins.loadLibrary(libraryPath(), error)) std::exit(4);
    VUtils::setParamAdditionFailure(nullptr);
    const auto* mtl = plugins.host().find("VRayOrvMtlSurface");
    const auto* tex = plugins.host().find("VRayOrvTexture");
    if (!mtl || !tex) std::exit(5);
    // Each descriptor must have a list exactly when the case says so; the bool comparison catches
    // both a missing list and an unexpected one.
    if ((mtl->params != nullptr) != c.materialList || (tex->params != nullptr) != c.textureList) std::exit(6);
    // Plug-ins of a descriptor without a list are made without one and refuse every parameter.
    vrayhost::PluginInstance* m = plugins.createPlugin("VRayOrvMtlSurface", error, "m");
    vrayhost::PluginInstance* t = plugins.createPlugin("VRayOrvTexture", error, "t");
    if (!m || !t) std::exit(7);
    VUtils::DefaultParameter p("filename", VUtils::ParamType::String);
    p.setString("x.orv");
    // A nonzero answer means the parameter was accepted, and acceptance must match whether the
    // descriptor has a list.
    if ((m->hooks()->applyParameter(&p) != 0) != c.materialList) std::exit(8);
    if ((t->hooks()->applyParameter(&p) != 0) != c.textureList) std::exit(9);
    // Without a file name the material warns and hands out error BSDFs; nothing throws.
    TestRenderer renderer;
    m->hooks()->renderStart(&renderer);
    m->hooks()->frameBegin(&renderer);
    t->hooks()->frameBegin(&renderer);
    m->hooks()->renderFinish(&renderer);
    // The single warning is required only when the material has no list, since its filename was
    // then refused.
    if (!c.materialList && renderer.lines(VUtils::LogLevel::Warning).size() != 1) std::exit(10);
    plugins.unloadAll();
    // Exiting with 0 is the only success. A child that returns or throws instead fails
    // EXPECT_EXIT.
    std::exit(0);
}

TEST_P(StartUpFailure, LibraryLoadsWithTheListLeftNull) {
    // The threadsafe style runs the child in a re-executed test binary, so the library starts up
    // there again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any stderr output; only exit code 0 matters.
    EXPECT_EXIT(loadWithFailingAddition(GetParam()), ::testing::ExitedWithCode(0), "") << GetParam().why;
}

// Each test name comes from the parameter name, so the parameters must stay distinct and valid as
// test names.
INSTANTIATE_TEST_SUITE_P(
    Additions, StartUpFailure,
    ::testing::Values(FailingAddition{"worldunitsize", false, true, "a material-only parameter"},
                      FailingAddition{"texture_id", true, false, "a texture-only parameter"},
                      FailingAddition{"filename", false, false, "the first parameter of both lists"},
                      FailingAddition{"color_space", false, false, "the last parameter of both lists"}),
    [](const ::testing::TestParamInfo<FailingAddition>& info) { return std::string(info.param.parameter); });

} // namespace
} // namespace vraymaya_test
