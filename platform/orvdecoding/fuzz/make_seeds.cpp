// Writes small valid files of every kind as the fuzzer's starting corpus.
#include "SampleMaterials.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orv_fuzz_seeds DIR\n");
        return 2;
    }
    try {
        for (const auto& s : orv::samples::makeSampleMaterials(4))
            orv::writer::writeFile(s.file, std::string(argv[1]) + "/" + s.fileName);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
