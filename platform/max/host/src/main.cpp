// max-host: loads a plug-in module as the application does, lists its classes, creates objects,
// sets their parameters, evaluates them, and saves and loads scenes.
#include <maxhost/params.h>
#include <maxhost/pluginmodule.h>
#include <maxhost/scene.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::wstring widen(const std::string& utf8) {
    std::wstring out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        std::uint32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        ++i;
        for (; extra > 0 && i < utf8.size(); --extra, ++i) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        out += static_cast<wchar_t>(cp);
    }
    return out;
}

std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

int usage() {
    std::fprintf(stderr,
                 "usage: max-host MODULE --list\n"
                 "       max-host MODULE --create CLASS [--set NAME=VALUE]... [--eval TIME] [--save FILE]\n"
                 "       max-host MODULE --load FILE [--print]\n");
    return 2;
}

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

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string error;
    auto module = maxhost::PluginModule::load(widen(argv[1]), error);
    if (!module) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    const std::string command = argv[2];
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
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--create" && i + 1 < argc) {
            ClassDesc* d = module->findByName(widen(argv[++i]));
            if (d == nullptr || scene.create(d) == nullptr) {
                std::fprintf(stderr, "error: no class %s\n", argv[i]);
                return 1;
            }
        } else if (arg == "--set" && i + 1 < argc) {
            const std::string assignment = argv[++i];
            const std::size_t eq = assignment.find('=');
            MtlBase* m = scene.rootCount() ? scene.rootMtlBase(scene.rootCount() - 1) : nullptr;
            if (eq == std::string::npos || m == nullptr
                || !maxhost::setParam(m->ParamBlockAt(0), widen(assignment.substr(0, eq)), widen(assignment.substr(eq + 1)), t)) {
                std::fprintf(stderr, "error: cannot set %s\n", assignment.c_str());
                return 1;
            }
        } else if (arg == "--eval" && i + 1 < argc) {
            t = std::atoi(argv[++i]);
            for (int r = 0; r < scene.rootCount(); ++r) {
                Interval valid = FOREVER;
                if (MtlBase* m = scene.rootMtlBase(r)) m->UpdateAtTime(t, valid);
            }
        } else if (arg == "--save" && i + 1 < argc) {
            saveTo = argv[++i];
        } else if (arg == "--load" && i + 1 < argc) {
            std::ifstream in(argv[++i], std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.good() && !in.eof()) {
                std::fprintf(stderr, "error: cannot read %s\n", argv[i]);
                return 1;
            }
            if (scene.loadFromBytes(bytes, error) != IO_OK) {
                std::fprintf(stderr, "error: %s\n", error.c_str());
                return 1;
            }
        } else if (arg == "--print") {
            print = true;
        } else {
            return usage();
        }
    }
    if (!saveTo.empty()) {
        IOResult result = IO_OK;
        const std::vector<std::uint8_t> bytes = scene.saveToBytes(result);
        std::ofstream out(saveTo, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (result != IO_OK || !out) {
            std::fprintf(stderr, "error: cannot save %s\n", saveTo.c_str());
            return 1;
        }
    }
    if (print) {
        for (int r = 0; r < scene.rootCount(); ++r) printObject(scene.root(r), t);
    }
    return 0;
}
