// The sample materials' BSDFs through the physical checks of the models, by way of the
// renderer's interface (BsdfAdapter.h): each lobe's traced samples follow the density that the
// BSDF's light weights assume (chi-square), a sample's weight times its density is the value
// the light evaluation gives for its direction, and the mean weight under a white sky is the
// albedo that the light evaluation integrates to. Frames, normal maps and the clear coat are
// the BSDF's own, so a light path and a sampled path that disagree anywhere show here.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "BsdfAdapter.h"
#include "ModelCases.h"
#include "SvbrdfMaterials.h"

namespace orv_test {
namespace {

constexpr int kSpecular = 0x3223AC2;
constexpr int kDiffuse = 0x3223AC3;
constexpr int kCoat = 0x6763223;

struct LobeCase {
    const char* file;
    const char* lobe;
    int flags, sampleId;
    // Textures dropped or replaced so that the lobe is the only one the flags select.
    std::function<void(w::File&)> isolate;
    const char* why;
};

inline void PrintTo(const LobeCase& c, std::ostream* os) { *os << c.file << " " << c.lobe; }

void noChange(w::File&) {}
void noSheen(w::File& f) { dropTexture(f, "SheenColor"); }
// A smooth outer coat is a mirror: no light lobe of its own under the specular flag.
void smoothCoat(w::File& f) {
    for (auto& layer : rootOf(f).layers)
        for (auto& t : layer.textures)
            if (t.name == "SpecularRoughness") t = fixtures::constantTexture("SpecularRoughness", 1, {0.0f});
}
void blackBaseSpecular(w::File& f) {
    for (auto& layer : rootOf(f).layers)
        for (auto& t : layer.textures)
            if (t.name == "SpecularColor") t = fixtures::constantTexture("SpecularColor", 3, {0.0f, 0.0f, 0.0f});
}

std::vector<LobeCase> lobeCases() {
    return {
        {"ward_fabric.orv", "specular", 2, kSpecular, noChange, "anisotropic Ward under a normal map"},
        {"ward_fabric.orv", "diffuse", 1, kDiffuse, noChange, "Lambert under a normal map"},
        {"ggx_sheen_clearcoat.orv", "specular", 2, kSpecular, noSheen, "GGX through a refracting mirror coat"},
        {"ggx_sheen_clearcoat.orv", "diffuse", 1, kDiffuse, noSheen, "diffuse through a refracting coat"},
        {"ep_ggx_tabulated.orv", "specular", 2, kSpecular, noChange, "energy-preserving GGX, tabulated albedos"},
        {"ep_ggx_dassault.orv", "specular", 2, kSpecular, noChange, "energy-preserving GGX, Dassault"},
        {"layered_coat.orv", "specular", 2, kSpecular, smoothCoat, "GGX under the layered coat's refraction"},
        {"layered_coat.orv", "coat", 2, kCoat, blackBaseSpecular, "the rough coat's own lobe"},
        {"car_paint.orv", "specular", 2, kSpecular, noChange, "the decoder's lobe beneath a car-paint coat"},
    };
}

class BsdfPhysics : public ::testing::TestWithParam<LobeCase> {
protected:
    fixtures::TempDir dir;
};

TEST_P(BsdfPhysics, LobeSamplesFollowTheLightWeightsDensity) {
    const LobeCase& c = GetParam();
    w::File file = sampleFile(c.file);
    c.isolate(file);
    auto m = loadMaterial(dir, file, c.file);
    ASSERT_TRUE(m) << c.file;
    m->initBSDFPools(1);
    {
        BsdfLobeAdapter adapter([&](const VRayContext& rc) { return m->createBSDF(rc, rc.isect.uvw, nullptr); },
                                [&](const VRayContext& rc, VUtils::BSDFSampler* b) { m->releaseBSDF(rc, b); },
                                c.flags, c.sampleId);
        const Params unused = whiteParams(0.5f);
        const std::vector<ViewCase> views = viewGrid();
        const double level = sidakLevel(0.01, int(views.size() * lobeCases().size()));
        for (const ViewCase& view : views) {
            ChiSquareOptions opt;
            opt.samples = 100000;
            const ChiSquareResult chi = chiSquareTest(adapter, unused, view.wo, opt);
            ASSERT_TRUE(chi.failure.empty()) << c.why << ": " << chi.failure << "; " << chi.histogram;
            EXPECT_GT(chi.pValue, level) << c.why << ", " << view.name << ": " << chi.histogram;

            const ConsistencyResult k = checkEvalMatchesSample(adapter, unused, view.wo, 2000, 5, 5e-3);
            EXPECT_GT(k.accepted, 0) << c.why << ", " << view.name;
            EXPECT_EQ(k.mismatches, 0) << c.why << ", " << view.name << ": " << k.firstMismatch;

            const AlbedoEstimate e = estimateAlbedo(adapter, unused, view.wo, 128, 9);
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_LE(e.mean[ch] - 3.0 * e.standardError[ch], 1.0) << c.why << ", " << view.name;
        }
    }
    m->freeBSDFPools();
}

std::string lobeName(const ::testing::TestParamInfo<LobeCase>& info) {
    std::string s = std::string(info.param.file) + "_" + info.param.lobe;
    s = s.substr(0, s.find('.')) + "_" + info.param.lobe;
    for (char& ch : s)
        if (ch == '_' || ch == '.') ch = 'X';
    return s;
}

INSTANTIATE_TEST_SUITE_P(SampleMaterials, BsdfPhysics, ::testing::ValuesIn(lobeCases()), lobeName);

}  // namespace
}  // namespace orv_test
