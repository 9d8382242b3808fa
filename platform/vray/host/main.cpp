// vray-render: loads renderer plug-in libraries, lists them, and renders a small scene with a
// material plug-in to a PNG.
#include <vray/log.h>
#include <vrayhost/pluginloader.h>
#include <vrayhost/renderhost.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* kUsage =
    "usage: vray-render --library LIB.so [--list] [--material TYPE] [--param NAME=VALUE]...\n"
    "                   [--plugin NAME=TYPE]... [--set NAME.PARAM=VALUE]...\n"
    "                   [--scene sphere|patch|furnace] [--width N] [--height N] [--spp N]\n"
    "                   [--threads N] [--lighting mis|light|bsdf] [--element ALIAS]... [--light-groups]\n"
    "                   [--out FILE.png]\n";

int usage(const std::string& why) {
    std::cerr << "error: " << why << "\n" << kUsage;
    return 2;
}

bool parseInt(const std::string& text, int lo, int hi, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> libraries, params, namedPlugins, namedParams;
    std::vector<int> elements;
    std::string material, sceneName = "sphere", out = "render.png", lighting = "mis";
    bool list = false;
    vrayhost::RenderOptions options;
    options.threads = int(std::max(1u, std::thread::hardware_concurrency()));
    options.width = options.height = 256;
    options.samplesPerPixel = 16;

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--list") {
            list = true;
        } else if (a == "--light-groups") {
            options.lightGroups = true;
        } else if (a == "--library") {
            if (!value(v)) return usage("--library needs a path");
            libraries.push_back(v);
        } else if (a == "--material") {
            if (!value(material)) return usage("--material needs a plug-in type");
        } else if (a == "--param") {
            if (!value(v) || v.find('=') == std::string::npos) return usage("--param needs NAME=VALUE");
            params.push_back(v);
        } else if (a == "--plugin") {
            if (!value(v) || v.find('=') == std::string::npos) return usage("--plugin needs NAME=TYPE");
            namedPlugins.push_back(v);
        } else if (a == "--set") {
            const size_t dot = (value(v) ? v.find('.') : std::string::npos);
            if (dot == std::string::npos || dot == 0 || v.find('=', dot) == std::string::npos)
                return usage("--set needs NAME.PARAM=VALUE");
            namedParams.push_back(v);
        } else if (a == "--scene") {
            if (!value(sceneName)) return usage("--scene needs a name");
        } else if (a == "--out") {
            if (!value(out)) return usage("--out needs a file name");
        } else if (a == "--lighting") {
            if (!value(lighting)) return usage("--lighting needs mis, light or bsdf");
        } else if (a == "--width" || a == "--height" || a == "--spp" || a == "--threads" || a == "--element") {
            int n = 0;
            if (!value(v) || !parseInt(v, a == "--element" ? 0 : 1, a == "--element" ? 100000 : 8192, n))
                return usage(a + " needs a positive number");
            if (a == "--width") options.width = n;
            else if (a == "--height") options.height = n;
            else if (a == "--spp") options.samplesPerPixel = n;
            else if (a == "--threads") options.threads = n;
            else elements.push_back(n);
        } else {
            return usage("unknown argument '" + a + "'");
        }
    }
    if (libraries.empty()) return usage("no plug-in library given");
    if (lighting == "mis") options.lighting = vrayhost::LightingMode::Mis;
    else if (lighting == "light") options.lighting = vrayhost::LightingMode::LightSamplingOnly;
    else if (lighting == "bsdf") options.lighting = vrayhost::LightingMode::BsdfSamplingOnly;
    else return usage("unknown lighting mode '" + lighting + "'");
    options.elements = elements;

    VUtils::StderrLogSink log;
    vrayhost::PluginManager plugins;
    std::string error;
    for (const std::string& lib : libraries)
        if (!plugins.loadLibrary(lib, error)) {
            std::cerr << "error: " << error << "\n";
            return 1;
        }

    if (list) {
        for (const auto& l : plugins.libraries()) std::cout << "library " << l.first << ": " << l.second << "\n";
        for (const auto& e : plugins.host().entries())
            std::cout << plugins.describe(e.desc->pluginTypeName() ? e.desc->pluginTypeName() : "");
        std::cout << "built into the host:\n";
        for (const auto& e : plugins.builtins()) std::cout << plugins.describe(e.desc->pluginTypeName());
        if (material.empty()) return 0;
    }
    if (material.empty()) return usage("no --material given");

    // Named plug-ins first, so that the material's plug-in parameters can refer to them.
    for (const std::string& p : namedPlugins) {
        const size_t eq = p.find('=');
        if (!plugins.createPlugin(p.substr(eq + 1), error, p.substr(0, eq))) {
            std::cerr << "error: " << error << "\n";
            return 1;
        }
    }
    vrayhost::PluginInstance* inst = plugins.createPlugin(material, error, plugins.findInstance("material") ? "" : "material");
    if (!inst) {
        std::cerr << "error: " << error << "\n";
        return 1;
    }
    for (const std::string& p : namedParams) {
        const size_t dot = p.find('.'), eq = p.find('=', dot);
        vrayhost::PluginInstance* target = plugins.findInstance(p.substr(0, dot));
        if (!target) {
            std::cerr << "error: no plug-in named '" << p.substr(0, dot) << "'\n";
            return 1;
        }
        if (!plugins.setParameter(*target, p.substr(dot + 1, eq - dot - 1), p.substr(eq + 1), error)) {
            std::cerr << "error: " << error << "\n";
            return 1;
        }
    }
    for (const std::string& p : params) {
        const size_t eq = p.find('=');
        if (!plugins.setParameter(*inst, p.substr(0, eq), p.substr(eq + 1), error)) {
            std::cerr << "error: " << error << "\n";
            return 1;
        }
    }
    VUtils::BSDFInterface* bsdf = inst->bsdf();
    if (!bsdf) {
        std::cerr << "error: plug-in type '" << material << "' is not a material (no BSDF interface)\n";
        return 1;
    }

    vrayhost::Scene scene;
    if (sceneName == "sphere") scene = vrayhost::sphereOnPlaneScene(bsdf, bsdf);
    else if (sceneName == "patch") scene = vrayhost::flatPatchScene(bsdf);
    else if (sceneName == "furnace") scene = vrayhost::furnaceScene(bsdf);
    else return usage("unknown scene '" + sceneName + "'");

    try {
        vrayhost::RenderHost host(scene, options, &log);
        // Every plug-in of the render gets the render hooks, in the order they were made.
        std::vector<VUtils::VRayPluginInterface*> hooks;
        for (const auto& p : plugins.instances())
            if (VUtils::VRayPluginInterface* h = p->hooks()) hooks.push_back(h);
        vrayhost::RenderResult result = host.render(hooks);
        if (!vrayhost::writePng(result.beauty, out, &error)) {
            std::cerr << "error: " << error << "\n";
            return 1;
        }
        std::cout << "wrote " << out << " (" << options.width << "x" << options.height << ", "
                  << options.samplesPerPixel << " spp, " << options.threads << " threads, "
                  << result.stats.shadingPoints << " shading points in " << result.stats.seconds << " s)\n";
        const std::string stem = out.size() > 4 && out.substr(out.size() - 4) == ".png" ? out.substr(0, out.size() - 4) : out;
        for (const auto& el : result.elements) {
            const std::string path = stem + ".element" + std::to_string(el.first) + ".png";
            if (!vrayhost::writePng(el.second, path, &error)) {
                std::cerr << "error: " << error << "\n";
                return 1;
            }
            std::cout << "wrote " << path << "\n";
        }
        for (const auto& group : result.lightGroups) {
            const std::string path = stem + ".light" + std::to_string(group.first) + ".png";
            if (!vrayhost::writePng(group.second, path, &error)) {
                std::cerr << "error: " << error << "\n";
                return 1;
            }
            std::cout << "wrote " << path << "\n";
        }
    } catch (const std::exception& e) {
        std::cerr << "error: render failed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
