// Materials for the SVBRDF BSDF tests: the sample materials and variants of them written into
// a temporary folder, loaded through the material base, and a BSDF interface that hands out
// the material's BSDFs to the render host as a host material would.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <vray/plugin.h>

#include "MaterialAsBSDF.h"
#include "OrvFixtures.h"
#include "SampleMaterials.h"
#include "material/OrvMaterialBase.h"

namespace orv_test {

namespace w = orv::writer;

inline w::Node& rootOf(w::File& file) { return file.materials[0].representations[0].root; }

inline void dropTexture(w::File& file, const std::string& name) {
    auto& t = rootOf(file).textures;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const w::Texture& x) { return x.name == name; }), t.end());
}

inline void putTexture(w::File& file, const w::Texture& texture) {
    dropTexture(file, texture.name);
    rootOf(file).textures.push_back(texture);
}

inline w::File sampleFile(const std::string& fileName, std::uint32_t resolution = 16) {
    for (auto& s : orv::samples::makeSampleMaterials(resolution))
        if (s.fileName == fileName) return s.file;
    return {};
}

// Loads a file written into `dir`; null (with a test failure) when it does not load.
inline std::unique_ptr<OrvMaterialBase> loadMaterial(const fixtures::TempDir& dir, const w::File& file,
                                                     const std::string& name) {
    auto m = std::make_unique<OrvMaterialBase>();
    m->key.path = dir.write(file, name);
    if (!m->load(nullptr)) return nullptr;
    return m;
}

}  // namespace orv_test
