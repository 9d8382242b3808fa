// Car paint as the renderer sees it: the SVBRDF BSDF with its mirror coat over the decoder's
// paint, loaded through the material base. Its directional albedo is the quadrature of
// `evaluate` over the hemisphere of light directions (no density of the BSDF involved) plus the
// weight of the coat's traced mirror ray under a white sky (a delta: its weight is its whole
// value). The coat reflects Schlick's F of the view; the paint beneath gets only what the coat
// lets through, so it reflects at most 1 - F, and coat and paint together at most 1, up to the
// most grazing view the renderer shades.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "BsdfAdapter.h"
#include "HemisphereQuadrature.h"
#include "ModelCases.h"
#include "SvbrdfMaterials.h"

namespace orv_test {
namespace {

constexpr int kSpecular = 0x3223AC2;
constexpr int kCoat = 0x6763223;
constexpr int kSpecularAndCoatFlags = 2;
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// One colour channel of a model, answered in every channel (the quadrature integrates channel 0).
class ChannelOf : public Model {
public:
    ChannelOf(const Model& inner, int channel) : inner_(inner), channel_(channel) {}
    void eval(C& result, const Params* p, const V& wo, const V& wi, C& fresnel, float& pdf) const override {
        inner_.eval(result, p, wo, wi, fresnel, pdf);
        result = C(result[channel_]);
    }
    void sample(V& direction, const Params* p, const float* u, const V& wo, C& fresnel, float& pdf,
                C& weight) const override {
        inner_.sample(direction, p, u, wo, fresnel, pdf, weight);
        weight = C(weight[channel_]);
    }
    void albedo(C& result, const Params*, const V&, const V&) const override { result = C(0.0f); }

private:
    const Model& inner_;
    int channel_;
};

w::File whitePaint() {
    // The brightest paint the format holds: white base and white flakes, which the decoding
    // library scales down to a sum of one beneath the coat.
    w::File f = sampleFile("car_paint.orv");
    for (auto& p : rootOf(f).properties) {
        if (p.name == w::carpaint::kBaseColor) p = w::Property::makeFloat3(w::carpaint::kBaseColor, 1, 1, 1);
        if (p.name == w::carpaint::kFlakeColor) p = w::Property::makeFloat3(w::carpaint::kFlakeColor, 1, 1, 1);
    }
    return f;
}

struct PaintCase {
    const char* name;
    w::File file;
    // Whether coat and paint together are bounded by 1 at the shading point. The sample's coat
    // normal map tilts the coat against the paint's normal: at a grazing view the coat's local
    // Fresnel exceeds the one at the paint's normal, and beneath a white paint at the energy
    // limit the sum may exceed 1 there by that difference; only the paint's share is bounded.
    bool totalBounded;
};

w::File withoutCoatNormals(w::File f) {
    dropTexture(f, "ClearcoatNormal");
    return f;
}

// Schlick's reflectance of a smooth coat of index 1.5 (the samples' coat) at the view's cosine.
double coatFresnel(double cosTheta) {
    const double f0 = 0.04;
    return f0 + (1.0 - f0) * std::pow(1.0 - cosTheta, 5.0);
}

class CarPaintAlbedo : public ::testing::Test {
protected:
    fixtures::TempDir dir;
};

TEST_F(CarPaintAlbedo, CoatAndPaintTogetherReflectNoMoreThanArrives) {
    const PaintCase cases[] = {
        {"car_paint.orv", sampleFile("car_paint.orv"), true},
        {"white_flat.orv", withoutCoatNormals(whitePaint()), true},
        {"white_paint.orv", whitePaint(), false},
    };
    const double views[] = {0.0, 30.0, 60.0, 75.0, 85.0, 89.0, 89.5};
    const QuadratureOptions quadrature;
    // Bound on the quadrature's own error over the hemisphere (per-cell tolerance over 768
    // cells, with room for the smooth lobes it resolves well).
    constexpr double kQuadratureSlack = 2e-4;
    for (const PaintCase& c : cases) {
        auto m = loadMaterial(dir, c.file, c.name);
        ASSERT_TRUE(m) << c.name;
        ASSERT_EQ(m->coatIor, 1.5f) << c.name << ": the sample's coat must be there to be counted";
        m->initBSDFPools(1);
        {
            auto acquire = [&](const VRayContext& rc) { return m->createBSDF(rc, rc.isect.uvw, nullptr); };
            auto release = [&](const VRayContext& rc, VUtils::BSDFSampler* b) { m->releaseBSDF(rc, b); };
            BsdfLobeAdapter paint(acquire, release, kSpecularAndCoatFlags, kSpecular);
            paint.densityInEval = false;
            BsdfLobeAdapter coat(acquire, release, kSpecularAndCoatFlags, kCoat);
            const Params unused = whiteParams(0.5f);
            for (double theta : views) {
                const V wo = directionFromAngles(theta * kDegree, 0.7);
                const float u[3] = {0.5f, 0.5f, 0.5f};
                V mirror;
                C fresnel, coatWeight;
                float coatPdf = 0.0f;
                coat.sample(mirror, &unused, u, wo, fresnel, coatPdf, coatWeight);
                const double passed = 1.0 - coatFresnel(std::cos(theta * kDegree));
                for (int k = 0; k < 3; ++k) {
                    const double beneath = hemisphereAlbedo(ChannelOf(paint, k), unused, wo, quadrature);
                    const double total = beneath + double(coatWeight[k]);
                    if (k == 2)
                        std::printf("%-16s view %5.1f deg  coat %.4f  paint %.4f  total %.4f\n", c.name, theta,
                                    double(coatWeight[k]), beneath, total);
                    const std::string where = std::string(c.name) + " at " + std::to_string(theta) +
                                              " deg, channel " + std::to_string(k);
                    EXPECT_GT(coatWeight[k], 0.0f) << where << ": the coat reflects";
                    EXPECT_LE(beneath, passed + kQuadratureSlack) << where << ": the paint gets what the coat passes";
                    if (c.totalBounded) {
                        EXPECT_LE(total, 1.0 + kQuadratureSlack)
                            << where << ": coat " << coatWeight[k] << " + paint " << beneath;
                    }
                }
            }
        }
        m->freeBSDFPools();
    }
}

}  // namespace
}  // namespace orv_test
