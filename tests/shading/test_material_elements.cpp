// Render elements of the sample materials without coat and sheen, rendered by the host through
// the material base: the diffuse total (direct plus traced diffuse, alias 129), the direct
// specular light (106) and the traced specular reflection (102) add up to the beauty, pixel by
// pixel, since an opaque base of a specular and a diffuse lobe shades nothing else. Each element
// is written to its own PNG beside the beauty, as vray-render names them
// (<stem>.element<alias>.png), under the build tree.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <vray/lightingresults.h>
#include <vrayhost/driver.h>
#include <vrayhost/image.h>
#include <vrayhost/renderhost.h>
#include <vrayhost/scene.h>

#include "BsdfFixtures.h"
#include "RecordingChannels.h"
#include "SvbrdfMaterials.h"
#include "bsdf/RenderElements.h"

namespace orv_test {
namespace {

constexpr int kSize = 24;

bool isPng(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char head[8] = {};
    const std::size_t n = std::fread(head, 1, 8, f);
    std::fclose(f);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return n == 8 && std::equal(head, head + 8, signature);
}

TEST(MaterialElements, DiffuseAndSpecularElementsAddUpToTheBeauty) {
    const int diffuseTotal = VUtils::kAliasDiffuseTotal, specularDirect = VUtils::kAliasSpecularDirect,
              specularReflection = VUtils::kAliasSpecularReflection;
    fixtures::TempDir dir;
    const boost::filesystem::path out = boost::filesystem::path(ORV_TEST_RENDER_DIR);
    boost::filesystem::create_directories(out);
    for (const char* name : {"ward_fabric.orv", "ep_ggx_tabulated.orv", "ep_ggx_dassault.orv"}) {
        auto m = loadMaterial(dir, sampleFile(name), name);
        ASSERT_TRUE(m) << name;
        MaterialAsBSDF bsdf(*m);
        vrayhost::RenderOptions o;
        o.width = o.height = kSize;
        o.samplesPerPixel = 4;
        o.threads = 2;
        o.elements = {diffuseTotal, specularDirect, specularReflection, VUtils::kAliasDiffuseDirect,
                      VUtils::kAliasDiffuseIndirect};
        m->initBSDFPools(o.threads);
        // The patch fills the view: every pixel is the material's.
        vrayhost::RenderHost host(vrayhost::flatPatchScene(&bsdf, VUtils::simd::Color3f(0.8f)), o);
        const vrayhost::RenderResult r = host.render();
        m->freeBSDFPools();
        ASSERT_EQ(r.elements.size(), o.elements.size()) << name;
        const vrayhost::Image& d = r.elements.at(diffuseTotal);
        const vrayhost::Image& s = r.elements.at(specularDirect);
        const vrayhost::Image& t = r.elements.at(specularReflection);
        // The sums differ from the beauty by single-precision rounding of a few additions per
        // camera sample: relative 1e-5, absolute 1e-6 near black.
        int off = 0;
        double worst = 0.0, diffuseMean = 0.0, specularMean = 0.0;
        for (std::size_t i = 0; i < r.beauty.rgb.size(); ++i) {
            const double sum = double(d.rgb[i]) + s.rgb[i] + t.rgb[i];
            const double gap = std::fabs(sum - r.beauty.rgb[i]);
            worst = std::max(worst, gap);
            if (gap > 1e-6 + 1e-5 * std::fabs(double(r.beauty.rgb[i]))) ++off;
            diffuseMean += d.rgb[i];
            specularMean += s.rgb[i] + t.rgb[i];
        }
        diffuseMean /= double(r.beauty.rgb.size());
        specularMean /= double(r.beauty.rgb.size());
        std::printf("%-22s beauty %.4f  diffuse %.4f  specular %.4f  largest gap %.3g\n", name, r.beauty.mean(),
                    diffuseMean, specularMean, worst);
        EXPECT_EQ(off, 0) << name << ": largest gap " << worst;
        EXPECT_GT(diffuseMean, 0.0) << name;
        EXPECT_GT(specularMean, 0.0) << name;
        // The diffuse total is its direct and traced parts.
        const vrayhost::Image& direct = r.elements.at(VUtils::kAliasDiffuseDirect);
        const vrayhost::Image& traced = r.elements.at(VUtils::kAliasDiffuseIndirect);
        for (std::size_t i = 0; i < d.rgb.size(); ++i)
            ASSERT_NEAR(d.rgb[i], direct.rgb[i] + traced.rgb[i], 1e-6 + 1e-5 * std::fabs(d.rgb[i])) << name;

        const std::string stem = (out / (std::string("elements_") + std::string(name).substr(0, std::string(name).find('.')))).string();
        std::string error;
        ASSERT_TRUE(vrayhost::writePng(r.beauty, stem + ".png", &error)) << error;
        for (const auto& element : r.elements) {
            const std::string path = stem + ".element" + std::to_string(element.first) + ".png";
            ASSERT_TRUE(vrayhost::writePng(element.second, path, &error)) << error;
            EXPECT_TRUE(isPng(path)) << path;
        }
    }
}

}  // namespace
}  // namespace orv_test

