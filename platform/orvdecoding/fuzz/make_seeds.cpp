// Writes small valid files of every kind as the fuzzers' starting corpus: one file per
// sample, and one file holding every sample as a material beside a material with every
// representation, the last marked as default, so that selections have somewhere to go.
#include "SampleMaterials.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orv_fuzz_seeds DIR\n");
        return 2;
    }
    try {
        const std::string dir = argv[1];
        orv::writer::File all;
        orv::writer::Material everyRepresentation;
        everyRepresentation.displayName = L"Every representation";
        for (const auto& s : orv::samples::makeSampleMaterials(4)) {
            orv::writer::writeFile(s.file, dir + "/" + s.fileName);
            for (const auto& m : s.file.materials) {
                all.materials.push_back(m);
                for (const auto& r : m.representations) everyRepresentation.representations.push_back(r);
            }
        }
        all.materials.push_back(everyRepresentation);
        all.defaultMaterial = static_cast<std::int32_t>(all.materials.size() - 1);
        orv::writer::writeFile(all, dir + "/all_kinds.orv");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
