// Renders of sample materials through the 3ds Max module (max-host plays the renderer inside
// 3ds Max) and through the material base directly in the render host (as the renderer plug-in
// library shades), on the scene of the render host's "sphere" scene.
#pragma once

#include "OrvPluginFixtures.h"

#include <material/OrvMaterialBase.h>
#include <maxhost/materialrender.h>
#include <vray/uvwgen.h>
#include <vrayhost/renderhost.h>

#include <MaterialAsBSDF.h>
#include <SampleMaterials.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace orvplugin {

// The sample material of that file name, written into the temporary directory.
inline std::wstring writeSample(const std::string& fileName, std::uint32_t resolution = 16) {
    for (const auto& s : orv::samples::makeSampleMaterials(resolution))
        if (s.fileName == fileName) return writeOrvFile(s.file, fileName);
    return std::wstring();
}

// The material base loaded with the key the module's material makes of these defaults.
inline bool loadMaterialBase(OrvMaterialBase& material, const std::wstring& path) {
    material.key.path = path;
    material.key.setColorSpace("sRGB,E");
    material.updateUVTransform();
    return material.load(nullptr);
}

// A finished render that gave back every BSDF and context, shaded something and wrote only
// finite values.
inline void expectClean(const vrayhost::RenderResult& r) {
    EXPECT_EQ(r.stats.outstandingBsdfs, 0u);
    EXPECT_EQ(r.stats.outstandingContexts, 0u);
    EXPECT_EQ(r.stats.bsdfAcquireFailures, 0u);
    EXPECT_GT(r.stats.shadingPoints, 0u);
    for (float v : r.beauty.rgb) ASSERT_TRUE(std::isfinite(v)) << "no NaN or Inf reaches the image";
}

// One render of the material base on the sphere scene, with pools for the render's threads.
inline vrayhost::RenderResult renderMaterialBase(OrvMaterialBase& material, const vrayhost::RenderOptions& options) {
    orv_test::HitUVWGen uvwgen;
    orv_test::MaterialAsBSDF bsdf(material, &uvwgen);
    material.initBSDFPools(options.threads);
    vrayhost::RenderHost host(vrayhost::sphereOnPlaneScene(&bsdf, &bsdf), options);
    vrayhost::RenderResult result = host.render();
    material.freeBSDFPools();
    return result;
}

} // namespace orvplugin
