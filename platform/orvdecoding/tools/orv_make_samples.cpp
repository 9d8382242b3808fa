// orv-make-samples DIR [RESOLUTION]: writes one sample material file of each
// representation kind into DIR (created when missing).
#include "SampleMaterials.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: orv-make-samples DIR [RESOLUTION >= 512]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long res = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 512;
    if (res < 512 || res > 8192) {
        std::fprintf(stderr, "error: resolution must lie in [512, 8192]\n");
        return 2;
    }
    ::mkdir(dir.c_str(), 0777);  // an existing directory is fine
    try {
        for (const auto& s : orv::samples::makeSampleMaterials(std::uint32_t(res))) {
            const std::string path = dir + "/" + s.fileName;
            orv::writer::writeFile(s.file, path);
            std::printf("%s\n", path.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
