// vray-render: loads renderer plug-in libraries, lists them, and renders a scene (a scene file, or
// a built-in scene with one material plug-in) to a PNG, and to an OpenEXR file when asked.
#include <vray/log.h>
#include <vrayhost/pluginloader.h>
#include <vrayhost/renderhost.h>
#include <vrayhost/renderoutputs.h>
#include <vrayhost/scenefile.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One row of the --help table. An empty argument or default string leaves that part out of the
// printed line.
struct OptionHelp {
    const char* name;
    const char* argument;
    const char* defaultValue;
    const char* what;
};

// Every option, its argument and its default, in the order --help lists them.
const OptionHelp kOptions[] = {
    {"--scene-file", "FILE", "none", "render the scene file FILE (format: platform/vray/README.md)"},
    {"--library", "LIB.so", "the scene file's 'library' lines", "load a plug-in library (repeatable; replaces the scene's)"},
    {"--list", "", "off", "list the libraries' plug-in types and parameters"},
    {"--material", "TYPE", "none", "built-in scenes: the material plug-in type (made as \"material\")"},
    {"--scene", "sphere|patch|furnace", "sphere", "built-in scene, without --scene-file"},
    {"--plugin", "NAME=TYPE", "none", "make a named plug-in (repeatable)"},
    {"--set", "NAME.PARAM=VALUE", "none", "set a parameter of a named plug-in; wins over the scene file (repeatable)"},
    {"--param", "NAME=VALUE", "none", "set a parameter of the plug-in named \"material\" (repeatable)"},
    {"--width", "N", "256, or the scene's", "image width"},
    {"--height", "N", "256, or the scene's", "image height"},
    {"--spp", "N", "16, or the scene's", "camera samples per pixel"},
    {"--seed", "N", "1, or the scene's", "seed of every random stream"},
    {"--threads", "N", "every core, or the scene's", "render threads"},
    {"--lighting", "mis|light|bsdf", "mis, or the scene's", "light sampling, BSDF sampling or both"},
    {"--max-depth", "N", "8, or the scene's", "the host's hard ray depth cap"},
    {"--exposure", "STOPS", "0, or the scene's", "PNG brightness: values times 2^STOPS before sRGB"},
    {"--element", "ALIAS", "none", "write render element ALIAS to OUT.element<ALIAS>.png (repeatable)"},
    {"--light-groups", "", "off", "write one image per light to OUT.light<i>.png"},
    {"--out", "FILE.png", "render.png, or the scene's 'output'", "the PNG to write"},
    {"--exr", "", "off, or the scene's 'exr'", "also write linear float OpenEXR beside the PNG (FILE.exr)"},
    {"--name", "TEXT", "the output's file name", "the image's name on the progress line"},
    {"--help", "", "", "show this text"},
};

// Pads each option name and its argument to 34 columns so the descriptions line up. For example, "
// --width N" is 11 characters, so it gets 23 spaces of padding and then one separator space.
std::string helpText() {
    std::ostringstream out;
    out << "usage: vray-render [--scene-file FILE | --material TYPE [--scene NAME]] [OPTION]...\n"
           "Renders with renderer plug-in libraries; prints one progress line per image.\n\noptions:\n";
    for (const OptionHelp& o : kOptions) {
        std::string head = std::string("  ") + o.name + (o.argument[0] ? std::string(" ") + o.argument : "");
        out << std::left << std::setw(34) << head << " " << o.what;
        if (o.defaultValue[0]) out << " (default: " << o.defaultValue << ")";
        out << "\n";
    }
    out << "\nErrors print \"error: <reason>\" and exit 1 (2 for usage errors). A render in which a plug-in\n"
           "reported an error (a material that could not be loaded, for one) exits 3 and writes no image.\n";
    return out.str();
}

