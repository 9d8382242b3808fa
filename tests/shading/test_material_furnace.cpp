// White furnace renders through the material base of files written for the purpose: a sphere
// alone under a constant sky of radiance 1, judged block by block over the sphere's middle.
// - Energy-preserving GGX with f0 = 1, a white lobe and no diffuse reflects what arrives, within
//   the tolerance the model's own furnace measured (0.022 for tabulated albedos with the
//   height-correlated Smith term, test_white_furnace.cpp).
// - A smooth coat of index 1 is no interface at all: the image equals the uncoated one within
//   noise.
// - A smooth coat of index 1.5 over a white Lambert base never gives back more than arrives.
//
// Statistic: kSeeds independent renders; per 4x4-pixel block the mean over seeds m and its
// standard error s (from the spread over seeds). A bound b holds when m - 3s <= b (or m + 3s >= b
// for a lower bound); two images agree when mean z^2 < 2.5 and max |z| < 6, as in
// test_svbrdf_render.cpp.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vrayhost/renderhost.h>
#include <vrayhost/scene.h>

#include "SvbrdfMaterials.h"

namespace orv_test {
namespace {

constexpr int kSize = 32;
constexpr int kBlock = 4;
constexpr int kSeeds = 5;
// The sphere's middle, where every pixel sees the sphere.
constexpr int kFirst = kSize / 4, kLast = 3 * kSize / 4;

struct Blocks {
    std::vector<double> mean, standardError;
};

// Blocks of `block` pixels a side over [first, last) in x and y.
Blocks furnaceBlocks(OrvMaterialBase& m, int spp, int first = kFirst, int last = kLast, int block = kBlock) {
    MaterialAsBSDF bsdf(m);
    std::vector<std::vector<double>> values;
    for (int seed = 0; seed < kSeeds; ++seed) {
        vrayhost::RenderOptions o;
        o.width = o.height = kSize;
        o.samplesPerPixel = spp;
        o.threads = 2;
        o.seed = std::uint64_t(seed + 1);
        o.maxDepth = 64;
        o.settings.maxReflectDepth = o.settings.maxRefractDepth = 60;
        m.initBSDFPools(o.threads);
        vrayhost::RenderHost host(vrayhost::furnaceScene(&bsdf), o);
        const vrayhost::RenderResult r = host.render();
        m.freeBSDFPools();
        EXPECT_EQ(r.stats.outstandingBsdfs, 0u);
        std::size_t b = 0;
        for (int y = first; y < last; y += block)
            for (int x = first; x < last; x += block, ++b) {
                if (values.size() <= b) values.emplace_back();
                double sum = 0.0;
                for (int c = 0; c < 3; ++c) sum += r.beauty.blockMean(x, y, x + block, y + block, c);
                values[b].push_back(sum / 3.0);
            }
    }
    Blocks out;
    for (const auto& v : values) {
        double mean = 0.0, var = 0.0;
        for (double x : v) mean += x;
        mean /= double(v.size());
        for (double x : v) var += (x - mean) * (x - mean);
        var /= double(v.size() - 1);
        out.mean.push_back(mean);
        out.standardError.push_back(std::sqrt(var / double(v.size())));
    }
    return out;
}

w::Texture constant(const std::string& name, std::vector<float> texel) {
    return fixtures::constantTexture(name, std::uint32_t(texel.size()), texel);
}

// The sample's energy-preserving GGX as a white mirror-like metal: f0 = 1, white specular
// colour, an isotropic lobe, no diffuse and no normal map.
w::File whiteMetal(const std::string& sample, float roughness) {
    w::File f = sampleFile(sample);
    putTexture(f, constant("DiffuseColor", {0.0f, 0.0f, 0.0f}));
    putTexture(f, constant("SpecularColor", {1.0f, 1.0f, 1.0f}));
    putTexture(f, constant("Fresnel", {1.0f}));
    putTexture(f, constant("SpecularLobe", {roughness, roughness}));
    dropTexture(f, "Normal");
    return f;
}

// A smooth refracting clear coat of the given index over the file's base.
w::File withSmoothCoat(w::File f, float ior) {
    w::Node& n = rootOf(f);
    n.hasClearCoat = true;
    n.clearCoatTransmissionModelType = "com.lumeq.RefractiveDiracTransmissionModel";
    n.properties.push_back(w::Property::makeFloat("ClearcoatIOR", ior));
    f.materials[0].representations[0].requiredFeatures.push_back({"CCRefract", 1});
    return f;
}

w::File whiteLambert() {
    w::File f = sampleFile("ep_ggx_dassault.orv");
    putTexture(f, constant("DiffuseColor", {1.0f, 1.0f, 1.0f}));
    putTexture(f, constant("SpecularColor", {0.0f, 0.0f, 0.0f}));
    putTexture(f, constant("Fresnel", {0.0f}));
    dropTexture(f, "Normal");
    return f;
}

class MaterialFurnace : public ::testing::Test {
protected:
    fixtures::TempDir dir;