namespace orv_test {
namespace {

// The bump element (alias 145) is the shading normal's departure from the face normal: zero for
// a surface without bump, whichever side it is seen from. Shading points of a flat patch (shading
// normal = face normal = +z) seen from above and from below, for an SVBRDF whose normal maps are
// flat (0, 0, 1) and for the volumetric sample.
TEST(MaterialElements, BumpElementIsZeroWithoutBumpOnBothSides) {
    fixtures::TempDir dir;
    w::File flat = sampleFile("ggx_sheen_clearcoat.orv");
    putTexture(flat, fixtures::constantTexture("Normal", 3, {0.0f, 0.0f, 1.0f}));
    putTexture(flat, fixtures::constantTexture("ClearcoatNormal", 3, {0.0f, 0.0f, 1.0f}));
    const struct {
        w::File file;
        const char* name;
    } cases[] = {{flat, "flat_maps.orv"}, {sampleFile("volumetric_spectral.orv"), "volumetric_spectral.orv"}};
    for (const auto& c : cases) {
        auto m = loadMaterial(dir, c.file, c.name);
        ASSERT_TRUE(m) << c.name;
        m->initBSDFPools(1);
        for (int side = 0; side < 2; ++side) {
            StubCore core;
            vrayhost::SamplingDriverImpl driver;
            VUtils::LightingResultsAllocator allocator;
            VUtils::VRayThreadData thread;
            thread.lightingAllocator = &allocator;
            RecordingSet elements(std::vector<int>{VUtils::kAliasBumpNormal});
            const V n(0.0f, 0.0f, 1.0f);
            const V view = VUtils::simd::normalize(V(0.3f, 0.1f, side ? 1.0f : -1.0f));
            VRayContext rc = contextAt(core, &driver, &thread, view, n);
            rc.backside = rc.realBackside = side;
            rc.renderElements = &elements.set;
            rc.isect.uvw = V(0.3f, 0.6f, 0.0f);
            VUtils::BSDFSampler* bsdf = m->createBSDF(rc, rc.isect.uvw, nullptr);
            ASSERT_NE(bsdf, nullptr);
            if (VUtils::BRDFSampler* brdf = bsdf->getBRDF(rc.backside)) brdf->traceForward(rc, 1);
            m->releaseBSDF(rc, bsdf);
            if (rc.lightingResults) allocator.deleteLightingResult(rc.lightingResults);
            int writes = 0;
            for (const ElementWrite& e : elements.log.writes()) {
                if (e.alias != VUtils::kAliasBumpNormal) continue;
                ++writes;
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(e.values[k], 0.0f, 1e-5f) << c.name << (side ? ", back" : ", front") << ", component " << k;
            }
            EXPECT_EQ(writes, 1) << c.name << (side ? ", back" : ", front");
        }
        m->freeBSDFPools();
    }
}

}  // namespace
}  // namespace orv_test
