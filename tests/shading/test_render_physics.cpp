// Render-level physics of every sample material and of variants that exercise the surface's
// transmission, alpha cut-out and the volumetric boundary and medium, through the render host
// with the material base handing out the BSDFs.
//
// Two kinds of check, both judged by blockwise z-scores whose noise comes from the images:
// each configuration is rendered with kSeeds independent seeds; per block (and channel) the mean
// over seeds m and the variance of that mean s^2 / kSeeds.
// - Agreement: light sampling only, BSDF sampling only and MIS estimate the same image. For two
//   modes z = (m_a - m_b) / sqrt(s_a^2 / K + s_b^2 / K), about t-distributed with 2 (K - 1)
//   degrees of freedom where they agree: for K = 6, E[z^2] = 10 / 8 = 1.25 and the standard
//   deviation of z^2 is about 2.2 (from E[t^4] = 3 v^2 / ((v - 2)(v - 4)) with v = 10). Mean z^2
//   over n blocks must stay within four of its standard errors of 1.25, and every |z| below 6.
//   Where the depth limit stops paths, only MIS against light sampling is judged (see Check).
//   A case with a tolerance also compares the image means (see PhysicsCase::tolerance).
// - White furnace (a constant sky of radiance 1 and nothing else): a surface that only reflects
//   and transmits gives back no more than arrives, so every block of every mode must satisfy
//   (m - 1) / s <= 4 per channel (against the medium's white where the spectral conversion lifts
//   a channel above 1); a medium that neither absorbs nor loses anything at its
//   boundary gives back exactly what arrives: white through the material's spectral conversion.
// In every image no pixel is negative or non-finite.
//
// ORV_PHYSICS_SIZE=small renders smaller images (the sanitizer build sets it);
// the checks stay the same, their noise estimated from the images as always.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vray/plugin.h>
#include <vray/pool.h>
#include <vrayhost/hostmaterials.h>
#include <vrayhost/renderhost.h>
#include <vrayhost/scene.h>

#include "SvbrdfMaterials.h"
#include "bsdf/OrvBSDFVolumetric.h"
#include "bsdf/VolumetricBlockFill.h"

namespace orv_test {
namespace {

using vrayhost::LightingMode;
using V = VUtils::simd::Vector3f;
using C = VUtils::simd::Color3f;
namespace w = orv::writer;

constexpr int kSeeds = 6;
constexpr int kBlock = 4;
constexpr LightingMode kModes[] = {LightingMode::LightSamplingOnly, LightingMode::BsdfSamplingOnly, LightingMode::Mis};
constexpr const char* kModeNames[] = {"light", "bsdf", "mis"};

bool smallSize() {
    const char* s = std::getenv("ORV_PHYSICS_SIZE");
    return s != nullptr && std::strcmp(s, "small") == 0;
}
// Fewer pixels, not fewer samples: a sharp lobe met by light samples needs its many draws per
// pixel whatever the image size.
int imageSize() { return smallSize() ? 20 : 24; }

// ---------------------------------------------------------------------------------------------
// Materials

// A material as the render host sees it, with its per-thread pools.
class TestMaterial {
public:
    virtual ~TestMaterial() = default;
    virtual VUtils::BSDFInterface* bsdf() = 0;
    virtual void initPools(int threads) = 0;
    virtual void freePools() = 0;
    // What a medium that neither absorbs nor loses light renders in a white furnace.
    virtual C white() const { return C(1.0f); }
};

class FileMaterial : public TestMaterial {
public:
    explicit FileMaterial(std::unique_ptr<OrvMaterialBase> m) : material_(std::move(m)), bsdf_(*material_) {}
    VUtils::BSDFInterface* bsdf() override { return &bsdf_; }
    void initPools(int threads) override { material_->initBSDFPools(threads); }
    void freePools() override { material_->freeBSDFPools(); }
    C white() const override {
        const DecodedMaterial& d = *material_->material;
        if (!d.isSpectral) return C(1.0f);
        // A flat spectrum of ones (a row of ones) through the band-to-RGB matrix.
        const auto sums = d.spectralToRgb.colwise().sum();
        return C(sums(0), sums(1), sums(2));
    }

private:
    std::unique_ptr<OrvMaterialBase> material_;
    MaterialAsBSDF bsdf_;
};

// A grey medium behind a rough dielectric boundary. Its block is filled directly: a volumetric
// material file carries no boundary roughness.
class RoughMedium : public TestMaterial, public VUtils::BSDFInterface {
public:
    using Pool = VUtils::PoolRecord<VUtils::OrvBSDFVolumetric>;
    struct Sigma {
        std::vector<float> a{0.0f, 0.0f, 0.0f}, s{1.0f, 1.0f, 1.0f};
        void sampleSigma(float, float, std::vector<float>& sa, std::vector<float>& ss) const {
            sa = a;
            ss = s;
        }
    } sigma;
    float ior = 1.5f, roughness = 0.3f;