    Blocks render(const w::File& file, const std::string& name, int spp) {
        auto m = loadMaterial(dir, file, name);
        EXPECT_TRUE(m) << name;
        if (!m) return {};
        return furnaceBlocks(*m, spp);
    }
    // The coat model the file's material loaded with, and its index (so that a coat that did not
    // load cannot pass for one that changes nothing).
    bool hasCoat(const w::File& file, const std::string& name, float ior) {
        auto m = loadMaterial(dir, file, name);
        return m && m->coatTransmission != nullptr && m->coatIor == ior;
    }
};

TEST_F(MaterialFurnace, EnergyPreservingWhiteMetalKeepsTheModelsTolerance) {
    struct Case {
        const char* sample;
        float roughness;
        double below, above;  // allowed loss and gain
        const char* why;
    };
    const Case cases[] = {
        {"ep_ggx_tabulated.orv", 0.3f, 0.022, 0.022, "tabulated albedos, height-correlated Smith"},
        {"ep_ggx_tabulated.orv", 0.8f, 0.022, 0.022, "a rough lobe, where single scattering loses most"},
        // The separable Smith term loses energy at grazing views by design; it must not gain.
        {"ep_ggx_dassault.orv", 0.5f, 1.0, 0.003, "Dassault with the separable Smith term"},
    };
    for (const Case& c : cases) {
        const Blocks b = render(whiteMetal(c.sample, c.roughness), c.sample, 32);
        ASSERT_FALSE(b.mean.empty());
        double lowest = 1e9, highest = -1e9;
        for (std::size_t i = 0; i < b.mean.size(); ++i) {
            lowest = std::min(lowest, b.mean[i]);
            highest = std::max(highest, b.mean[i]);
            EXPECT_LE(b.mean[i] - 3.0 * b.standardError[i], 1.0 + c.above) << c.why << ", block " << i;
            EXPECT_GE(b.mean[i] + 3.0 * b.standardError[i], 1.0 - c.below) << c.why << ", block " << i;
        }
        std::printf("%-22s alpha %.2f  block means %.4f .. %.4f\n", c.sample, double(c.roughness), lowest, highest);
    }
}

TEST_F(MaterialFurnace, ACoatOfIndexOneChangesNothing) {
    const w::File bare = whiteMetal("ep_ggx_tabulated.orv", 0.3f);
    const Blocks plain = render(bare, "plain.orv", 16);
    ASSERT_TRUE(hasCoat(withSmoothCoat(bare, 1.0f), "coated.orv", 1.0f));
    const Blocks coated = render(withSmoothCoat(bare, 1.0f), "coated.orv", 16);
    ASSERT_EQ(plain.mean.size(), coated.mean.size());
    ASSERT_FALSE(plain.mean.empty());
    double meanZ2 = 0.0, maxZ = 0.0;
    for (std::size_t i = 0; i < plain.mean.size(); ++i) {
        const double s2 = plain.standardError[i] * plain.standardError[i] + coated.standardError[i] * coated.standardError[i];
        const double d = plain.mean[i] - coated.mean[i];
        const double z = s2 > 0.0 ? d / std::sqrt(s2) : (std::fabs(d) < 1e-6 ? 0.0 : 1e9);
        meanZ2 += z * z;
        maxZ = std::max(maxZ, std::fabs(z));
    }
    meanZ2 /= double(plain.mean.size());
    std::printf("coat of index 1: mean z^2 %.2f  max |z| %.2f over %zu blocks\n", meanZ2, maxZ, plain.mean.size());
    EXPECT_LT(meanZ2, 2.5);
    EXPECT_LT(maxZ, 6.0);
}

TEST_F(MaterialFurnace, ASmoothCoatOverWhiteDiffuseNeverExceedsOne) {
    ASSERT_TRUE(hasCoat(withSmoothCoat(whiteLambert(), 1.5f), "coated_lambert.orv", 1.5f));
    const Blocks b = render(withSmoothCoat(whiteLambert(), 1.5f), "coated_lambert.orv", 32);
    ASSERT_FALSE(b.mean.empty());
    double highest = 0.0;
    for (std::size_t i = 0; i < b.mean.size(); ++i) {
        highest = std::max(highest, b.mean[i]);
        EXPECT_LE(b.mean[i] - 3.0 * b.standardError[i], 1.0) << "block " << i;
        EXPECT_GT(b.mean[i], 0.5) << "block " << i << ": the coat lets most light through to a white base";
    }
    std::printf("smooth coat 1.5 over white diffuse: largest block mean %.4f\n", highest);
}

// Car paint at the brightest the format holds (white base and flakes) under its mirror coat:
// coat and paint share what arrives, at the sphere's rim (grazing views) too, so the whole image,
// in blocks of 2 x 2 pixels, stays at or below the sky's 1.
TEST_F(MaterialFurnace, WhiteCarPaintNeverExceedsOneUpToTheRim) {
    w::File f = sampleFile("car_paint.orv");
    for (auto& p : rootOf(f).properties) {
        if (p.name == w::carpaint::kBaseColor) p = w::Property::makeFloat3(w::carpaint::kBaseColor, 1, 1, 1);
        if (p.name == w::carpaint::kFlakeColor) p = w::Property::makeFloat3(w::carpaint::kFlakeColor, 1, 1, 1);
    }
    auto m = loadMaterial(dir, f, "white_paint.orv");
    ASSERT_TRUE(m);
    const Blocks b = furnaceBlocks(*m, 16, 0, kSize, 2);
    ASSERT_FALSE(b.mean.empty());
    double highest = 0.0;
    for (std::size_t i = 0; i < b.mean.size(); ++i) {
        highest = std::max(highest, b.mean[i]);
        EXPECT_LE(b.mean[i] - 3.0 * b.standardError[i], 1.0) << "block " << i;
    }
    std::printf("white car paint: largest block mean %.4f\n", highest);
}

}  // namespace
}  // namespace orv_test
