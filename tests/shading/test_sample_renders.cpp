// Every sample material of orv-make-samples rendered through the material base in the render
// host (no plug-in library), as a sphere in a white furnace: a constant sky of radiance 1 and
// nothing else. Each image must be finite and not black, and the sphere's mean must lie
// between a floor from the material's preview values and 1, since a surface that only
// reflects and transmits cannot give back more than the sky sends it; and it must match the
// sample's reference: the mean of twelve renders of this set-up with other seeds, within its
// noise (the spread of one render's mean over those seeds). The images are kept as PNGs under
// the build tree (test-renders/), for the CI artefacts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <vrayhost/image.h>
#include <vrayhost/renderhost.h>

#include "SvbrdfMaterials.h"

namespace orv_test {
namespace {

using V = VUtils::simd::Vector3f;
using C = VUtils::simd::Color3f;

constexpr int kSize = 32;

vrayhost::Scene furnace(VUtils::BSDFInterface* material) {
    vrayhost::Scene s;
    const int id = s.addMaterial(material);
    s.addSphere(V(0.0f, 0.0f, 0.5f), 1.0f, id);
    s.environment.kind = vrayhost::Environment::Kind::Constant;
    s.environment.zenith = C(1.0f);
    return s;
}

// The floor: a quarter of the mean of the preview's diffuse and specular colours (the diffuse
// part is seen through coats, tints and cut-outs, the specular preview is a colour, not an
// albedo); for a medium, a quarter of its single-scattering reflectance preview.
double previewFloor(const DecodedMaterial& d) {
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) sum += d.previewDiffuse[std::size_t(k)] + d.previewSpecular[std::size_t(k)];
    return 0.25 * std::min(1.0, sum / 3.0);
}

// Reference sphere means (seeds 1 to 12) and the standard deviation of one render's mean.
// A change of a few per cent (a coat that vanishes, a lobe lost at a depth) lies many standard
// deviations away; a change of the random numbers alone does not.
struct Reference {
    const char* fileName;
    double mean, sd;
};
constexpr Reference kReferences[] = {
    {"ward_fabric.orv", 0.2692, 0.0021},      {"ggx_sheen_clearcoat.orv", 0.2951, 0.0018},
    {"ep_ggx_tabulated.orv", 0.7293, 0.0030}, {"ep_ggx_dassault.orv", 0.6979, 0.0030},
    {"layered_coat.orv", 0.2328, 0.0017},     {"ward_pane.orv", 0.6246, 0.0010},
    {"ggx_perforated.orv", 0.5603, 0.0025},   {"car_paint.orv", 0.4808, 0.0017},
    {"volumetric_spectral.orv", 0.8606, 0.0065},
};

TEST(SampleRenders, EverySampleFileRendersFiniteBrightAndBounded) {
    fixtures::TempDir dir;
    const boost::filesystem::path out = boost::filesystem::path(ORV_TEST_RENDER_DIR);
    boost::filesystem::create_directories(out);
    const auto samples = orv::samples::makeSampleMaterials(32);
    ASSERT_GE(samples.size(), 7u);
    for (const auto& sample : samples) {
        auto m = loadMaterial(dir, sample.file, sample.fileName);
        ASSERT_TRUE(m) << sample.fileName;
        m->material->computePreviewValues();
        MaterialAsBSDF bsdf(*m);
        vrayhost::RenderOptions o;
        o.width = o.height = kSize;
        o.samplesPerPixel = 16;
        o.threads = 2;
        o.maxDepth = 64;
        o.settings.maxReflectDepth = o.settings.maxRefractDepth = 60;
        m->initBSDFPools(o.threads);
        vrayhost::RenderHost host(furnace(&bsdf), o);
        const vrayhost::RenderResult r = host.render();
        m->freeBSDFPools();
        EXPECT_EQ(r.stats.outstandingBsdfs, 0u) << sample.fileName;
        EXPECT_EQ(r.stats.bsdfAcquireFailures, 0u) << sample.fileName;
        int nonFinite = 0;
        for (float v : r.beauty.rgb) nonFinite += std::isfinite(v) ? 0 : 1;
        EXPECT_EQ(nonFinite, 0) << sample.fileName;
        // The sphere covers the image's centre.
        double centre = 0.0;
        for (int c = 0; c < 3; ++c) centre += r.beauty.blockMean(kSize / 4, kSize / 4, 3 * kSize / 4, 3 * kSize / 4, c);
        centre /= 3.0;
        const double floor = previewFloor(*m->material);
        std::printf("%-26s sphere mean %.4f  floor %.4f  image mean %.4f\n", sample.fileName.c_str(), centre, floor,
                    r.beauty.mean());
        EXPECT_GT(centre, 0.02) << sample.fileName << ": not black";
        EXPECT_GE(centre, floor) << sample.fileName;
        EXPECT_LE(centre, 1.02) << sample.fileName << ": no more light than the furnace sends";
        const Reference* ref = nullptr;
        for (const Reference& r : kReferences)
            if (sample.fileName == r.fileName) ref = &r;
        if (ref)
            EXPECT_NEAR(centre, ref->mean, 4.5 * ref->sd) << sample.fileName << ": the reference render's mean";
        else
            ADD_FAILURE() << sample.fileName << ": a sample without a reference mean";
        std::string error;
        const std::string png = (out / (sample.fileName.substr(0, sample.fileName.find('.')) + ".png")).string();
        EXPECT_TRUE(vrayhost::writePng(r.beauty, png, &error)) << error;
    }
}

}  // namespace
}  // namespace orv_test
