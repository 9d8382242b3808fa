// The rays the volumetric BSDF hands to the renderer and what it writes into the render
// elements, against values worked out by hand: kinds and flags of reflected, refracted and
// scattered rays, the view-negation flag in the Fresnel choice, internal reflection at a smooth
// and at a rough boundary seen from inside the medium, and the element values of each branch.
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "BrdfChecks.h"
#include "BsdfFixtures.h"
#include "RecordingChannels.h"
#include "bsdf/OrvBSDFVolumetric.h"
#include "bsdf/RenderElements.h"
#include "bsdf/VolumetricBlockFill.h"
#include "transmission/CCTransmissionModel.h"

namespace orv_test {
namespace {

using VUtils::OrvBSDFVolumetric;
constexpr double kPi = 3.14159265358979323846;

struct Medium {
    std::vector<float> sigmaA, sigmaS;
    void sampleSigma(float, float, std::vector<float>& a, std::vector<float>& s) const {
        a = sigmaA;
        s = sigmaS;
    }
};

// The stub renderer, recording every child it hands out and every ray it traces or searches
// along. Rays inside the medium find its far side at `exitDistance` (none when not positive);
// direct light at a scattering point is `lightAtPoint` per call.
class RecordingCore : public StubCore {
public:
    struct Ray {
        int kind = 0;
        std::uint64_t flags = 0;
        float invSelect = 0.0f;
        V direction, normal;
    };
    std::vector<Ray> spawned, traced, searched;
    float exitDistance = -1.0f;
    C lightAtPoint{0.0f};
    struct LightCall {
        V normal;
        std::uint32_t flags2;
        float distance;
    };
    std::vector<LightCall> lightCalls;