    VUtils::BSDFInterface* bsdf() override { return this; }
    void initPools(int threads) override { pools_.reset(new Pool[std::size_t(threads)]); }
    void freePools() override { pools_.reset(); }

    VUtils::BSDFSampler* acquireBSDF(const VUtils::VRayContext& rc) override {
        VUtils::OrvBSDFVolumetric* b = pools_[std::size_t(rc.getThreadIndex())].take();
        VUtils::fillVolumetricBlock(*b, sigma, 0.0f, 0.0f, 1.0f, 0.0f);
        VUtils::BSDFParams& p = b->block;
        p.coatTransmissionKind = VUtils::LayeredSvbsdf;
        p.coatIor = ior;
        p.coatRoughness = p.transmissionRoughness = roughness;
        p.coatTransmissionColor = C(1.0f);
        p.coatNormal = (rc.backside || rc.realBackside) ? -rc.normal : rc.normal;
        b->setup(rc, nullptr);
        return b;
    }
    void returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) override {
        pools_[std::size_t(rc.getThreadIndex())].giveBack(
            static_cast<Pool::Element*>(static_cast<VUtils::OrvBSDFVolumetric*>(bsdf)));
    }
    int opaqueFlag() override { return 0; }

private:
    std::unique_ptr<Pool[]> pools_;
};

// The Ward sample with the surface's straight-through transmission of 0.5: a lit pane.
w::File transmissivePane() {
    w::File f = sampleFile("ward_fabric.orv");
    rootOf(f).hasTransmission = true;
    rootOf(f).transmissionModelType = "com.lumeq.NonRefractiveDiracTransmissionModel";
    w::Texture t = w::Texture::make("TransmissionColor", w::TextureKind::Data, 4, 4, 3, 40.0f, 40.0f);
    std::fill(t.samples.begin(), t.samples.end(), 0.5f);
    putTexture(f, t);
    return f;
}

// The Ward sample cut out in stripes: alpha 1 and 0 in turn, four stripes across the texture.
w::File alphaCutOut() {
    w::File f = sampleFile("ward_fabric.orv");
    w::Texture t = w::Texture::make("Alpha", w::TextureKind::Data, 8, 8, 1, 40.0f, 40.0f);
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) t.at(x, y, 0) = (x / 2) % 2 ? 0.0f : 1.0f;
    putTexture(f, t);
    return f;
}

// A medium that only scatters (isotropically), behind a smooth boundary of the given index.
w::File whiteMedium(float ior, float sigmaS, bool spectral) {
    w::Representation r;
    r.description = L"white medium";
    r.compatibilityClass = "OrvVolumetric";
    r.compatibilityVersion = 1;
    r.spectral = spectral;
    r.cpuEvaluable = false;
    r.samplerAvailable = false;
    r.widthPixel = r.heightPixel = 4;
    r.widthMM = r.heightMM = 10.0f;
    r.root.representationClass = "Volumetric";
    std::vector<float> wavelengths;
    for (float l = 380.0f; l <= 780.0f; l += 20.0f) wavelengths.push_back(l);
    const std::uint32_t channels = spectral ? std::uint32_t(wavelengths.size()) : 3u;
    auto flat = [&](const std::string& name, float value) {
        w::Texture t = w::Texture::make(name, spectral ? w::TextureKind::Spectral : w::TextureKind::Data, 4, 4,
                                        channels, 10.0f, 10.0f);
        if (spectral) t.wavelengthsNm = wavelengths;
        std::fill(t.samples.begin(), t.samples.end(), value);
        return t;
    };
    r.root.textures.push_back(flat("SigmaA", 0.0f));
    r.root.textures.push_back(flat("SigmaS", sigmaS));
    w::Texture g = w::Texture::make("PhaseFuncG", w::TextureKind::Data, 4, 4, 1, 10.0f, 10.0f);
    r.root.textures.push_back(g);
    r.root.properties.push_back(w::Property::makeFloat("IOR", ior));
    w::Material m;
    m.displayName = L"White medium";
    m.representations.push_back(std::move(r));
    return w::File{{std::move(m)}, 0};
}

using MaterialMaker = std::function<std::unique_ptr<TestMaterial>(const fixtures::TempDir&)>;

MaterialMaker fromFile(std::function<w::File()> file, std::string name) {
    return [file, name](const fixtures::TempDir& dir) -> std::unique_ptr<TestMaterial> {
        auto m = loadMaterial(dir, file(), name);
        if (!m) return nullptr;
        return std::make_unique<FileMaterial>(std::move(m));
    };
}

MaterialMaker sample(const std::string& name) {
    return fromFile([name] { return sampleFile(name); }, name);
}

MaterialMaker roughMedium(float ior, float roughness, float sigmaS = 1.0f) {
    return [ior, roughness, sigmaS](const fixtures::TempDir&) -> std::unique_ptr<TestMaterial> {
        auto m = std::make_unique<RoughMedium>();
        m->ior = ior;
        m->roughness = roughness;
        m->sigma.s.assign(3, sigmaS);
        return m;
    };
}

