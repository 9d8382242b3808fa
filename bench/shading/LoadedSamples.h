// The sample materials, written once into a temporary directory and loaded for a benchmark
// program, each with its BSDF pools sized for one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrvFixtures.h"
#include "SampleMaterials.h"
#include "material/OrvMaterialBase.h"

namespace benchshading {

struct LoadedSamples {
    fixtures::TempDir dir;
    std::vector<std::pair<std::string, std::unique_ptr<::OrvMaterialBase>>> materials;

    // Every sample at this texture edge, or only the files named in `wanted`.
    explicit LoadedSamples(std::uint32_t resolution, const std::vector<std::string>& wanted = {}) {
        for (const auto& sample : orv::samples::makeSampleMaterials(resolution)) {
            bool want = wanted.empty();
            for (const std::string& w : wanted) want = want || w == sample.fileName;
            if (!want) continue;
            auto m = std::make_unique<::OrvMaterialBase>();
            m->key.path = dir.write(sample.file, sample.fileName);
            if (!m->load(nullptr)) continue;
            m->initBSDFPools(1);
            materials.emplace_back(sample.fileName, std::move(m));
        }
    }

    ::OrvMaterialBase* find(const std::string& name) {
        for (auto& m : materials)
            if (m.first == name) return m.second.get();
        return nullptr;
    }
};

}  // namespace benchshading
