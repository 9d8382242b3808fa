// The physical checks of every model over its table of parameters and view angles.
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "BrdfChecks.h"
#include "brdf/CharlieSheen.h"
#include "brdf/GGX.h"
#include "ModelCases.h"

namespace orv_test {
namespace {

using CaseAndView = std::tuple<ModelCase, ViewCase>;

// Seed from the test's name, so each case draws its own deterministic stream.
std::uint64_t seedFor(const std::string& name) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : name) h = (h ^ ch) * 1099511628211ull;
    return h;
}

std::string caseName(const testing::TestParamInfo<CaseAndView>& info) {
    return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

// ---------------------------------------------------------------- sampling density

class SamplingDensity : public testing::TestWithParam<CaseAndView> {};

// Every sampler against the density its model reports: chi-square at the 1 % level
// for the whole family of tests (Sidak), and the density integrates to one.
TEST_P(SamplingDensity, ChiSquareAndUnitIntegral) {
    const ModelCase& mc = std::get<0>(GetParam());
    const ViewCase& view = std::get<1>(GetParam());
    ChiSquareOptions opt;
    opt.seed = seedFor(mc.name + view.name);
    const ChiSquareResult r = chiSquareTest(*mc.model, mc.params, view.wo, opt);
    ASSERT_TRUE(r.failure.empty()) << r.failure;
    const int tests = int(samplingCases().size() * viewGrid().size());
    EXPECT_GT(r.pValue, sidakLevel(0.01, tests))
        << "chi-square " << r.statistic << " with " << r.degreesOfFreedom << " dof; " << r.histogram;
    // Over the upper hemisphere the density holds the drawn directions that the sampler
    // keeps; the rest of the unit mass is the share it draws below the horizon.
    EXPECT_NEAR(r.upperIntegral + r.belowFraction, 1.0, 3e-3) << r.histogram;
}

INSTANTIATE_TEST_SUITE_P(Models, SamplingDensity,
                         testing::Combine(testing::ValuesIn(samplingCases()), testing::ValuesIn(viewGrid())),
                         caseName);

// ---------------------------------------------------------------- eval against sample

class EvalMatchesSample : public testing::TestWithParam<CaseAndView> {};

// For every drawn direction with a positive density, eval reports the same density
// and a value equal to weight * density.
TEST_P(EvalMatchesSample, ValueIsWeightTimesDensity) {
    const ModelCase& mc = std::get<0>(GetParam());
    const ViewCase& view = std::get<1>(GetParam());
    const ConsistencyResult r = checkEvalMatchesSample(*mc.model, mc.params, view.wo, 4000, 77);
    EXPECT_EQ(r.mismatches, 0) << r.firstMismatch;
    EXPECT_GT(r.accepted, 0);
}

INSTANTIATE_TEST_SUITE_P(Models, EvalMatchesSample,
                         testing::Combine(testing::ValuesIn(samplingCases()), testing::ValuesIn(viewGrid())),
                         caseName);
INSTANTIATE_TEST_SUITE_P(EnergyPreserving, EvalMatchesSample,
                         testing::Combine(testing::ValuesIn(energyPreservingCases()), testing::ValuesIn(viewGrid())),
                         caseName);

// ---------------------------------------------------------------- reciprocity

class Reciprocity : public testing::TestWithParam<ModelCase> {};

// Every model here is reciprocal: its single-scattering lobes are symmetric, and the
// energy-compensation terms are symmetric in the two cosines.
TEST_P(Reciprocity, SwappingDirectionsKeepsTheBrdf) {
    const ModelCase& mc = GetParam();
    const ReciprocityResult r = checkReciprocity(*mc.model, mc.params, 2000, 99);
    EXPECT_EQ(r.mismatches, 0) << r.firstMismatch;
}

std::string modelName(const testing::TestParamInfo<ModelCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Models, Reciprocity, testing::ValuesIn(samplingCases()), modelName);
INSTANTIATE_TEST_SUITE_P(EnergyPreserving, Reciprocity, testing::ValuesIn(energyPreservingCases()), modelName);

// ---------------------------------------------------------------- power of the checks

namespace brdf = plugins::common::brdf;

// Isotropic GGX reporting D(h) / (4 c), without the cos(theta_h) its sampler draws with.
class GGXDensityWithoutHalfVectorCosine : public brdf::IsotropicGGXBRDF<V, C, float> {
public:
    void eval(C& result, const Params* params, const V& wo, const V& wi, C& fresnel, float& pdf) const override {
        brdf::IsotropicGGXBRDF<V, C, float>::eval(result, params, wo, wi, fresnel, pdf);
        V h = MARVESK::brdf::halfVectorSum(wo, wi);
        MARVESK::brdf::normalizeInPlace(h);
        pdf = std::fabs(h.z) > 1e-6f ? pdf / std::fabs(h.z) : 0.0f;
    }
};

// Uniform sheen sampling reporting 1 / (4 pi) for its hemisphere of directions.
class SheenDensityOverTheWholeSphere : public brdf::OrvBRDFModelT<V, C, float> {
public:
    void eval(C& result, const Params* params, const V& wo, const V& wi, C& fresnel, float& pdf) const override {
        sheen_.eval(result, params, wo, wi, fresnel, pdf);
        pdf = MARVESK::brdf::kInvFourPi;
    }
    void sample(V& direction, const Params* params, const float* u, const V& wo, C& fresnel, float& pdf,
                C& weight) const override {
        sheen_.sample(direction, params, u, wo, fresnel, pdf, weight);
    }

private:
    brdf::CharlieSheenBRDF<V, C, float> sheen_{true};
};

// Densities that leave out part of what their samplers do must fail the chi-square
// test; the harness would otherwise not be a judge of them.
TEST(ChecksRejectWrongDensities, DensitiesThatMissTheirSamplersFail) {
    const double level = sidakLevel(0.01, int(samplingCases().size() * viewGrid().size()));
    ChiSquareOptions opt;
    opt.samples = 50000;
    const GGXDensityWithoutHalfVectorCosine ggx;
    for (const ViewCase& view : viewGrid()) {
        const ChiSquareResult r = chiSquareTest(ggx, whiteParams(0.5f), view.wo, opt);
        EXPECT_LT(r.pValue, level) << view.name << ": " << r.histogram;
    }
    const SheenDensityOverTheWholeSphere sheen;
    Params p = whiteParams(0.5f);
    const ChiSquareResult r = chiSquareTest(sheen, p, viewGrid()[1].wo, opt);
    EXPECT_LT(r.pValue, level) << r.histogram;
    EXPECT_NEAR(r.upperIntegral, 0.5, 1e-3);
}

}  // namespace
}  // namespace orv_test