    VRayContext* newChild(const VRayContext& parent, int rayKind, const C& weight, std::uint64_t rayFlags,
                          const V& normal) override {
        spawned.push_back(Ray{rayKind, rayFlags, 0.0f, V(0.0f), normal});
        return StubCore::newChild(parent, rayKind, weight, rayFlags, normal);
    }
    void traceRay(VRayContext& rc) override {
        traced.push_back(Ray{rc.ray.rayKind, rc.ray.rayFlags, rc.ray.invSelectProbability, rc.ray.dir, V(0.0f)});
        StubCore::traceRay(rc);
    }
    bool findIntersection(const VRayContext& rc, VUtils::IntersectionData& isect) override {
        // A search starts from the child's own, empty record.
        if (isect.wpointCoeff == 0.0f)
            searched.push_back(Ray{rc.ray.rayKind, rc.ray.rayFlags, rc.ray.invSelectProbability, rc.ray.dir, V(0.0f)});
        if (!(exitDistance > 0.0f) || exitDistance >= rc.ray.maxDist) return false;
        isect = VUtils::IntersectionData();
        isect.hit = true;
        isect.wpointCoeff = exitDistance;
        isect.point = isect.wpoint = rc.ray.origin + rc.ray.dir * exitDistance;
        isect.faceNormal = rc.ray.dir;  // the far side faces the way out
        return true;
    }
    C directLight(VRayContext& rc, VUtils::BRDFSampler&) override {
        lightCalls.push_back(LightCall{rc.normal, rc.isect.flags2, rc.isect.wpointCoeff});
        return lightAtPoint;
    }
};

struct Boundary {
    float ior = 1.5f;
    C coatTransmissionColor{1.0f};
    Medium medium{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    float worldUnit = 0.5f;
    // A rough boundary: the inner and outer roughness of the layered coat's GGX transmission.
    float innerRoughness = 0.0f, outerRoughness = 0.0f;
};

const plugins::common::transmission::RefractiveCCTModelOrv18<V, C, float> kLayeredCoat{};

// The BSDF at a boundary with outward normal n seen along f, set up as the material sets it up
// (the block's coat normal on the viewer's side, both back-side indicators set from behind).
void setUp(OrvBSDFVolumetric& bsdf, VRayContext& rc, const Boundary& b) {
    VUtils::fillVolumetricBlock(bsdf, b.medium, 0.0f, 0.0f, b.worldUnit, 0.0f);
    bsdf.block.coatIor = b.ior;
    bsdf.block.coatTransmissionColor = b.coatTransmissionColor;
    if (b.innerRoughness > 0.0f || b.outerRoughness > 0.0f) {
        bsdf.block.coatTransmissionKind = VUtils::LayeredSvbsdf;
        bsdf.block.coatTransmission = &kLayeredCoat;
        bsdf.block.coatRefraction = true;
        bsdf.block.transmissionRoughness = b.innerRoughness;
        bsdf.block.coatRoughness = b.outerRoughness;
    }
    const bool behind = VUtils::simd::dot(rc.ray.dir, rc.normal) > 0.0f;
    rc.backside = rc.realBackside = behind ? 1 : 0;
    bsdf.block.coatNormal = behind ? -rc.normal : rc.normal;
    bsdf.setup(rc, nullptr);
}

// Travelling towards a surface of normal +z at theta degrees from it, from outside (down) or
// from inside the medium (up).
V towardsSurface(double thetaDeg, bool fromInside) {
    const double t = thetaDeg * kPi / 180.0;
    return V(float(std::sin(t)), 0.0f, float(fromInside ? std::cos(t) : -std::cos(t)));
}

// Unpolarised Fresnel reflectance from index n1 into n2 at incidence theta (textbook form).
double textbookFresnel(double n1, double n2, double thetaDeg) {
    const double ti = thetaDeg * kPi / 180.0, cosI = std::cos(ti);
    const double sinT = n1 / n2 * std::sin(ti);
    if (sinT >= 1.0) return 1.0;
    const double cosT = std::sqrt(1.0 - sinT * sinT);
    const double rs = (n1 * cosI - n2 * cosT) / (n1 * cosI + n2 * cosT);
    const double rp = (n1 * cosT - n2 * cosI) / (n1 * cosT + n2 * cosI);
    return 0.5 * (rs * rs + rp * rp);
}

// A context seed whose first random number (the reflect-or-refract choice) is below or at or
// above the given reflectance, found by search (the renderer's numbers are a function of seed).
std::uint64_t seedChoosing(bool reflect, float F) {
    for (std::uint64_t seed = 1; seed < 100000; ++seed) {
        VUtils::RandomState s;
        s.seed = seed;
        if ((s.next() < F) == reflect) return seed;
    }
    return 0;
}

VUtils::RenderSettings shallowSettings(int reflectRefractDepth) {
    VUtils::RenderSettings s;
    s.maxReflectDepth = s.maxRefractDepth = reflectRefractDepth;
    s.maxGIDepth = 3;
    return s;
}

// ---------------------------------------------------------------- child rays

TEST(VolumetricRays, ChildKindsFlagsAndSelectionProbabilities) {
    const V n(0, 0, 1);
    struct Case {
        double thetaDeg;
        bool fromInside, reflect;
        float exit;
        int kind;
        std::uint64_t spawnFlags, tracedFlags;
        bool spawnsAlongMinusNormal;
        const char* why;
    };
    const Case cases[] = {
        {30.0, false, true, -1.0f, 1, 0x1002, 0x9002, false,
         "a reflection off the outside: kind 1, reflection flags, leaves the surface (0x8000)"},
        {20.0, true, false, -1.0f, 1, 0x1004, 0x9004, false,
         "a refraction out of the medium: kind 1, refraction flags, leaves the surface"},
        {30.0, false, false, -1.0f, 3, 0x1004, 0x1004, true,
         "a refraction into the medium starts the walk: kind 3, refraction flags, spawned along -normal"},
        {60.0, true, true, -1.0f, 3, 0x1002, 0x1002, true,
         "total internal reflection (F = 1) goes on in the medium: kind 3, reflection flags"},
    };
    for (const Case& c : cases) {
        RecordingCore core;
        core.renderSettings = shallowSettings(5);
        const V f = towardsSurface(c.thetaDeg, c.fromInside);
        VRayContext rc = contextAt(core, nullptr, nullptr, f, n);
        rc.gnormal = VUtils::simd::normalize(V(0.1f, 0.0f, 1.0f));  // second normal apart from the first
        const double F = c.fromInside ? textbookFresnel(1.5, 1.0, c.thetaDeg) : textbookFresnel(1.0, 1.5, c.thetaDeg);
        rc.rng.seed = F >= 1.0 ? 1 : seedChoosing(c.reflect, float(F));
        ASSERT_NE(rc.rng.seed, 0u) << c.why;
        OrvBSDFVolumetric bsdf;
        setUp(bsdf, rc, Boundary{});
        ASSERT_NEAR(bsdf.fresnelReflectance, F, 1e-5) << c.why;
        core.exitDistance = c.exit;
        bsdf.traceForward(rc, 1);
        ASSERT_EQ(core.spawned.size(), 1u) << c.why;
        ASSERT_EQ(core.traced.size(), 1u) << c.why;
        EXPECT_EQ(core.spawned[0].kind, c.kind) << c.why;
        EXPECT_EQ(core.spawned[0].flags, c.spawnFlags) << c.why;
        EXPECT_EQ(core.traced[0].flags, c.tracedFlags) << c.why;
        const V expectedNormal = c.spawnsAlongMinusNormal ? -rc.normal : rc.gnormal;
        EXPECT_LT(VUtils::simd::length(core.spawned[0].normal - expectedNormal), 1e-6f) << c.why;
        const double q = c.reflect ? F : 1.0 - F;
        EXPECT_NEAR(core.traced[0].invSelect, 1.0 / q, 1e-4 / q) << c.why;
    }
}

// Inside a dense scattering medium every flight scatters: the ray from the scattering point is
// kind 3 with the scattered-ray flags, and 1 / its selection probability is the density of the
// flight that led there, sigma exp(-sigma s) for one scattering colour (s in medium units).
TEST(VolumetricRays, ScatteredRaysCarryTheirFlagsAndFlightDensity) {
    RecordingCore core;
    core.renderSettings = shallowSettings(3);  // the walk goes two levels deep
    core.exitDistance = 1.0f;
    const V n(0, 0, 1);
    VRayContext rc = contextAt(core, nullptr, nullptr, towardsSurface(0.0, false), n);
    OrvBSDFVolumetric bsdf;
    Boundary b;
    b.ior = 1.0f;  // nothing reflects
    const float sigma = 40.0f;
    b.medium = Medium{{0.0f, 0.0f, 0.0f}, {sigma, sigma, sigma}};
    setUp(bsdf, rc, b);
    bsdf.traceForward(rc, 1);
    // Level one: the refracted ray; level two: the scattered ray, searched for its exit.
    ASSERT_EQ(core.searched.size(), 2u);
    EXPECT_EQ(core.searched[0].kind, 3);
    EXPECT_EQ(core.searched[0].flags, 0x1004u);
    EXPECT_EQ(core.searched[1].kind, 3);
    EXPECT_EQ(core.searched[1].flags, 0x800010u);
    ASSERT_EQ(core.lightCalls.size(), 2u) << "one light call at each of the two scattering points";
    for (const RecordingCore::LightCall& call : core.lightCalls)
        EXPECT_EQ(VUtils::simd::lengthSqr(call.normal), 0.0f) << "a point inside the medium has no normal";
    const double s = core.lightCalls[0].distance * 2.0 * b.worldUnit;
    ASSERT_GT(s, 0.0);
    const double density = sigma * std::exp(-sigma * s);
    EXPECT_NEAR(core.searched[1].invSelect, 1.0 / density, 1e-3 / density);
    EXPECT_EQ(core.traced.size(), 0u) << "every flight scattered (optical depth 40), nothing traced on";
}

// ---------------------------------------------------------------- view negation (ray flag 8)

TEST(VolumetricRays, ViewNegationFlagTurnsTheFresnelDirection) {
    const V n(0, 0, 1);
    struct Case {
        double thetaDeg;
        bool fromInside, flag8;
        double F;
        const char* why;
    };
    const Case cases[] = {
        {60.0, true, false, 1.0, "from inside beyond the critical angle: total reflection"},
        {60.0, true, true, textbookFresnel(1.0, 1.5, 60.0), "flag 8 turns the view: the outside's reflectance"},
        {20.0, true, false, textbookFresnel(1.5, 1.0, 20.0), "from inside below the critical angle"},
        {20.0, true, true, textbookFresnel(1.0, 1.5, 20.0), "flag 8: the outside's reflectance at 20 degrees"},
        {60.0, false, true, textbookFresnel(1.0, 1.5, 60.0), "flag 8 on a view from outside changes nothing"},
    };
    for (const Case& c : cases) {
        StubCore core;
        VRayContext rc = contextAt(core, nullptr, nullptr, towardsSurface(c.thetaDeg, c.fromInside), n);
        if (c.flag8) rc.ray.rayFlags |= 8;
        OrvBSDFVolumetric bsdf;
        Boundary b;
        b.coatTransmissionColor = C(0.5f);
        setUp(bsdf, rc, b);
        EXPECT_NEAR(bsdf.fresnelReflectance, c.F, 1e-5) << c.why;
        EXPECT_NEAR(bsdf.getTransparency().r, 0.5 * (1.0 - c.F), 1e-5) << c.why;
    }
}

// With flag 8 a ray from inside beyond the critical angle draws its branch with the outside's
// reflectance, but the boundary still bends the real direction: the transmission finds no
// refracted direction and reflects inside with reflection flags, keeping the transmission's
// weight, the coat transmission colour (not 1, the weight of a reflection).
TEST(VolumetricRays, InternalReflectionInTheTransmissionBranchKeepsItsWeight) {
    const V n(0, 0, 1);
    RecordingCore core;
    core.renderSettings = shallowSettings(5);
    VRayContext rc = contextAt(core, nullptr, nullptr, towardsSurface(60.0, true), n);
    rc.ray.rayFlags |= 8;
    const double F = textbookFresnel(1.0, 1.5, 60.0);
    rc.rng.seed = seedChoosing(false, float(F));
    OrvBSDFVolumetric bsdf;
    Boundary b;
    b.coatTransmissionColor = C(0.5f, 0.25f, 1.0f);
    setUp(bsdf, rc, b);
    bsdf.traceForward(rc, 1);
    ASSERT_EQ(core.traced.size(), 1u);
    EXPECT_EQ(core.traced[0].flags, 0x1002u);
    EXPECT_EQ(core.traced[0].kind, 3) << "the mirror direction stays in the medium";
    const V mirror = towardsSurface(60.0, false);
    EXPECT_LT(VUtils::simd::length(core.traced[0].direction - mirror), 1e-5f);
    EXPECT_NEAR(core.traced[0].invSelect, 1.0 / (1.0 - F), 1e-4);
    EXPECT_NEAR(rc.result.color.r, 0.5f, 1e-5f);
    EXPECT_NEAR(rc.result.color.g, 0.25f, 1e-5f);
    EXPECT_NEAR(rc.result.color.b, 1.0f, 1e-5f);
}

// ---------------------------------------------------------------- rough boundary from inside

// Textbook GGX microfacet normal about +z: tan^2 theta = alpha^2 u / (1 - u), uniform azimuth.
V textbookGGXNormal(double alpha, double u1, double u2) {
    const double tan2 = alpha * alpha * u1 / (1.0 - u1);
    const double cosT = 1.0 / std::sqrt(1.0 + tan2), sinT = std::sqrt(std::max(0.0, 1.0 - cosT * cosT));
    const double phi = 2.0 * kPi * u2;
    return V(float(sinT * std::cos(phi)), float(sinT * std::sin(phi)), float(cosT));
}

// Smith's masking of one direction for GGX (textbook form), from the cosine to the macro normal.
double textbookSmithG1(double alpha, double cosTheta) {
    const double tan2 = (1.0 - cosTheta * cosTheta) / (cosTheta * cosTheta);
    return 2.0 / (1.0 + std::sqrt(1.0 + alpha * alpha * tan2));
}

// One sample of a rough dielectric boundary by the textbook: the microfacet normal m drawn with
// density D(m) cos(theta_m) on the viewer's side, a ray meeting it in proportion to its visible
// area (weight max(0, v.m) G1(v) / (v.n m.n), 0 for a facet facing away), reflection with the
// macro surface's probability F, else Snell's law about m (total internal reflection reflects);
// a direction on the wrong side of the macro surface for its event carries nothing.
struct FacetSample {
    V d;
    double weight;
};

FacetSample textbookRoughBoundary(const V& f, const V& viewerNormal, double alpha, double etaViewerOverFar,
                                  double F, Rng& rng) {
    const V local = textbookGGXNormal(alpha, rng.uniform(), rng.uniform());
    // Local +z is the viewer-side normal, which is +z or -z here.
    const V m = viewerNormal.z > 0.0f ? local : V(local.x, -local.y, -local.z);
    const double vn = -VUtils::simd::dot(f, viewerNormal), vm = -VUtils::simd::dot(f, m);
    const double mn = VUtils::simd::dot(m, viewerNormal);
    FacetSample s{f, 0.0};
    const bool reflect = rng.uniform() < F;
    if (vm <= 0.0) return s;
    bool crosses = false;
    if (reflect) {
        s.d = f + m * float(2.0 * vm);
    } else {
        const double sin2t = etaViewerOverFar * etaViewerOverFar * (1.0 - vm * vm);
        if (sin2t >= 1.0) {
            s.d = f + m * float(2.0 * vm);
        } else {
            s.d = f * float(etaViewerOverFar) + m * float(etaViewerOverFar * vm - std::sqrt(1.0 - sin2t));
            crosses = true;
        }
    }
    const bool viewerSide = VUtils::simd::dot(s.d, viewerNormal) > 0.0f;
    if (viewerSide == crosses) return s;
    s.weight = vm * textbookSmithG1(alpha, vn) / (vn * mn);
    return s;
}

// A rough boundary, seen from inside beyond the critical angle (every sample reflects, about
// the inner roughness) and from outside at a grazing angle (reflection and refraction), against
// the textbook sampling above: the sample weights summed per bin of the traced direction's
// cosine, over a grid of bins in [-1, 1], agree with the textbook's within their noise; samples
// the textbook gives no weight trace nothing and answer black. The medium's far side answers 1,
// and so does the sky.
TEST(VolumetricRays, RoughBoundaryTransportsLikeVisibleMicrofacets) {
    const V n(0, 0, 1);
    struct Case {
        double thetaDeg;
        bool fromInside;
        float ior, inner, outer;
        const char* why;
    };
    const Case cases[] = {
        {55.0, true, 1.5f, 0.3f, 0.05f,
         "from inside beyond the critical angle: the inner roughness, some reflections would leave"},
        {70.0, true, 1.5f, 0.6f, 0.05f, "rougher, more grazing: more facets face away, more would leave"},
        {80.0, false, 1.5f, 0.05f, 0.5f, "from outside at 80 degrees: facets facing away are not met"},
        {57.0, false, 1.0f, 0.05f, 0.6f, "equal indices: every ray passes straight, weight 1 on average"},
    };
    const int kBins = 16, kRuns = 20000, kReference = 400000;
    auto binOf = [&](const V& d) {
        const double c = std::max(-1.0, std::min(1.0, double(d.z)));
        return std::min(kBins - 1, int((c + 1.0) * 0.5 * kBins));
    };
    for (const Case& c : cases) {
        const V f = towardsSurface(c.thetaDeg, c.fromInside);
        const V viewerNormal = c.fromInside ? V(0, 0, -1) : V(0, 0, 1);
        const double alpha = c.fromInside ? c.inner : c.outer;
        const double etaViewerOverFar = c.fromInside ? c.ior : 1.0 / c.ior;
        const double F = c.ior == 1.0f ? 0.0
                                       : (c.fromInside ? textbookFresnel(c.ior, 1.0, c.thetaDeg)
                                                       : textbookFresnel(1.0, c.ior, c.thetaDeg));
        std::vector<double> expected(kBins, 0.0), expectedVar(kBins, 0.0);
        Rng rng(17);
        for (int i = 0; i < kReference; ++i) {
            const FacetSample s = textbookRoughBoundary(f, viewerNormal, alpha, etaViewerOverFar, F, rng);
            if (s.weight == 0.0) continue;
            const std::size_t b = std::size_t(binOf(s.d));
            expected[b] += s.weight * kRuns / kReference;
            expectedVar[b] += s.weight * s.weight * (double(kRuns) / kReference) * (double(kRuns) / kReference);
        }
        std::vector<double> observed(kBins, 0.0), observedVar(kBins, 0.0);
        int untraced = 0;
        for (int run = 0; run < kRuns; ++run) {
            RecordingCore core;
            core.renderSettings = shallowSettings(5);
            core.environment = C(1.0f);
            core.exitDistance = 1.0f;
            VRayContext rc = contextAt(core, nullptr, nullptr, f, n);
            rc.rng.seed = std::uint64_t(run) * 2654435761u + 3u;
            OrvBSDFVolumetric bsdf;
            Boundary b;
            b.ior = c.ior;
            b.innerRoughness = c.inner;
            b.outerRoughness = c.outer;
            setUp(bsdf, rc, b);
            ASSERT_FALSE(bsdf.traceDisabled) << c.why;
            bsdf.traceForward(rc, 1);
            const double w = rc.result.color.r;
            ASSERT_TRUE(std::isfinite(w)) << c.why;
            if (core.traced.empty()) {
                ++untraced;
                EXPECT_EQ(w, 0.0) << c.why << ": a sample that traces nothing carries nothing";
                EXPECT_EQ(rc.result.alpha.r, 1.0f) << c.why << ": the boundary still covers the pixel";
                continue;
            }
            const std::size_t bin = std::size_t(binOf(core.traced[0].direction));
            observed[bin] += w;
            observedVar[bin] += w * w;
        }
        double worst = 0.0, total = 0.0, totalExpected = 0.0;
        int worstBin = -1;
        for (int k = 0; k < kBins; ++k) {
            const double var = observedVar[std::size_t(k)] + expectedVar[std::size_t(k)];
            total += observed[std::size_t(k)];
            totalExpected += expected[std::size_t(k)];
            if (!(var > 0.0)) continue;
            const double z = std::fabs(observed[std::size_t(k)] - expected[std::size_t(k)]) / std::sqrt(var);
            if (z > worst) worst = z, worstBin = k;
        }
        // 16 bins: a |z| beyond 4.5 has a chance well below 1e-3 under agreement.
        EXPECT_LT(worst, 4.5) << c.why << ": bin " << worstBin << " observed " << observed[std::size_t(std::max(0, worstBin))]
                              << ", textbook " << expected[std::size_t(std::max(0, worstBin))];
        EXPECT_NEAR(total / kRuns, totalExpected / kRuns, 0.02) << c.why << ": mean weight";
        if (c.ior == 1.0f) {
            EXPECT_NEAR(total / kRuns, 1.0, 0.02) << c.why;
        }
        if (c.fromInside) {
            EXPECT_GT(untraced, 0) << c.why << ": some reflections would leave the medium";
        }
    }
}

// ---------------------------------------------------------------- render elements

struct ElementSums {
    std::map<int, C> sum;
    C at(int alias) const {
        auto it = sum.find(alias);
        return it == sum.end() ? C(0.0f) : it->second;
    }
};

ElementSums sumsOf(const ElementLog& log) {
    ElementSums s;
    for (const ElementWrite& w : log.writes()) {
        if (w.count != 3) continue;
        C& c = s.sum[w.alias];
        for (int k = 0; k < 3; ++k) c.f[k] += w.values[k];
    }
    return s;
}

void expectColor(const C& got, const C& expected, const char* what, const char* why) {
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got.f[k], expected.f[k], 1e-5f * std::max(1.0f, std::fabs(expected.f[k]))) << what << ": " << why;
}

// Each branch of the boundary by hand: environment E = (0.2, 0.4, 0.8) along every traced ray,
// coat transmission colour c = (0.5, 0.25, 1).
//  - reflection off the outside at normal incidence, F = 0.04: coat reflection E, coat filter F,
//    coat colour 1, coat reflection over filter E / F, refraction 0;
//  - refraction out of the medium: refraction c E (weight (1 - F) c / (1 - F));
//  - the walk through a medium that does not scatter: the renderer brings E to the exit, the
//    walk answers E, the beauty c E;
//  - the walk through a dense scattering medium, light L = (0.1, 0.2, 0.3) per light call at the
//    first scattering point and no second level: the walk answers pi L (the throughput
//    T sigma / pdf is 1 for one scattering colour with P = 1), the beauty c pi 2 L.
// In every branch the coat reflection and the refraction add up to the beauty.
TEST(VolumetricElements, EachBranchWritesItsShareOfTheBeauty) {
    const C E(0.2f, 0.4f, 0.8f), c(0.5f, 0.25f, 1.0f), L(0.1f, 0.2f, 0.3f);
    const float F0 = 0.04f;
    const float kPiF = float(kPi);
    struct Case {
        double thetaDeg;
        bool fromInside, reflect;
        float ior, exit, sigmaS;
        C coatReflection, coatFilter, coatColor, refraction, beauty;
        const char* why;
    };
    const Case cases[] = {
        {0.0, false, true, 1.5f, -1.0f, 0.0f, E, C(F0), C(1.0f), C(0.0f), E, "reflection off the outside"},
        {20.0, true, false, 1.5f, -1.0f, 0.0f, C(0.0f), C(0.0f), C(0.0f), c * E, c * E, "refraction out of the medium"},
        {0.0, false, false, 1.0f, 1.0f, 0.0f, C(0.0f), C(0.0f), C(0.0f), c * E, c * E,
         "the walk passes the medium to its exit"},
        {0.0, false, false, 1.0f, 1.0f, 60.0f, C(0.0f), C(0.0f), C(0.0f), c * L * kPiF, c * L * kPiF,
         "the walk scatters once and gathers light"},
    };
    const int aliases[] = {100, 101, 102, 105, 106, 107, 108, 110, 111, 112, 118, 119, 129, 130, 151,
                           183, 184, 185, 189, 190, 191, 194, 195};
    for (const Case& k : cases) {
        RecordingCore core;
        core.renderSettings = shallowSettings(2);  // a scattering point's own walk is cut off
        core.environment = E;
        core.exitDistance = k.exit;
        core.lightAtPoint = L;
        const V n(0, 0, 1);
        VRayContext rc = contextAt(core, nullptr, nullptr, towardsSurface(k.thetaDeg, k.fromInside), n);
        RecordingSet elements(aliases);
        rc.renderElements = &elements.set;
        OrvBSDFVolumetric bsdf;
        Boundary b;
        b.ior = k.ior;
        b.coatTransmissionColor = c;
        b.medium = Medium{{0.0f, 0.0f, 0.0f}, {k.sigmaS, k.sigmaS, k.sigmaS}};
        const double F = k.ior == 1.0f ? 0.0
                                       : (k.fromInside ? textbookFresnel(1.5, 1.0, k.thetaDeg)
                                                       : textbookFresnel(1.0, 1.5, k.thetaDeg));
        rc.rng.seed = seedChoosing(k.reflect, float(F));
        setUp(bsdf, rc, b);
        bsdf.traceForward(rc, 1);
        expectColor(rc.result.color, k.beauty, "beauty", k.why);
        const ElementSums s = sumsOf(elements.log);
        expectColor(s.at(195), k.coatReflection, "coat reflection (195)", k.why);
        expectColor(s.at(191), k.coatFilter, "coat filter (191)", k.why);
        expectColor(s.at(189), k.coatColor, "coat colour (189)", k.why);
        expectColor(s.at(190), VUtils::safeQuotient(k.coatReflection, k.coatFilter), "coat over filter (190)", k.why);
        expectColor(s.at(100), k.refraction, "refraction (100)", k.why);
        expectColor(s.at(195) + s.at(100), rc.result.color, "coat reflection + refraction = beauty", k.why);
        for (int alias : {101, 102, 105, 106, 107, 108, 110, 111, 112, 118, 119, 129, 130, 151, 183, 184, 185, 194})
            expectColor(s.at(alias), C(0.0f), "an element the volumetric BSDF does not fill", k.why);
        EXPECT_EQ(elements.log.resets, 0) << k.why;
    }
}

// A branch without weight (a black coat transmission colour on a transmission) ends the point
// black and discards what the sample wrote to the elements.
TEST(VolumetricElements, ABranchWithoutWeightResetsTheElements) {
    RecordingCore core;
    const V n(0, 0, 1);
    VRayContext rc = contextAt(core, nullptr, nullptr, towardsSurface(0.0, false), n);
    const int aliases[] = {100, 195};
    RecordingSet elements(aliases);
    rc.renderElements = &elements.set;
    OrvBSDFVolumetric bsdf;
    Boundary b;
    b.ior = 1.0f;
    b.coatTransmissionColor = C(0.0f);
    setUp(bsdf, rc, b);
    bsdf.traceForward(rc, 1);
    EXPECT_EQ(elements.log.resets, 2) << "mode 1, once on each of the two channels";
    EXPECT_TRUE(elements.log.writes().empty());
    EXPECT_EQ(core.spawned.size(), 0u);
    expectColor(rc.result.color, C(0.0f), "beauty", "no weight");
}

}  // namespace
}  // namespace orv_test