// ---------------------------------------------------------------------------------------------
// Scenes and depths

enum class SceneKind {
    LitSphere,  // the material on a sphere under a sky gradient and a sphere light
    // The material on a floor and a back wall under the sky gradient and a sphere light: each
    // reflects the other, so much of the image comes one bounce deep, where a diffuse ray's hit
    // meets gi depth 1 and a glossy ray's hit draws no glossy samples. The sky is wide enough for
    // traced rays to carry a good share of its light, so a lobe whose light samples share it
    // where nothing is traced loses light visibly.
    Corner,
    Pane,       // the material as a pane over a grey ground under a white sky, seen from below
    Furnace,    // the material on a sphere under a constant white sky
    GrazingFurnace,  // the material as a wide floor seen at 78 to 90 degrees, under a white sky
};

enum class Depth { Default, Gi0, Gi1, Deep };

vrayhost::Scene sceneOf(SceneKind kind, VUtils::BSDFInterface* material, VUtils::BSDFInterface* ground) {
    vrayhost::Scene s;
    const int id = s.addMaterial(material);
    switch (kind) {
    case SceneKind::LitSphere:
        s.addSphere(V(0.0f, 0.0f, 0.5f), 1.0f, id);
        s.environment.kind = vrayhost::Environment::Kind::Gradient;
        s.environment.zenith = C(1.0f, 0.9f, 0.8f);
        s.environment.nadir = C(0.05f, 0.05f, 0.1f);
        s.addSphereLight(V(2.0f, -2.5f, 3.0f), 1.0f, C(3.0f));
        break;
    case SceneKind::Pane: {
        // The sky is the light: wide, so that light samples and traced rays both find it
        // often, and the ground under the pane sees most of it through the pane.
        s.addPatch(V(0.0f, 0.0f, 0.6f), V(2.0f, 0.0f, 0.0f), V(0.0f, 2.0f, 0.0f), id);
        s.addPlane(V(0.0f, 0.0f, 0.0f), V(0.0f, 0.0f, 1.0f), s.addMaterial(ground));
        s.environment.kind = vrayhost::Environment::Kind::Constant;
        s.environment.zenith = C(1.0f);
        s.camera.position = V(0.0f, -3.0f, 0.3f);
        s.camera.target = V(0.0f, 0.0f, 0.2f);
        s.camera.up = V(0.0f, 0.0f, 1.0f);
        s.camera.verticalFovDeg = 50.0f;
        break;
    }
    case SceneKind::GrazingFurnace:
        s.addPatch(V(0.0f, 40.0f, 0.0f), V(60.0f, 0.0f, 0.0f), V(0.0f, 60.0f, 0.0f), id);
        s.environment.kind = vrayhost::Environment::Kind::Constant;
        s.environment.zenith = C(1.0f);
        s.camera.position = V(0.0f, -4.0f, 0.4f);
        s.camera.target = V(0.0f, 0.0f, 0.0f);
        s.camera.up = V(0.0f, 0.0f, 1.0f);
        s.camera.verticalFovDeg = 20.0f;
        break;
    case SceneKind::Corner:
        s.addPlane(V(0.0f, 0.0f, 0.0f), V(0.0f, 0.0f, 1.0f), id);
        s.addPlane(V(0.0f, 1.0f, 0.0f), V(0.0f, -1.0f, 0.0f), id);
        s.environment.kind = vrayhost::Environment::Kind::Gradient;
        s.environment.zenith = C(1.0f, 0.9f, 0.8f);
        s.environment.nadir = C(0.05f, 0.05f, 0.1f);
        s.addSphereLight(V(1.5f, -1.0f, 2.5f), 0.5f, C(10.0f));
        s.camera.position = V(0.0f, -3.0f, 1.2f);
        s.camera.target = V(0.0f, 1.0f, 0.2f);
        s.camera.up = V(0.0f, 0.0f, 1.0f);
        s.camera.verticalFovDeg = 40.0f;
        break;
    case SceneKind::Furnace:
        return vrayhost::furnaceScene(material);
    }
    return s;
}

