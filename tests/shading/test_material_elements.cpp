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

// The normals element (alias 131) shows the normal on the viewer's side, weighted by how much
// of the point the surface covers: a flat patch (normal +z) seen from below writes -z as its
// world normal, from above +z, for an SVBRDF sample and the volumetric one; a quarter-covering
// cut-out a quarter of that. The bump element of the same points stays zero (the test above).
TEST(MaterialElements, NormalsElementIsTheViewerSideNormalTimesTheCoverage) {
    fixtures::TempDir dir;
    w::File flat = sampleFile("ggx_sheen_clearcoat.orv");
    putTexture(flat, fixtures::constantTexture("Normal", 3, {0.0f, 0.0f, 1.0f}));
    putTexture(flat, fixtures::constantTexture("ClearcoatNormal", 3, {0.0f, 0.0f, 1.0f}));
    w::File cutOut = flat;
    putTexture(cutOut, fixtures::constantTexture("Alpha", 1, {0.25f}));
    const struct {
        w::File file;
        const char* name;
        float coverage;
    } cases[] = {{flat, "flat_maps.orv", 1.0f},
                 {cutOut, "cut_out.orv", 0.25f},
                 {sampleFile("volumetric_spectral.orv"), "volumetric_spectral.orv", 1.0f}};
    for (const auto& c : cases) {
        auto m = loadMaterial(dir, c.file, c.name);
        ASSERT_TRUE(m) << c.name;
        m->initBSDFPools(1);
        for (int side = 0; side < 2; ++side) {
            StubCore core;
            core.renderSettings.renderFlags = 2;  // normals elements wanted
            vrayhost::SamplingDriverImpl driver;
            VUtils::LightingResultsAllocator allocator;
            VUtils::VRayThreadData thread;
            thread.lightingAllocator = &allocator;
            RecordingSet elements(std::vector<int>{VUtils::kAliasNormals});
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
            const float expectedZ = (side ? -1.0f : 1.0f) * c.coverage;
            for (const ElementWrite& e : elements.log.writes()) {
                if (e.alias != VUtils::kAliasNormals) continue;
                ++writes;
                ASSERT_EQ(e.count, 6);
                EXPECT_NEAR(e.values[3], 0.0f, 1e-5f) << c.name;
                EXPECT_NEAR(e.values[4], 0.0f, 1e-5f) << c.name;
                EXPECT_NEAR(e.values[5], expectedZ, 1e-5f) << c.name << (side ? ", back" : ", front");
            }
            EXPECT_EQ(writes, 1) << c.name << (side ? ", back" : ", front");
        }
        m->freeBSDFPools();
    }
}

// Each lobe's direct light goes to its own element: at one shading point lit by one light, the
// direct diffuse element (107) is what the light evaluation answers for the diffuse lobe alone
// (flags 1) and the direct specular element (106) what it answers for the specular lobes alone
// (flags 2), for the samples without sheen (whose light the diffuse flag also asks for). Light
// sent to the wrong element still adds up to the beauty, so only this tells them apart.
TEST(MaterialElements, EachLobesDirectLightGoesToItsOwnElement) {
    fixtures::TempDir dir;
    for (const char* name : {"ward_fabric.orv", "ep_ggx_tabulated.orv", "ep_ggx_dassault.orv", "layered_coat.orv"}) {
        auto m = loadMaterial(dir, sampleFile(name), name);
        ASSERT_TRUE(m) << name;
        m->initBSDFPools(1);
        const V n(0.0f, 0.0f, 1.0f);
        const V view = VUtils::simd::normalize(V(0.3f, 0.1f, -1.0f));
        const V light = VUtils::simd::normalize(V(0.4f, -0.2f, 1.0f));
        const float probability = 0.7f;  // a sampled light, so the lobes' weights differ
        C alone[2];
        for (int k = 0; k < 2; ++k) {
            StubCore core;
            VRayContext rc = contextAt(core, nullptr, nullptr, view, n);
            rc.isect.uvw = V(0.3f, 0.6f, 0.0f);
            VUtils::BSDFSampler* bsdf = m->createBSDF(rc, rc.isect.uvw, nullptr);
            ASSERT_NE(bsdf, nullptr);
            C l(1.0f), u(1.0f);
            alone[k] = bsdf->getBRDF(0)->evaluate(rc, light, l, u, probability, k + 1);
            m->releaseBSDF(rc, bsdf);
        }
        StubCore core;
        vrayhost::SamplingDriverImpl driver;
        VUtils::LightingResultsAllocator allocator;
        VUtils::VRayThreadData thread;
        thread.lightingAllocator = &allocator;
        RecordingSet elements(std::vector<int>{VUtils::kAliasDiffuseDirect, VUtils::kAliasSpecularDirect});
        VRayContext rc = contextAt(core, &driver, &thread, view, n);
        rc.renderElements = &elements.set;
        rc.isect.uvw = V(0.3f, 0.6f, 0.0f);
        VUtils::BSDFSampler* bsdf = m->createBSDF(rc, rc.isect.uvw, nullptr);
        ASSERT_NE(bsdf, nullptr);
        VUtils::BRDFSampler* brdf = bsdf->getBRDF(0);
        C l(1.0f), u(1.0f);
        brdf->evaluate(rc, light, l, u, probability, 3);
        brdf->scaleAccumulators(1.0f);
        brdf->flushAccumulators();
        brdf->traceForward(rc, 1);
        m->releaseBSDF(rc, bsdf);
        if (rc.lightingResults) allocator.deleteLightingResult(rc.lightingResults);
        EXPECT_GT(alone[0].r + alone[0].g + alone[0].b, 0.0f) << name;
        EXPECT_GT(alone[1].r + alone[1].g + alone[1].b, 0.0f) << name;
        int writes = 0;
        for (const ElementWrite& e : elements.log.writes()) {
            const C& expected = e.alias == VUtils::kAliasDiffuseDirect ? alone[0] : alone[1];
            ++writes;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(e.values[c], expected.f[c], 1e-6f + 1e-5f * std::fabs(expected.f[c]))
                    << name << ", element " << e.alias << ", channel " << c;
        }
        EXPECT_EQ(writes, 2) << name;
        m->freeBSDFPools();
    }
}

}  // namespace
}  // namespace orv_test
