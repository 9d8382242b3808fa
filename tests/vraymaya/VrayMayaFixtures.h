// The plug-in library of this test binary's renderer version, loaded as the renderer loads it
// (dlopen and getLibDesc, through the render host's plug-in manager), a renderer object for the
// hooks, and small material files written with the decoding library's writer.
#pragma once

#include <vray/context.h>
#include <vray/log.h>
#include <vray/plugin.h>
#include <vray/renderer.h>
#include <vrayhost/pluginloader.h>
#include <vrayhost/renderhost.h>
#include <vrayhost/scene.h>

#include <gtest/gtest.h>

#include "OrvFixtures.h"

#include <string>
#include <vector>

namespace vraymaya_test {

namespace w = orv::writer;
using VUtils::simd::Color3f;
using VUtils::simd::Vector3f;

inline const char* libraryPath() { return VRAYMAYA_LIBRARY; }

// The renderer object the hooks receive: thread count and a log that keeps every line.
class TestRenderer : public VUtils::VRayRenderer {
public:
    int threads = 1;
    mutable VUtils::RecordingLogSink log;
    int renderThreadCount() const override { return threads; }
    VUtils::LogSink* logSink() const override { return &log; }

    std::vector<std::string> lines(VUtils::LogLevel level) const { return log.texts(level); }
};

// The library loaded into a plug-in manager, with helpers to make and set plug-ins.
class Library {
public:
    Library() {
        std::string error;
        loaded = plugins.loadLibrary(libraryPath(), error);
        EXPECT_TRUE(loaded) << error;
    }

    vrayhost::PluginInstance& make(const std::string& type, const std::string& name) {
        std::string error;
        vrayhost::PluginInstance* inst = plugins.createPlugin(type, error, name);
        if (!inst) throw std::runtime_error("cannot make " + type + ": " + error);
        return *inst;
    }
    // Through the host's text parsing, as a scene sets it.
    void set(vrayhost::PluginInstance& inst, const std::string& param, const std::string& value) {
        std::string error;
        EXPECT_TRUE(plugins.setParameter(inst, param, value, error)) << param << "=" << value << ": " << error;
    }
    // A string value as raw bytes (which the scene text might not carry), or unset (null).
    void setRawString(vrayhost::PluginInstance& inst, const char* param, const char* value) {
        VUtils::DefaultParameter p(param, VUtils::ParamType::String);
        p.setString(value);
        EXPECT_EQ(inst.hooks()->applyParameter(&p), 1) << param;
    }

    vrayhost::PluginManager plugins;
    bool loaded = false;
};

// A shading context at surface coordinates (u, v), for colorAt through a "SurfaceUVWGen".
inline VUtils::VRayContext contextAt(float u, float v) {
    VUtils::VRayContext rc;
    rc.isect.uvw = Vector3f(u, v, 0.0f, 0.0f);
    rc.isect.hit = true;
    return rc;
}

inline std::string utf8(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

// A GGX SVBRDF whose every texture is constant; `extra` textures replace those of the same name.
inline w::File svbrdfFile(const std::vector<w::Texture>& extra = {}) {
    w::Representation r = fixtures::svbrdf();
    for (const w::Texture& t : extra) {
        auto& textures = r.root.textures;
        for (auto it = textures.begin(); it != textures.end();)
            it = it->name == t.name ? textures.erase(it) : it + 1;
        textures.push_back(t);
    }
    return fixtures::singleMaterial(r);
}

// A texture varying across the surface (a 4x4 ramp over 10 mm), for placement changes.
inline w::Texture gradientTexture(const std::string& name, std::uint32_t channels) {
    return fixtures::texture(name, 4, 4, channels, [channels](std::size_t i) { return float(i / channels) / 16.0f; });
}

inline std::int64_t decodes() { return fixtures::textureDecodersCreated(); }

// Renders `scene` with every hook of the plug-ins made so far (one full render: render start,
// frame begin, the frame, frame end, render finish).
inline vrayhost::RenderResult renderAll(Library& lib, const vrayhost::Scene& scene, VUtils::LogSink* log,
                                        int size = 8, int spp = 2) {
    vrayhost::RenderOptions o;
    o.width = o.height = size;
    o.samplesPerPixel = spp;
    o.threads = 2;
    vrayhost::RenderHost host(scene, o, log);
    std::vector<VUtils::VRayPluginInterface*> hooks;
    for (const auto& p : lib.plugins.instances())
        if (VUtils::VRayPluginInterface* h = p->hooks()) hooks.push_back(h);
    return host.render(hooks);
}

// The error BSDF's signature: a red Lambert, nothing in green and blue.
inline bool looksLikeErrorBSDF(const vrayhost::Image& image) {
    bool anyRed = false;
    for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
        if (image.rgb[i + 1] != 0.0f || image.rgb[i + 2] != 0.0f) return false;
        anyRed = anyRed || image.rgb[i] > 0.1f;
    }
    return anyRed;
}

} // namespace vraymaya_test
