// max-host: loads a plug-in module as the application does, lists its classes, creates objects,
// sets their parameters, evaluates them, saves and loads scenes, and renders a material of an Orv
// file with the render host.
#include <maxhost/params.h>
#include <maxhost/pluginmodule.h>
#include <maxhost/scene.h>

#if ORV_MAXHOST_RENDER
#include <maxhost/materialrender.h>
#include <vray/log.h>
#include <vrayhost/renderoutputs.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <optional>
#include <thread>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Decodes UTF-8 into wide characters. The lead byte sets how many continuation bytes follow, and
// each continuation byte adds six bits. For example, "é" (0xC3 0xA9) has extra = 1, so cp = 0xC3 &
// 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
std::wstring widen(const std::string& utf8) {
    std::wstring out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // 0xF0 and up starts a four-byte sequence, 0xE0 a three-byte one, 0xC0 a two-byte one;
        // anything lower is taken as a single byte.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // Keeps only the lead byte's payload bits: 0x3F >> 1 = 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        std::uint32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        ++i;
        // Stops at the end of the string, so a sequence cut short yields the bits gathered so far.
        for (; extra > 0 && i < utf8.size(); --extra, ++i) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        out += static_cast<wchar_t>(cp);
    }
    return out;
}

// Makes text printable with printf: every character from 0x80 up becomes '?', so the result is one
// ASCII byte per character.
std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Opens a file the program reads, refusing anything but a regular file: reading a directory fails
// half-way, and opening a FIFO waits for a writer, so its kind is checked without waiting.
// -1 with the reason otherwise.
int openRegularFile(const std::string& path, std::string& reason) {
    // O_NONBLOCK lets opening a FIFO with no writer return at once, so its kind can be checked
    // below instead of the open waiting.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    // fstat on the descriptor checks the very file that was opened, not whatever the path names by
    // now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = "not a regular file";
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Puts the descriptor back to blocking so reads behave normally; if F_GETFL fails, the flag is
    // left as it was.
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Reads the whole file into `bytes` in 64 KiB chunks, clearing it first; false with the reason on
// any failure, closing the descriptor in every case.
bool readRegularFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason) {
    const int fd = openRegularFile(path, reason);
    if (fd < 0) return false;
    bytes.clear();
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            reason = std::strerror(errno);
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

#if ORV_MAXHOST_RENDER
// Opens the file only to check its kind and closes it again at once.
bool isRegularFile(const std::string& path, std::string& reason) {
    const int fd = openRegularFile(path, reason);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

// Exit status of a render in which a plug-in reported an error (its material did not load, for
// one): the render ran, but what it shows is not the material.
constexpr int kPluginErrorStatus = 3;
#endif

// Exits 2 when the usage is printed because of a usage error (stderr), and 0 when it was asked for
// with --help (stdout). The %d and its argument exist only in builds with rendering.
int usage(FILE* out = stderr) {
    std::fprintf(out,
                 "usage: max-host MODULE --list\n"
                 "       max-host MODULE --create CLASS [--set NAME=VALUE]... [--eval TIME] [--save FILE]\n"
                 "       max-host MODULE --load FILE [--print]\n"
#if ORV_MAXHOST_RENDER
                 "       max-host render FILE.orv MATERIAL_INDEX OUT.png [--module MODULE] [--set NAME=VALUE]...\n"
                 "                [--scene-file FILE [--material-plugin NAME]] [--width N] [--height N] [--spp N]\n"
                 "                [--threads N] [--seed N] [--shade-context-frames]\n"
                 "The module of render must be built for renderer version %d.\n"
#endif
                 "Errors print \"error: <reason>\" and exit 1 (2 for usage errors"
#if ORV_MAXHOST_RENDER
                 "; 3 when a plug-in reported an error\n"
                 "during the render: the material did not render and no image is written"
#endif
                 ").\n"
#if ORV_MAXHOST_RENDER
                 , ORV_VRAY_VERSION
#endif
    );
    return out == stderr ? 2 : 0;
}

// Objects that are not material or map parts are skipped silently. Others print their class id
// parts, their super class, and every parameter of every block as internal name = value at t.
void printObject(ReferenceTarget* object, TimeValue t) {
    MtlBase* m = maxhost::asMtlBase(object);
    if (m == nullptr) return;
    std::printf("object class (0x%08x, 0x%08x) super 0x%x\n", static_cast<unsigned>(m->ClassID().PartA()),
                static_cast<unsigned>(m->ClassID().PartB()), static_cast<unsigned>(m->SuperClassFromDesc()));
    for (int b = 0; b < m->NumParamBlocks(); ++b) {
        IParamBlock2* block = m->ParamBlockAt(b);
        if (block == nullptr) continue;
        for (int i = 0; i < block->NumParams(); ++i) {
            const ParamDef& def = block->GetDesc()->ParamAt(i);
            std::printf("  %s = %s\n", narrow(def.internalName).c_str(),
                        narrow(maxhost::formatParam(block, def, t)).c_str());
        }
    }
}

// NAME=VALUE into the block; false after saying why not.
bool setAssignment(IParamBlock2* block, const std::string& assignment, TimeValue t) {
    // Splits at the first '=', so the value may hold more: "filename=a=b.orv" sets filename to
    // "a=b.orv". The default reason is what gets reported when there is no '='; setParam replaces
    // it otherwise.
    const std::size_t eq = assignment.find('=');
    std::string reason = "not NAME=VALUE";
    if (eq != std::string::npos
        && maxhost::setParam(block, widen(assignment.substr(0, eq)), widen(assignment.substr(eq + 1)), t, &reason))
        return true;
    std::fprintf(stderr, "error: cannot set %s: %s\n", assignment.c_str(), reason.c_str());
    return false;
}

#if ORV_MAXHOST_RENDER

// The plug-in module of the 3ds Max 2024 build next to this program's build folder.
std::string defaultModule() {
    // readlink does not terminate its result, so one byte is kept free and the string is cut to
    // the length it returns.
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", &self[0], self.size() - 1);
    // Without the link, the bare file name is left to the module loader to find.
    if (n <= 0) return "vray_Vray6OrvMtl_3dsmax2024.so";
    self.resize(static_cast<std::size_t>(n));
    const std::size_t slash = self.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
    // For a program at /opt/x/bin/max-host this gives /opt/x/bin/../lib/ followed by the module
    // file name.
    return dir + "/../lib/vray_Vray6OrvMtl_3dsmax2024.so";
}

// Accepts only a whole decimal number in [lo, hi]. A leading '-' is refused because strtoull would
// accept it and negate the value. errno is reset so that an overflow (ERANGE) shows up. For
// --width, "8193" fails against hi = 8192.
bool parseNumber(const char* text, unsigned long long lo, unsigned long long hi, unsigned long long& out) {
    if (text == nullptr || *text == '\0' || *text == '-') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (*end != '\0' || errno != 0 || v < lo || v > hi) return false;
    out = v;
    return true;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// max-host render FILE.orv MATERIAL_INDEX OUT.png [options]: the file's material on the render
// host's sphere scene, shaded through the module's "Orv Material". With --scene-file, the scene
// file of vray-render instead, the material on the objects of the plug-in --material-plugin
// (default "orv"), whose parameters it takes where the material has them.
int renderCommand(int argc, char** argv) {
    // Needs at least "render", the file, the index and the output.
    if (argc < 5) return usage();
    // A reader that goes away (a closed pipe as OUT.png) is a write error with the path.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string file = argv[2], out = argv[4];
    unsigned long long materialIndex = 0;
    // The bound 0x7fffffff keeps the index within int, which the material_index assignment below
    // receives as text.
    if (!parseNumber(argv[3], 0, 0x7fffffff, materialIndex)) {
        std::fprintf(stderr, "error: the material index must be a number from 0, not '%s'\n", argv[3]);
        return 2;
    }
    std::string modulePath = defaultModule(), sceneFile, materialPlugin = "orv";
    std::vector<std::string> assignments;
    vrayhost::RenderOptions options;
    options.width = options.height = 256;
    options.samplesPerPixel = 16;
    // hardware_concurrency may answer 0, hence the floor of 1.
    options.threads = int(std::max(1u, std::thread::hardware_concurrency()));
    // What the command line gives wins over the scene file.
    std::optional<int> width, height, spp, threads;
    std::optional<std::uint64_t> seed;
    bool shadeContextFrames = false;
    // An option with a value consumes it through the ++i at the end of the loop. A value-taking
    // option given last has a null value and falls through to the error, which then says "(no
    // value)".
    for (int i = 5; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long long n = 0;
        if (arg == "--module" && value) {
            modulePath = value;
        } else if (arg == "--scene-file" && value) {
            sceneFile = value;
        } else if (arg == "--material-plugin" && value && *value) {
            materialPlugin = value;
        } else if (arg == "--set" && value) {
            assignments.push_back(value);
        } else if (arg == "--shade-context-frames") {
            shadeContextFrames = true;
            // Takes no value, so it skips the ++i that would swallow the next argument.
            continue;
        } else if (arg == "--seed" && parseNumber(value, 0, ~0ull, n)) {
            seed = n;
        } else if ((arg == "--width" || arg == "--height" || arg == "--spp" || arg == "--threads")
                   && parseNumber(value, 1, 8192, n)) {
            (arg == "--width" ? width : arg == "--height" ? height : arg == "--spp" ? spp : threads) = int(n);
        } else {
            std::fprintf(stderr, "error: bad option '%s'%s\n", arg.c_str(), value ? "" : " (no value)");
            return usage();
        }
        ++i;
    }
    vrayhost::SceneDescription scene;
    maxhost::ReplacedPlugin replaced;
    std::string error;
    if (!sceneFile.empty()) {
        // The reader refuses a scene file that is no regular file (a FIFO, a directory) at once.
        if (!vrayhost::readSceneFile(sceneFile, scene, error)
            || !maxhost::takePlugin(scene, materialPlugin, replaced, error)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 1;
        }
        // The scene file's options replace the defaults as a whole; the command-line values then
        // override them one by one.
        options = scene.options;
    }
    if (width) options.width = *width;
    if (height) options.height = *height;
    if (spp) options.samplesPerPixel = *spp;
    if (threads) options.threads = *threads;
    if (seed) options.seed = *seed;
    if (shadeContextFrames) options.surfaceObjects = false;
    // The final options go into the scene as well, because renderMaterialInScene reads them from
    // there.
    scene.options = options;
    // Checked before the module is loaded, so a bad file path fails quickly with its own message.
    if (!isRegularFile(file, error)) {
        std::fprintf(stderr, "error: cannot open %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    // The image is written the way vray-render writes its own: checked before the render, which may
    // take long, and put in place only when complete.
    vrayhost::RenderOutputs outputs;
    outputs.png = out;
    outputs.exposure = scene.exposure;
    if (!outputs.check(error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    auto module = maxhost::PluginModule::load(widen(modulePath), error);
    // A module built for another renderer version has interfaces with other virtual tables, so it
    // is refused before any of them is called.
    if (!module || !maxhost::builtForThisRenderer(*module, error)) {
        std::fprintf(stderr, "error: %s: %s\n", modulePath.c_str(), error.c_str());
        return 1;
    }
    ClassDesc* desc = module->findByName(L"OrvMaterial");
    // Declared after the module, so it is destroyed first: the module's objects are deleted before
    // its code is unloaded.
    maxhost::Scene maxScene({module.get()});
    Mtl* material = desc ? maxhost::asMtl(maxScene.create(desc)) : nullptr;
    if (material == nullptr) {
        std::fprintf(stderr, "error: %s makes no OrvMaterial\n", modulePath.c_str());
        return 1;
    }
    // Parameter block 0 is the one that holds filename and material_index.
    IParamBlock2* block = material->ParamBlockAt(0);
    if (!maxhost::setParam(block, L"filename", widen(file), 0)) {
        std::fprintf(stderr, "error: the material does not take the file %s\n", file.c_str());
        return 1;
    }
    // The scene's material parameters come first, so that --set wins over them.
    std::string uvwgenName;
    // Runs after filename is set, since applyPluginParameters leaves filename and material_index
    // to the caller.
    if (!sceneFile.empty() && !maxhost::applyPluginParameters(material, replaced, uvwgenName, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    // After the file name, which resets the material index.
    assignments.insert(assignments.begin(), "material_index=" + std::to_string(materialIndex));
    for (const std::string& a : assignments)
        if (!setAssignment(block, a, 0)) return 1;
    Interval valid = FOREVER;
    // Evaluates the material at time 0 with its parameters final, before the render threads ask it
    // for BSDFs.
    material->UpdateAtTime(0, valid);

    // Counts the errors that plug-ins log during the render; any error means status 3 and no
    // image.
    VUtils::ErrorCountingStderrLogSink log;
    vrayhost::RenderResult result;
    try {
        // No --scene-file selects the built-in sphere scene; otherwise the scene file is used,
        // with the material on the objects of the replaced plug-in.
        result = sceneFile.empty() ? maxhost::renderMaterial(material, options, &log)
                                   : maxhost::renderMaterialInScene(material, scene, materialPlugin, uvwgenName, &log);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: render failed: %s\n", e.what());
        return 1;
    }
    if (log.errors() > 0) {
        std::fprintf(stderr, "error: material %llu of %s did not render (see the messages above)\n", materialIndex,
                     file.c_str());
        return kPluginErrorStatus;
    }
    if (!outputs.write(result, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    // The rate is reported as 0 when no time was measured, avoiding a division by zero.
    const double seconds = result.stats.seconds;
    std::printf("%s material %llu: %dx%d, %d spp, %d threads, %.3f s, %.0f shading points/s -> %s\n",
                baseName(file).c_str(), materialIndex, options.width, options.height, options.samplesPerPixel,
                options.threads, seconds, seconds > 0.0 ? double(result.stats.shadingPoints) / seconds : 0.0,
                out.c_str());
    return 0;
}

#endif

} // namespace

// "render" is dispatched before anything else because its argv[1] is the word "render", not a
// module path.
int main(int argc, char** argv) {
#if ORV_MAXHOST_RENDER
    if (argc >= 2 && std::strcmp(argv[1], "render") == 0) return renderCommand(argc, argv);
#endif
    // Only a lone --help exits 0; anything else with fewer than three arguments is a usage error.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return usage(stdout);
    if (argc < 3) return usage();
    std::string error;
    auto module = maxhost::PluginModule::load(widen(argv[1]), error);
    if (!module) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    const std::string command = argv[2];
    // Prints the module's description and version, then each class with its index. Indices whose
    // descriptor is null are skipped, so the numbering can have gaps.
    if (command == "--list") {
        std::printf("%s (version 0x%08lx)\n", narrow(module->description()).c_str(),
                    static_cast<unsigned long>(module->version()));
        for (int i = 0; i < module->classCount(); ++i) {
            ClassDesc* d = module->classDesc(i);
            if (d == nullptr) continue;
            std::printf("%d: %s super 0x%x\n", i, narrow(d->InternalClassName()).c_str(),
                        static_cast<unsigned>(d->SuperClassCode()));
        }
        return 0;
    }
    maxhost::Scene scene({module.get()});
    TimeValue t = 0;
    std::string saveTo;
    bool print = false;
    // Arguments run in order and share state. --set goes to the latest root, and --eval changes t
    // for later steps: "--create A --set x=1 --create B --set y=2" sets x on A and y on B.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--create" && i + 1 < argc) {
            ClassDesc* d = module->findByName(widen(argv[++i]));
            if (d == nullptr || scene.create(d) == nullptr) {
                std::fprintf(stderr, "error: no class %s\n", argv[i]);
                return 1;
            }
        } else if (arg == "--set" && i + 1 < argc) {
            // Null when nothing was made or loaded yet, or when the last root is not a material or
            // map part.
            MtlBase* m = scene.rootCount() ? scene.rootMtlBase(scene.rootCount() - 1) : nullptr;
            if (m == nullptr) {
                std::fprintf(stderr, "error: cannot set %s: no object made before it\n", argv[i + 1]);
                return 1;
            }
            if (!setAssignment(m->ParamBlockAt(0), argv[++i], t)) return 1;
        } else if (arg == "--eval" && i + 1 < argc) {
            // t then stays in force for later --set, --eval and --print. Every material or map
            // root is updated at it.
            if (!maxhost::parseInt(widen(argv[++i]), t)) {
                std::fprintf(stderr, "error: --eval needs a time in ticks, a whole number in [-2147483648, 2147483647], "
                                     "not '%s'\n", argv[i]);
                return 2;
            }
            for (int r = 0; r < scene.rootCount(); ++r) {
                Interval valid = FOREVER;
                if (MtlBase* m = scene.rootMtlBase(r)) m->UpdateAtTime(t, valid);
            }
        } else if (arg == "--save" && i + 1 < argc) {
            // Only remembered: saving happens after all arguments, so the last --save wins and the
            // file holds the final state.
            saveTo = argv[++i];
        } else if (arg == "--load" && i + 1 < argc) {
            std::vector<std::uint8_t> bytes;
            if (!readRegularFile(argv[++i], bytes, error)) {
                std::fprintf(stderr, "error: cannot read %s: %s\n", argv[i], error.c_str());
                return 1;
            }
            // Replaces the roots with the file's, so a following --set reaches the last object
            // loaded.
            if (scene.loadFromBytes(bytes, error) != IO_OK) {
                std::fprintf(stderr, "error: %s\n", error.c_str());
                return 1;
            }
        } else if (arg == "--print") {
            print = true;
        } else {
            // Reached for an unknown argument or for an option given last without its value.
            return usage();
        }
    }
    if (!saveTo.empty()) {
        IOResult result = IO_OK;
        const std::vector<std::uint8_t> bytes = scene.saveToBytes(result);
        std::ofstream out(saveTo, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A failed save and a failed write are reported as the same error.
        if (result != IO_OK || !out) {
            std::fprintf(stderr, "error: cannot save %s\n", saveTo.c_str());
            return 1;
        }
    }
    if (print) {
        // Printed after any save, with the values at the final t.
        for (int r = 0; r < scene.rootCount(); ++r) printObject(scene.root(r), t);
    }
    return 0;
}