void applyDepth(Depth depth, vrayhost::RenderOptions& o) {
    switch (depth) {
    case Depth::Default:
        break;
    case Depth::Gi0:
        o.settings.maxGIDepth = 0;
        break;
    case Depth::Gi1:
        o.settings.maxGIDepth = 1;
        break;
    case Depth::Deep:
        o.maxDepth = 64;
        o.settings.maxReflectDepth = o.settings.maxRefractDepth = 60;
        o.settings.maxGIDepth = 60;
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Statistics

// Per block and channel, over the seeds: mean and variance of that mean.
struct BlockStats {
    int blocksX = 0, blocksY = 0;
    std::vector<double> mean, varianceOfMean;  // index (block * 3 + channel)
    std::vector<double> sumMean, sumVarianceOfMean;  // of the block's summed RGB, index block
    double imageMean[3] = {0.0, 0.0, 0.0};
    double imageSumMean = 0.0, imageSumVarianceOfMean = 0.0;  // of the whole image's summed RGB
    int negative = 0, nonFinite = 0;
    float lowest = 0.0f, highest = 0.0f;
};

BlockStats statsOf(const std::vector<vrayhost::Image>& images, int block) {
    BlockStats b;
    const int size = images.front().width;
    b.blocksX = b.blocksY = size / block;
    const double k = double(images.size());
    for (const vrayhost::Image& image : images)
        for (float v : image.rgb) {
            if (!std::isfinite(v)) {
                ++b.nonFinite;
                continue;
            }
            if (v < 0.0f) ++b.negative;
            b.lowest = std::min(b.lowest, v);
            b.highest = std::max(b.highest, v);
        }
    auto push = [k](std::vector<double>& mean, std::vector<double>& varianceOfMean, const std::vector<double>& x) {
        double m = 0.0, v = 0.0;
        for (double xi : x) m += xi / k;
        for (double xi : x) v += (xi - m) * (xi - m);
        mean.push_back(m);
        varianceOfMean.push_back(v / (k - 1.0) / k);
    };
    for (int by = 0; by < b.blocksY; ++by)
        for (int bx = 0; bx < b.blocksX; ++bx) {
            std::vector<double> sums(images.size(), 0.0);
            for (int c = 0; c < 3; ++c) {
                std::vector<double> x;
                for (std::size_t i = 0; i < images.size(); ++i) {
                    x.push_back(images[i].blockMean(bx * block, by * block, (bx + 1) * block, (by + 1) * block, c));
                    sums[i] += x.back();
                }
                push(b.mean, b.varianceOfMean, x);
            }
            push(b.sumMean, b.sumVarianceOfMean, sums);
        }
    std::vector<double> imageSums(images.size(), 0.0);
    for (int c = 0; c < 3; ++c) {
        double sum = 0.0;
        for (std::size_t i = 0; i < images.size(); ++i) {
            const double m = images[i].blockMean(0, 0, size, size, c);
            sum += m;
            imageSums[i] += m;
        }
        b.imageMean[c] = sum / k;
    }
    std::vector<double> imageSumMean, imageSumVarianceOfMean;
    push(imageSumMean, imageSumVarianceOfMean, imageSums);
    b.imageSumMean = imageSumMean.front();
    b.imageSumVarianceOfMean = imageSumVarianceOfMean.front();
    return b;
}

// Largest mean z^2 over `blocks` blocks that agreement allows (see the top of the file).
double meanZ2Limit(int blocks) { return 1.25 + 4.0 * 2.2 / std::sqrt(double(std::max(blocks, 1))); }

// Agreement of two modes on the blocks' summed RGB.
struct Agreement {
    double meanZ2 = 0.0, maxAbsZ = 0.0;
    int blocks = 0;
    int noiselessMismatches = 0;
    int worstBlock = -1;
    double worstA = 0.0, worstB = 0.0;  // the summed RGB of the block with the largest |z|
};

Agreement compare(const BlockStats& a, const BlockStats& b) {
    Agreement r;
    for (std::size_t i = 0; i < a.sumMean.size() && i < b.sumMean.size(); ++i) {
        const double d = a.sumMean[i] - b.sumMean[i];
        const double s2 = a.sumVarianceOfMean[i] + b.sumVarianceOfMean[i];
        if (s2 <= 0.0) {
            if (std::fabs(d) > 1e-5) ++r.noiselessMismatches;
            continue;
        }
        const double z = d / std::sqrt(s2);
        r.meanZ2 += z * z;
        if (std::fabs(z) > r.maxAbsZ) {
            r.maxAbsZ = std::fabs(z);
            r.worstBlock = int(i);
            r.worstA = a.sumMean[i];
            r.worstB = b.sumMean[i];
        }
        ++r.blocks;
    }
    if (r.blocks) r.meanZ2 /= r.blocks;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Cases

enum class Check {
    Agreement,     // light = BSDF = MIS
    // MIS = light only: where the depth limit stops a path, BSDF sampling alone has no ray left
    // to find the light of the last vertex, but MIS must still count it as light sampling does.
    MisMatchesLight,
    // MIS = BSDF only: a lobe as sharp as a coat of roughness 0.03 is met by light samples so
    // rarely that the light-only estimate is heavy-tailed at any affordable count; its few seeds
    // understate both its mean and its spread. MIS takes those light samples too, weighted.
    MisMatchesBsdf,
    FurnaceBound,  // at most 1 in a white furnace
    FurnaceWhite,  // also exactly the medium's white over the sphere, within `tolerance`
};

struct PhysicsCase {
    const char* name;
    MaterialMaker make;
    SceneKind scene;
    Depth depth;
    Check check;
    int spp[3];  // light, bsdf, mis
    // FurnaceWhite: how far the sphere may lie from the medium's white. The other comparisons:
    // how far apart, relative to each other, the compared modes' image means may lie beyond
    // four standard errors (0: the blocks alone are judged).
    double tolerance;
    const char* why;
};

void PrintTo(const PhysicsCase& c, std::ostream* os) { *os << c.name; }

BlockStats renderMode(TestMaterial& material, const PhysicsCase& c, int mode) {
    vrayhost::HostLambertMaterial ground(C(0.5f));
    std::vector<vrayhost::Image> images;
    for (int seed = 0; seed < kSeeds; ++seed) {
        vrayhost::RenderOptions o;
        o.width = o.height = imageSize();
        o.samplesPerPixel = c.spp[mode];
        o.threads = 2;
        o.lighting = kModes[mode];
        o.seed = std::uint64_t(1000 * (mode + 1) + seed);
        applyDepth(c.depth, o);
        material.initPools(o.threads);
        vrayhost::RenderHost host(sceneOf(c.scene, material.bsdf(), &ground), o);
        const vrayhost::RenderResult r = host.render({&ground});
        material.freePools();
        EXPECT_EQ(r.stats.outstandingBsdfs, 0u);
        EXPECT_EQ(r.stats.outstandingContexts, 0u);
        EXPECT_EQ(r.stats.bsdfAcquireFailures, 0u);
        images.push_back(r.beauty);
    }
    return statsOf(images, kBlock);
}

class RenderPhysics : public ::testing::TestWithParam<PhysicsCase> {
protected:
    fixtures::TempDir dir;
};

// Lit coloured spectral media: light that has walked far through the absorbing bands keeps only
// the least absorbed ones, and a narrow band spectrum lies outside the RGB gamut, so a pixel lit
// by a few such paths may come out a little below zero in a channel. Furnaces and white media
// stay held to no negative value at all.
const struct {
    const char* name;
    float lowest;
} kOutOfGamutAllowance[] = {{"VolumetricSpectral", -1e-2f}};

TEST_P(RenderPhysics, Holds) {
    const PhysicsCase& c = GetParam();
    float lowestAllowed = 0.0f;
    for (const auto& o : kOutOfGamutAllowance)
        if (std::string(o.name) == c.name) lowestAllowed = o.lowest;
    std::unique_ptr<TestMaterial> material = c.make(dir);
    ASSERT_TRUE(material) << c.name;
    BlockStats stats[3];
    for (int mode = 0; mode < 3; ++mode) {
        stats[mode] = renderMode(*material, c, mode);
        const BlockStats& s = stats[mode];
        std::printf("%-24s %-5s means %.4f %.4f %.4f  range [%.4g, %.4g]  negative %d non-finite %d\n", c.name,
                    kModeNames[mode], s.imageMean[0], s.imageMean[1], s.imageMean[2], double(s.lowest),
                    double(s.highest), s.negative, s.nonFinite);
        EXPECT_EQ(s.nonFinite, 0) << c.name << " " << kModeNames[mode] << ": " << c.why;
        if (lowestAllowed < 0.0f)
            EXPECT_GE(s.lowest, lowestAllowed) << c.name << " " << kModeNames[mode] << ": " << c.why;
        else
            EXPECT_EQ(s.negative, 0) << c.name << " " << kModeNames[mode] << ": lowest " << s.lowest << "; " << c.why;
    }

    if (c.check == Check::Agreement || c.check == Check::MisMatchesLight || c.check == Check::MisMatchesBsdf) {
        const struct {
            const char* pair;
            int a, b;
        } pairs[] = {{"mis vs light", 2, 0}, {"light vs bsdf", 0, 1}, {"mis vs bsdf", 2, 1}};
        for (const auto& p : pairs) {
            if (c.check == Check::MisMatchesLight && p.b != 0) continue;
            if (c.check == Check::MisMatchesBsdf && (p.a != 2 || p.b != 1)) continue;
            const Agreement a = compare(stats[p.a], stats[p.b]);
            std::printf("%-24s %-14s blocks %3d  mean z^2 %7.2f  max |z| %7.2f (block %d: %.4f vs %.4f)\n", c.name,
                        p.pair, a.blocks, a.meanZ2, a.maxAbsZ, a.worstBlock, a.worstA, a.worstB);
            EXPECT_GT(a.blocks, 4) << c.name << " " << p.pair << ": the image has noise to judge";
            EXPECT_EQ(a.noiselessMismatches, 0) << c.name << " " << p.pair;
            EXPECT_LT(a.meanZ2, meanZ2Limit(a.blocks)) << c.name << " " << p.pair << ": " << c.why;
            EXPECT_LT(a.maxAbsZ, 6.0) << c.name << " " << p.pair << ": " << c.why;
            if (c.tolerance <= 0.0) continue;
            // A small difference spread over the whole image hides among the blocks' z-scores;
            // the image means show it.
            const BlockStats& sa = stats[p.a];
            const BlockStats& sb = stats[p.b];
            const double difference = sa.imageSumMean - sb.imageSumMean;
            const double se = std::sqrt(sa.imageSumVarianceOfMean + sb.imageSumVarianceOfMean);
            const double allowed = c.tolerance * sb.imageSumMean + 4.0 * se;
            std::printf("%-24s %-14s image means %.4f vs %.4f: %+.2f %% +- %.2f %%, allowed +- %.2f %%\n", c.name,
                        p.pair, sa.imageSumMean, sb.imageSumMean, 100.0 * difference / sb.imageSumMean,
                        100.0 * se / sb.imageSumMean, 100.0 * allowed / sb.imageSumMean);
            EXPECT_LE(std::fabs(difference), allowed) << c.name << " " << p.pair << ": " << c.why;
        }
        return;
    }

    // The bound: 1, or the medium's white where the spectral conversion lifts a channel above 1.
    const C white = material->white();
    for (int mode = 0; mode < 3; ++mode) {
        const BlockStats& s = stats[mode];
        double worstZ = -1e30, worstMean = 0.0;
        for (std::size_t i = 0; i < s.mean.size(); ++i) {
            const double se = std::sqrt(s.varianceOfMean[i]);
            const double excess = s.mean[i] - std::max(1.0, double(white[int(i % 3)]));
            // A noiseless block is the sky itself, or a surface that gives back a fixed amount.
            const double z = se > 0.0 ? excess / se : (excess > 1e-4 ? 1e30 : 0.0);
            if (z > worstZ) {
                worstZ = z;
                worstMean = s.mean[i];
            }
        }
        std::printf("%-24s %-5s furnace: largest block z above 1 %.2f (block mean %.4f)\n", c.name,
                    kModeNames[mode], worstZ, worstMean);
        EXPECT_LE(worstZ, 4.0) << c.name << " " << kModeNames[mode] << ": block mean " << worstMean
                               << " above 1; " << c.why;
        if (c.check != Check::FurnaceWhite) continue;
        // Over the sphere's middle, where every pixel sees the medium.
        const int first = s.blocksX / 4, last = s.blocksX - first;
        for (int ch = 0; ch < 3; ++ch) {
            double sum = 0.0, var = 0.0;
            int n = 0;
            for (int by = first; by < last; ++by)
                for (int bx = first; bx < last; ++bx, ++n) {
                    const std::size_t i = std::size_t((by * s.blocksX + bx) * 3 + ch);
                    sum += s.mean[i];
                    var += s.varianceOfMean[i];
                }
            const double mean = sum / n, se = std::sqrt(var) / n;
            std::printf("%-24s %-5s channel %d: sphere %.4f +- %.4f, white %.4f\n", c.name, kModeNames[mode], ch, mean,
                        se, double(white[ch]));
            EXPECT_NEAR(mean, double(white[ch]), c.tolerance + 4.0 * se)
                << c.name << " " << kModeNames[mode] << " channel " << ch << ": " << c.why;
        }
    }
}

std::string caseName(const ::testing::TestParamInfo<PhysicsCase>& info) { return info.param.name; }

// Every sample file, in a lit scene and in a furnace.
const PhysicsCase kSampleCases[] = {
    {"WardFabric", sample("ward_fabric.orv"), SceneKind::LitSphere, Depth::Default, Check::Agreement, {32, 16, 8}, 0.0,
     "anisotropic Ward"},
    {"GgxSheenClearcoat", sample("ggx_sheen_clearcoat.orv"), SceneKind::LitSphere, Depth::Default, Check::Agreement,
     {32, 16, 8}, 0.0, "GGX, sheen and a mirror coat"},
    {"EpGgxTabulated", sample("ep_ggx_tabulated.orv"), SceneKind::LitSphere, Depth::Default, Check::Agreement,
     {32, 16, 8}, 0.0, "energy-preserving GGX, tabulated albedos"},
    {"EpGgxDassault", sample("ep_ggx_dassault.orv"), SceneKind::LitSphere, Depth::Default, Check::Agreement,
     {32, 16, 8}, 0.0, "energy-preserving GGX, fitted compensation"},
    {"LayeredCoat", sample("layered_coat.orv"), SceneKind::LitSphere, Depth::Default, Check::MisMatchesBsdf,
     {8, 16, 16}, 0.0, "a rough coat of roughness 0.05"},
    {"CarPaint", sample("car_paint.orv"), SceneKind::LitSphere, Depth::Default, Check::MisMatchesBsdf, {8, 16, 16},
     0.0, "the paint's coat of roughness 0.03"},
    {"VolumetricSpectral", sample("volumetric_spectral.orv"), SceneKind::LitSphere, Depth::Default,
     Check::MisMatchesLight, {32, 8, 32}, 0.0,
     "at the walk's last step nothing is traced: its light sample takes the full weight"},
    {"VolumetricSpectralDeep", sample("volumetric_spectral.orv"), SceneKind::LitSphere, Depth::Deep, Check::Agreement,
     {16, 16, 16}, 0.0, "far from the depth limit every mode finds the same light"},
    // The walk carries about 0.01 % of the image past depth 60 (measured against depth 390), so
    // the two images are held to their noise alone, with 0.1 % to spare.
    {"VolumetricSpectralDeepBsdf", sample("volumetric_spectral.orv"), SceneKind::LitSphere, Depth::Deep,
     Check::MisMatchesBsdf, {16, 64, 32}, 0.001,
     "far from the depth limit the walk's own rays find all the light that MIS finds"},

    {"WardFabricFurnace", sample("ward_fabric.orv"), SceneKind::Furnace, Depth::Deep, Check::FurnaceBound, {8, 8, 8},
     0.0, "a Ward lobe reflects no more than arrives"},
    {"GgxSheenClearcoatFurnace", sample("ggx_sheen_clearcoat.orv"), SceneKind::Furnace, Depth::Deep,
     Check::FurnaceBound, {8, 8, 8}, 0.0, "coat, sheen and GGX together stay below 1"},
    {"EpGgxTabulatedFurnace", sample("ep_ggx_tabulated.orv"), SceneKind::Furnace, Depth::Deep, Check::FurnaceBound,
     {8, 8, 8}, 0.0, "energy compensation adds no energy"},
    {"EpGgxDassaultFurnace", sample("ep_ggx_dassault.orv"), SceneKind::Furnace, Depth::Deep, Check::FurnaceBound,
     {8, 8, 8}, 0.0, "energy compensation adds no energy"},
    {"LayeredCoatFurnace", sample("layered_coat.orv"), SceneKind::Furnace, Depth::Deep, Check::FurnaceBound,
     {64, 8, 8}, 0.0, "a layered coat over GGX"},
    {"CarPaintFurnace", sample("car_paint.orv"), SceneKind::Furnace, Depth::Deep, Check::FurnaceBound, {64, 8, 8}, 0.0,
     "the paint's coat reflects once, not once in the coat and again in the paint under it"},
    {"WardFabricGrazing", sample("ward_fabric.orv"), SceneKind::GrazingFurnace, Depth::Deep, Check::FurnaceBound,
     {8, 8, 8}, 0.0, "at grazing views too"},
    {"GgxSheenClearcoatGrazing", sample("ggx_sheen_clearcoat.orv"), SceneKind::GrazingFurnace, Depth::Deep,
     Check::FurnaceBound, {8, 8, 8}, 0.0, "a coat's Fresnel rises to 1 at grazing views; what it reflects the rest loses"},
    {"EpGgxTabulatedGrazing", sample("ep_ggx_tabulated.orv"), SceneKind::GrazingFurnace, Depth::Deep,
     Check::FurnaceBound, {8, 8, 8}, 0.0, "compensation at grazing views"},
    {"EpGgxDassaultGrazing", sample("ep_ggx_dassault.orv"), SceneKind::GrazingFurnace, Depth::Deep,
     Check::FurnaceBound, {8, 8, 8}, 0.0, "compensation at grazing views"},
    {"LayeredCoatGrazing", sample("layered_coat.orv"), SceneKind::GrazingFurnace, Depth::Deep, Check::FurnaceBound,
     {64, 8, 8}, 0.0, "a layered coat at grazing views"},
    {"CarPaintGrazing", sample("car_paint.orv"), SceneKind::GrazingFurnace, Depth::Deep, Check::FurnaceBound,
     {64, 8, 8}, 0.0, "the paint's coat reflects once: at grazing views a second coat reflection shows above 1"},
    {"VolumetricSpectralFurnace", sample("volumetric_spectral.orv"), SceneKind::Furnace, Depth::Deep,
     Check::FurnaceBound, {8, 8, 8}, 0.0, "an absorbing medium gives back less than arrives, never a negative pixel"},
};

INSTANTIATE_TEST_SUITE_P(Samples, RenderPhysics, ::testing::ValuesIn(kSampleCases), caseName);

// Variants that the samples do not show.
const PhysicsCase kVariantCases[] = {
    {"WardGiDepth0", sample("ward_fabric.orv"), SceneKind::LitSphere, Depth::Gi0, Check::MisMatchesLight, {8, 16, 8}, 0.0,
     "at gi depth 0 nothing is traced after the lobes: their light samples take the full weight"},
    {"WardGiDepth1", sample("ward_fabric.orv"), SceneKind::Corner, Depth::Gi1, Check::MisMatchesLight, {8, 4, 8}, 0.0,
     "at gi depth 1 the first bounce's continuation is not traced"},
    {"GgxSheenClearcoatGiDepth0", sample("ggx_sheen_clearcoat.orv"), SceneKind::LitSphere, Depth::Gi0,
     Check::MisMatchesLight, {8, 4, 8}, 0.0,
     "sheen and diffuse lobes untraced: their light samples take the full weight"},
    {"GgxSheenClearcoatGiDepth1", sample("ggx_sheen_clearcoat.orv"), SceneKind::Corner, Depth::Gi1,
     Check::MisMatchesLight, {8, 4, 8}, 0.0, "behind the mirror coat, the first bounce's continuation is not traced"},
    {"EpGgxTabulatedGiDepth0", sample("ep_ggx_tabulated.orv"), SceneKind::LitSphere, Depth::Gi0,
     Check::MisMatchesLight, {8, 4, 8}, 0.0, "compensated GGX untraced: its light samples take the full weight"},
    {"EpGgxTabulatedGiDepth1", sample("ep_ggx_tabulated.orv"), SceneKind::Corner, Depth::Gi1,
     Check::MisMatchesLight, {8, 4, 8}, 0.0,
     "compensated GGX one bounce deep: no glossy samples there, its light samples take the full weight"},
    {"EpGgxDassaultGiDepth0", sample("ep_ggx_dassault.orv"), SceneKind::LitSphere, Depth::Gi0, Check::MisMatchesLight,
     {8, 4, 8}, 0.0, "fitted compensation untraced: its light samples take the full weight"},
    {"EpGgxDassaultGiDepth1", sample("ep_ggx_dassault.orv"), SceneKind::Corner, Depth::Gi1, Check::MisMatchesLight,
     {8, 4, 8}, 0.0,
     "fitted compensation one bounce deep: no glossy samples there, its light samples take the full weight"},
    {"LayeredCoatGiDepth0", sample("layered_coat.orv"), SceneKind::LitSphere, Depth::Gi0, Check::MisMatchesLight,
     {8, 4, 8}, 0.0, "coat and base untraced: their light samples take the full weight"},
    {"CarPaintGiDepth0", sample("car_paint.orv"), SceneKind::LitSphere, Depth::Gi0, Check::MisMatchesLight, {8, 4, 8},
     0.0, "the paint's flakes untraced: their light samples take the full weight"},
    {"CarPaintGiDepth1", sample("car_paint.orv"), SceneKind::Corner, Depth::Gi1, Check::MisMatchesLight, {8, 4, 8},
     0.0, "the paint's coat and flakes: the first bounce's continuation is not traced"},
    // No layered coat in the corner: light samples alone meet its coat of roughness 0.05 under the
    // sky so rarely that their image converges only at about a thousand samples per pixel.
    {"TransmissivePane", fromFile(transmissivePane, "pane.orv"), SceneKind::Pane, Depth::Default, Check::Agreement,
     {8, 16, 8}, 0.0, "shadow rays see the pane's straight-through transmission, as traced rays do"},
    {"AlphaCutOut", fromFile(alphaCutOut, "cutout.orv"), SceneKind::Pane, Depth::Default, Check::Agreement, {8, 16, 8},
     0.0, "shadow rays pass the cut-out where traced rays do"},
    {"IndexMatchedWhiteMedium", fromFile([] { return whiteMedium(1.0f, 3.0f, false); }, "matched.orv"),
     SceneKind::Furnace, Depth::Deep, Check::FurnaceWhite, {32, 8, 32}, 0.01,
     "a non-absorbing medium behind no interface gives back all that arrives, in every mode"},
    {"IndexMatchedWhiteMediumDefaultDepth", fromFile([] { return whiteMedium(1.0f, 3.0f, false); }, "matched.orv"),
     SceneKind::Furnace, Depth::Default, Check::MisMatchesLight, {64, 8, 64}, 0.0,
     "where the walk stops at the depth limit, its last light samples take the full weight, so the modes still agree"},
    {"RoughIndexMatchedWhiteMedium", roughMedium(1.0f, 0.3f, 3.0f), SceneKind::Furnace, Depth::Deep,
     Check::FurnaceWhite, {32, 8, 32}, 0.01, "a rough boundary between equal indices is no boundary at all"},
    {"IndexMatchedWhiteMediumLit", fromFile([] { return whiteMedium(1.0f, 3.0f, false); }, "matched.orv"),
     SceneKind::LitSphere, Depth::Deep, Check::Agreement, {8, 8, 8}, 0.0,
     "light and BSDF sampling at scattering points agree"},
    {"ThinWhiteSpectralMedium", fromFile([] { return whiteMedium(1.5f, 0.1f, true); }, "thin.orv"),
     SceneKind::Furnace, Depth::Deep, Check::FurnaceWhite, {16, 16, 16}, 0.003,
     "band transmittance times band throughput, converted once: white comes out as the matrix's white"},
    {"RoughBoundaryMedium", roughMedium(1.5f, 0.3f), SceneKind::Furnace, Depth::Deep, Check::FurnaceBound, {8, 8, 8},
     0.0, "a rough boundary reflects and refracts no more than arrives"},
    {"RoughBoundaryMediumLit", roughMedium(1.5f, 0.3f), SceneKind::LitSphere, Depth::Deep, Check::Agreement,
     {8, 8, 8}, 0.0, "rough boundary: sampled and evaluated transport agree"},
};

INSTANTIATE_TEST_SUITE_P(Variants, RenderPhysics, ::testing::ValuesIn(kVariantCases), caseName);

}  // namespace
}  // namespace orv_test
