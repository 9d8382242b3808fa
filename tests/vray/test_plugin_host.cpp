// Host level: the render host loads the tiny test plug-in library through getLibDesc, lists
// its plug-in and parameters, creates and parameterises a material and renders with it.
#include "render_fixtures.h"

#include <vrayhost/pluginloader.h>
#include <vrayhost/renderhost.h>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using vrayhost::PluginManager;

// Loads the test library and checks what the host learned from it: the library name, one entry
// found by type name, its id and interfaces, the five parameters in declaration order and the text
// listing.
TEST(PluginHost, ListsTheLibraryItsPluginAndItsParameters) {
    PluginManager plugins;
    std::string error;
    ASSERT_TRUE(plugins.loadLibrary(VRAY_TEST_PLUGIN_PATH, error)) << error;
    ASSERT_EQ(plugins.libraries().size(), 1u);
    // Each entry of libraries() holds the library name as its first member.
    EXPECT_EQ(plugins.libraries()[0].first, "VRayTestLib");
    ASSERT_EQ(plugins.host().entries().size(), 1u);
    const vrayhost::PluginHostObject::Entry* e = plugins.host().find("TestLambertMtl");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->desc->pluginTypeId(), 0x7e57000000000001ull);
    EXPECT_TRUE(e->desc->hasInterface(VUtils::EXT_BSDF));
    EXPECT_FALSE(e->desc->hasInterface(VUtils::EXT_TEXTURE));
    ASSERT_NE(e->params, nullptr);   // registered through registerParameters

    struct Expected {
        const char* name;
        VUtils::ParamType type;
    };
    const Expected expected[] = {{"albedo", VUtils::ParamType::Float},
                                 {"subdivs", VUtils::ParamType::Int},
                                 {"label", VUtils::ParamType::String},
                                 {"two_sided", VUtils::ParamType::Bool},
                                 {"uvwgen", VUtils::ParamType::Plugin}};
    ASSERT_EQ(e->params->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e->params->param(i).name, expected[i].name);
        EXPECT_EQ(e->params->param(i).type, expected[i].type);
    }
    const std::string listing = plugins.describe("TestLambertMtl");
    // The listing shows each parameter as "name : kind = default"; the plug-in parameter is
    // matched by name and kind only.
    EXPECT_NE(listing.find("albedo : float = 0.5"), std::string::npos) << listing;
    EXPECT_NE(listing.find("uvwgen : plugin"), std::string::npos) << listing;
}

TEST(PluginHost, CreatesParameterisesAndRendersAMaterialOfTheLibrary) {
    PluginManager plugins;
    std::string error;
    ASSERT_TRUE(plugins.loadLibrary(VRAY_TEST_PLUGIN_PATH, error)) << error;
    // createPlugin returns null and fills error when it fails, which the assertion message then
    // shows.
    vrayhost::PluginInstance* inst = plugins.createPlugin("TestLambertMtl", error);
    ASSERT_NE(inst, nullptr) << error;
    // Values are given as text and parsed according to the parameter's kind, so "1" becomes the
    // float albedo.
    ASSERT_TRUE(plugins.setParameter(*inst, "albedo", "1", error)) << error;
    ASSERT_TRUE(plugins.setParameter(*inst, "subdivs", "2", error)) << error;
    ASSERT_TRUE(plugins.setParameter(*inst, "label", "white", error)) << error;
    ASSERT_TRUE(plugins.setParameter(*inst, "two_sided", "false", error)) << error;
    EXPECT_STREQ(inst->hooks()->getParameter("label")->getString(), "white");
    // The Bool parameter reads false after the text "false" was parsed.
    EXPECT_FALSE(inst->hooks()->getParameter("two_sided")->getBool());
    ASSERT_NE(inst->bsdf(), nullptr);
    // The descriptor reports the BSDF interface but not the texture interface, so the instance has
    // a BSDF and no texture.
    EXPECT_EQ(inst->texture(), nullptr);

    vrayhost::RenderOptions o;
    o.width = o.height = 24;
    o.samplesPerPixel = 8;
    o.threads = 2;
    // The furnace scene shades with the instance's BSDF, and the hooks passed to render receive
    // the render's start and end calls.
    vrayhost::RenderHost host(vrayhost::furnaceScene(inst->bsdf()), o);
    const vrayhost::RenderResult r = host.render({inst->hooks()});
    // The module's pools were sized through its render-start hook and used by both threads.
    EXPECT_GT(r.stats.shadingPoints, 0u);
    EXPECT_EQ(r.stats.bsdfAcquireFailures, 0u);
    // Albedo 1 in a white furnace must average 1; 0.015 leaves room for the noise of 24x24 pixels
    // at 8 samples.
    EXPECT_NEAR(r.beauty.mean(), 1.0, 0.015);
    plugins.unloadAll();
    // unloadAll also removes the entries the library registered with the host.
    EXPECT_TRUE(plugins.host().entries().empty());
}

TEST(PluginHost, ExplainsWhatGoesWrong) {
    PluginManager plugins;
    std::string error;
    struct Case {
        const char* path;
        const char* message;
        const char* why;
    };
    const Case cases[] = {
        {"/nonexistent/libnothing.so", "cannot load", "no such file"},
        {VRAY_NOT_A_PLUGIN_PATH, "no getLibDesc", "a shared library that is not a plug-in library"},
        {VRAY_TEST_PLUGIN_V5_PATH, "built for renderer version 4 or 5",
         "its interface tables do not match this renderer's"},
    };
    // Each bad path must fail with an error containing its phrase; the error is cleared first so a
    // message from an earlier case cannot match.
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(plugins.loadLibrary(c.path, error)) << c.why;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.why << ": " << error;
    }
    // After the failed loads, the manager still loads the good library.
    ASSERT_TRUE(plugins.loadLibrary(VRAY_TEST_PLUGIN_PATH, error)) << error;
    EXPECT_EQ(plugins.createPlugin("NoSuchMtl", error), nullptr);
    EXPECT_NE(error.find("unknown plug-in type"), std::string::npos);
    vrayhost::PluginInstance* inst = plugins.createPlugin("TestLambertMtl", error);
    ASSERT_NE(inst, nullptr);
    // "bright" is not a float, and "nope" names no parameter; each failure is explained in error.
    EXPECT_FALSE(plugins.setParameter(*inst, "albedo", "bright", error));
    EXPECT_NE(error.find("bad float value"), std::string::npos) << error;
    EXPECT_FALSE(plugins.setParameter(*inst, "nope", "1", error));
    EXPECT_NE(error.find("no parameter 'nope'"), std::string::npos) << error;
}

TEST(PluginHost, TheModuleExportsOnlyItsEntryPoint) {
    // Opens the library directly with dlopen, bypassing the manager, so dlsym can inspect its
    // exported symbols.
    void* handle = dlopen(VRAY_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_NE(dlsym(handle, "getLibDesc"), nullptr);
    // The function has C linkage and a definition but must not be visible as a dynamic symbol.
    EXPECT_EQ(dlsym(handle, "vraytestHiddenFunction"), nullptr);
    dlclose(handle);
}

} // namespace
