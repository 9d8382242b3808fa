// write_small_samples DIR: the sample materials at a small texture size, for the command-line
// tests of max-host (they render a few pixels; the tool writes 512 px textures at least).
#include "SampleMaterials.h"

#include <cstdio>
#include <exception>
#include <string>
#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_small_samples DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    ::mkdir(dir.c_str(), 0777);  // an existing directory is fine
    try {
        for (const auto& s : orv::samples::makeSampleMaterials(16)) orv::writer::writeFile(s.file, dir + "/" + s.fileName);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