// Usage errors go to stderr with a pointer to --help and give exit status 2. Callers return this
// status from main unchanged.
int usage(const std::string& why) {
    std::cerr << "error: " << why << "\n(vray-render --help lists the options)\n";
    return 2;
}

// Accepts only whole decimal text in [lo, hi]. Empty text, trailing characters such as "12x",
// overflow of long (ERANGE) or a value outside the bounds all fail and leave out unchanged. errno
// is cleared first because strtol only sets it on overflow.
bool parseInt(const std::string& text, long lo, long hi, int& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno == ERANGE || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

// Rejects empty text and trailing characters. It also rejects infinities and NaN, which strtof
// gives for "inf" or "nan" text and on overflow, so an accepted exposure is always finite.
bool parseFloat(const std::string& text, float& out) {
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (text.empty() || *end || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Returns the text after the last '/', or the whole path when there is none: "out/a.png" gives
// "a.png". Used as the default name on the progress line.
std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The options as given. The optionals stay empty unless the option appears, so applyOverrides can
// tell them apart from values the scene file already holds.
struct CommandLine {
    std::string sceneFile, material, sceneName = "sphere", name;
    std::vector<std::string> libraries, params, namedPlugins, namedParams;
    std::vector<int> elements;
    std::optional<int> width, height, spp, seed, threads, maxDepth;
    std::optional<float> exposure;
    std::optional<std::string> lighting, out;
    bool list = false, lightGroups = false, exr = false, help = false;
};

// 0 when parsed; otherwise the exit code (usage errors print their reason).
int parseCommandLine(int argc, char** argv, CommandLine& cl) {
    // Each argument is checked as it comes. A repeated single-valued option overwrites the earlier
    // value, and the first bad argument stops parsing with status 2.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string v;
        // Takes the next argument as this option's value and moves i past it. Returns false when
        // the option is the last argument.
        auto value = [&]() {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        // Reads a bounded integer value into target. target is left untouched when the value is
        // missing or out of range.
        auto count = [&](std::optional<int>& target, long lo, long hi) {
            int n = 0;
            if (!value() || !parseInt(v, lo, hi, n)) return false;
            target = n;
            return true;
        };
        if (a == "--help" || a == "-h") {
            cl.help = true;
        } else if (a == "--list") {
            cl.list = true;
        } else if (a == "--light-groups") {
            cl.lightGroups = true;
        } else if (a == "--exr") {
            cl.exr = true;
        } else if (a == "--scene-file") {
            if (!value()) return usage("--scene-file needs a file");
            cl.sceneFile = v;
        } else if (a == "--library") {
            if (!value()) return usage("--library needs a path");
            cl.libraries.push_back(v);
        } else if (a == "--material") {
            if (!value()) return usage("--material needs a plug-in type");
            cl.material = v;
        } else if (a == "--param") {
            // Requires an '=' and a non-empty name. "x=" with an empty value is accepted and
            // passed on as is.
            if (!value() || v.find('=') == std::string::npos || v[0] == '=') return usage("--param needs NAME=VALUE");
            cl.params.push_back(v);
        } else if (a == "--plugin") {
            if (!value() || v.find('=') == std::string::npos || v[0] == '=') return usage("--plugin needs NAME=TYPE");
            cl.namedPlugins.push_back(v);
        } else if (a == "--set") {
            // Requires a non-empty plug-in name before the first '.', and an '=' somewhere after
            // it that does not directly follow the dot. So ".p=1" and "mtl.=1" fail, while
            // "mtl.p=" passes. A missing value makes dot npos and fails too.
            const size_t dot = value() ? v.find('.') : std::string::npos;
            if (dot == std::string::npos || dot == 0 || v.find('=', dot) == std::string::npos ||
                v.find('=', dot) == dot + 1)
                return usage("--set needs NAME.PARAM=VALUE");
            cl.namedParams.push_back(v);
        } else if (a == "--scene") {
            if (!value()) return usage("--scene needs a name");
            cl.sceneName = v;
        } else if (a == "--out") {
            if (!value() || v.empty()) return usage("--out needs a file name");
            cl.out = v;
        } else if (a == "--name") {
            if (!value()) return usage("--name needs a text");
            cl.name = v;
        } else if (a == "--lighting") {
            if (!value() || (v != "mis" && v != "light" && v != "bsdf")) return usage("--lighting needs mis, light or bsdf");
            cl.lighting = v;
        } else if (a == "--exposure") {
            float e = 0.0f;
            if (!value() || !parseFloat(v, e)) return usage("--exposure needs a number of stops");
            cl.exposure = e;
        } else if (a == "--width" || a == "--height") {
            // Width and height share the same bound of [1, 8192].
            if (!count(a == "--width" ? cl.width : cl.height, 1, 8192)) return usage(a + " needs a number in [1, 8192]");
        } else if (a == "--spp") {
            if (!count(cl.spp, 1, 65536)) return usage("--spp needs a number in [1, 65536]");
        } else if (a == "--seed") {
            if (!count(cl.seed, 0, 2147483647)) return usage("--seed needs a number in [0, 2147483647]");
        } else if (a == "--threads") {
            if (!count(cl.threads, 1, 1024)) return usage("--threads needs a number in [1, 1024]");
        } else if (a == "--max-depth") {
            if (!count(cl.maxDepth, 1, 64)) return usage("--max-depth needs a number in [1, 64]");
        } else if (a == "--element") {
            // Each --element appends one alias; giving the same alias twice keeps it twice in the
            // list.
            std::optional<int> alias;
            if (!count(alias, 0, 100000)) return usage("--element needs an alias in [0, 100000]");
            cl.elements.push_back(*alias);
        } else {
            return usage("unknown argument '" + a + "'");
        }
    }
    return 0;
}

// The command line wins over the scene file.
void applyOverrides(const CommandLine& cl, vrayhost::SceneDescription& d) {
    vrayhost::RenderOptions& o = d.options;
    if (cl.width) o.width = *cl.width;
    if (cl.height) o.height = *cl.height;
    if (cl.spp) o.samplesPerPixel = *cl.spp;
    if (cl.seed) o.seed = uint64_t(*cl.seed);
    if (cl.threads) o.threads = *cl.threads;
    if (cl.maxDepth) o.maxDepth = *cl.maxDepth;
    if (cl.lighting) {
        // Any value other than "light" or "bsdf" maps to Mis. parseCommandLine lets only mis,
        // light and bsdf through.
        o.lighting = *cl.lighting == "light"  ? vrayhost::LightingMode::LightSamplingOnly
                     : *cl.lighting == "bsdf" ? vrayhost::LightingMode::BsdfSamplingOnly
                                              : vrayhost::LightingMode::Mis;
    }
    if (cl.exposure) d.exposure = *cl.exposure;
    if (cl.out) d.output = *cl.out;
    if (cl.exr) d.writeExr = true;
    if (cl.lightGroups) o.lightGroups = true;
    o.elements.insert(o.elements.end(), cl.elements.begin(), cl.elements.end());
    if (!cl.libraries.empty()) {
        d.libraries.clear();
        for (const std::string& path : cl.libraries) d.libraries.push_back({0, path});
    }
    for (const std::string& p : cl.namedPlugins) {
        // parseCommandLine guaranteed an '=' with a non-empty name before it, so both substrings
        // are valid.
        const size_t eq = p.find('=');
        d.plugins.push_back({0, p.substr(0, eq), p.substr(eq + 1)});
    }
    for (const std::string& p : cl.namedParams) {
        // Splits at the first '.' and the first '=' after it. For example, "glass.ior=1.5" has dot
        // 5 and eq 9, giving plug-in "glass", parameter "ior" (length 9-5-1 = 3) and value "1.5".
        const size_t dot = p.find('.'), eq = p.find('=', dot);
        d.params.push_back({0, p.substr(0, dot), p.substr(dot + 1, eq - dot - 1), p.substr(eq + 1)});
    }
    for (const std::string& p : cl.params) {
        const size_t eq = p.find('=');
        // Every --param is aimed at the plug-in named "material", split at the first '='.
        d.params.push_back({0, "material", p.substr(0, eq), p.substr(eq + 1)});
    }
}

// Runtime failures print the reason and give exit status 1, kept apart from status 2 for usage
// errors.
int fail(const std::string& why) {
    std::cerr << "error: " << why << "\n";
    return 1;
}

// Exit status of a render in which a plug-in reported an error: what it shows is not the scene.
constexpr int kPluginErrorStatus = 3;

// Renders once and writes every requested output. Returns 0 on success, 1 when an output cannot be
// written or the render throws, and kPluginErrorStatus when the log counted a new error during the
// render.
int renderAndWrite(const vrayhost::Scene& scene, const vrayhost::SceneDescription& d,
                   const std::vector<VUtils::VRayPluginInterface*>& hooks, const std::string& name,
                   VUtils::ErrorCountingStderrLogSink& log) {
    vrayhost::RenderOutputs outputs;
    outputs.png = d.output;
    outputs.exposure = d.exposure;
    outputs.exr = d.writeExr;
    outputs.elements.insert(d.options.elements.begin(), d.options.elements.end());
    outputs.lightGroups = vrayhost::lightGroupCount(scene, d.options);
    std::string error;
    // Before the render, which may take long: an output that cannot be written fails at once.
    if (!outputs.check(error)) return fail(error);
    try {
        vrayhost::RenderHost host(scene, d.options, &log);
        // Counted after the host is built, so only errors logged by the render itself decide the
        // plug-in error status.
        const int errorsBefore = log.errors();
        vrayhost::RenderResult result = host.render(hooks);
        if (log.errors() > errorsBefore) {
            std::cerr << "error: a plug-in reported an error during the render (see the messages above); no image "
                         "written\n";
            return kPluginErrorStatus;
        }
        // The image is checked before writing, but any non-finite warning is printed only after
        // the files are written and the progress line is out.
        const vrayhost::ImageCheck check = vrayhost::checkImage(result.beauty);
        if (!outputs.write(result, error)) return fail(error);
        const vrayhost::RenderStats& st = result.stats;
        // Guards against dividing by a render time of 0. For example, 2,000,000 shading points in
        // 4 s gives 500000, which %10.3g prints as "5e+05".
        const double rate = st.seconds > 0.0 ? double(st.shadingPoints) / st.seconds : 0.0;
        std::printf("%-40s %5dx%-5d %5d spp %8.2f s %10.3g shading points/s (%d threads)\n",
                    (name.empty() ? baseName(d.output) : name).c_str(), d.options.width, d.options.height,
                    d.options.samplesPerPixel, st.seconds, rate, d.options.threads);
        if (check.nonFinite) std::fprintf(stderr, "warning: %zu non-finite values in the image\n", check.nonFinite);
        // Flushes so the progress line appears at once even when stdout is a pipe or a file.
        std::fflush(stdout);
    } catch (const std::exception& e) {
        return fail(std::string("render failed: ") + e.what());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A reader that goes away (a closed pipe at --out) is a write error with the path, not the
    // end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    CommandLine cl;
    // A non-zero code means parsing already printed the usage error.
    if (const int code = parseCommandLine(argc, argv, cl)) return code;
    // --help is honoured only after the whole command line has parsed, so an unknown argument
    // anywhere still gives status 2.
    if (cl.help) {
        std::cout << helpText();
        return 0;
    }
    if (!cl.sceneFile.empty() && (!cl.material.empty()))
        return usage("--material makes a built-in scene; a scene file names its own materials");

    vrayhost::SceneDescription desc;
    std::string error;
    // The scene file is read before the overrides are applied, so command-line values land on top
    // of it.
    if (!cl.sceneFile.empty() && !vrayhost::readSceneFile(cl.sceneFile, desc, error)) return fail(error);
    applyOverrides(cl, desc);
    // A scene file may list its own libraries. --list and the built-in scenes need at least one
    // library from the command line or the scene.
    if (desc.libraries.empty() && (cl.list || cl.sceneFile.empty())) return usage("no plug-in library given");

    VUtils::ErrorCountingStderrLogSink log;
    vrayhost::PluginManager plugins;
    if (!vrayhost::loadLibraries(desc, plugins, error)) return fail(error);

    // After listing, the program exits only when there is nothing to render. With --material or
    // --scene-file it goes on to render.
    if (cl.list) {
        for (const auto& l : plugins.libraries()) std::cout << "library " << l.first << ": " << l.second << "\n";
        // A descriptor without a type name is described under an empty name, for which describe
        // prints nothing.
        for (const auto& e : plugins.host().entries())
            std::cout << plugins.describe(e.desc->pluginTypeName() ? e.desc->pluginTypeName() : "");
        std::cout << "built into the host:\n";
        for (const auto& e : plugins.builtins()) std::cout << plugins.describe(e.desc->pluginTypeName());
        if (cl.material.empty() && cl.sceneFile.empty()) return 0;
    }

    // Scene files build all their plug-ins, parameters and hooks through buildScene; the steps
    // below serve only the built-in scenes.
    if (!cl.sceneFile.empty()) {
        vrayhost::BuiltScene built;
        if (!vrayhost::buildScene(desc, plugins, built, error, true)) return fail(error);
        return renderAndWrite(built.scene, desc, built.hooks, cl.name, log);
    }

    if (cl.material.empty()) return usage("no --scene-file and no --material given");
    // Named plug-ins first, so that the material's plug-in parameters can refer to them.
    for (const auto& p : desc.plugins)
        if (!plugins.createPlugin(p.type, error, p.name)) return fail(error);
    // The material takes the name "material" unless a --plugin already took it; in that case it
    // gets a generated name. Parameters aimed at "material" are still routed to inst directly.
    vrayhost::PluginInstance* inst =
        plugins.createPlugin(cl.material, error, plugins.findInstance("material") ? "" : "material");
    if (!inst) return fail(error);
    for (const auto& p : desc.params) {
        // Parameters for "material" go to the instance made from --material, even when a --plugin
        // holds that name.
        vrayhost::PluginInstance* target = p.plugin == "material" ? inst : plugins.findInstance(p.plugin);
        if (!target) return fail("no plug-in named '" + p.plugin + "'");
        if (!plugins.setParameter(*target, p.name, p.value, error)) return fail(error);
    }
    // Checked after the parameters are applied; a type without a BSDF interface cannot be the
    // scene's material.
    VUtils::BSDFInterface* bsdf = inst->bsdf();
    if (!bsdf) return fail("plug-in type '" + cl.material + "' is not a material (no BSDF interface)");

    vrayhost::Scene scene;
    // The sphere scene receives the same material for both of its BSDF arguments.
    if (cl.sceneName == "sphere") scene = vrayhost::sphereOnPlaneScene(bsdf, bsdf);
    else if (cl.sceneName == "patch") scene = vrayhost::flatPatchScene(bsdf);
    else if (cl.sceneName == "furnace") scene = vrayhost::furnaceScene(bsdf);
    else return usage("unknown scene '" + cl.sceneName + "'");
    // Every plug-in of the render gets the render hooks, in the order they were made.
    std::vector<VUtils::VRayPluginInterface*> hooks;
    // Instances without the plug-in interface get no hooks.
    for (const auto& p : plugins.instances())
        if (VUtils::VRayPluginInterface* h = p->hooks()) hooks.push_back(h);
    return renderAndWrite(scene, desc, hooks, cl.name, log);
}
