// The shared BSDF setup: when a shading point may trace, the view refracted into the clear
// coat (against Snell's law and the Fresnel equations in double precision), the frames it
// builds, and what it leaves behind for the next shading point of a pooled object.
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include <vray/renderelements.h>

#include "BsdfFixtures.h"
#include "bsdf/ShadingFrame.h"
#include "transmission/CCTransmissionModel.h"

namespace orv_test {
namespace {

using VUtils::simd::dot;
using VUtils::simd::length;
using VUtils::simd::normalize;
namespace tr = plugins::common::transmission;

const tr::RefractiveCCTModel<V, C, float> kRefractive;
const tr::NonRefractiveCCTModel<V, C, float> kAttenuating;

double textbookReflectance(double n1, double n2, double cosI) {
    const double sinT = n1 / n2 * std::sqrt(std::max(0.0, 1.0 - cosI * cosI));
    if (sinT >= 1.0) return 1.0;
    const double cosT = std::sqrt(1.0 - sinT * sinT);
    const double rs = (n1 * cosI - n2 * cosT) / (n1 * cosI + n2 * cosT);
    const double rp = (n1 * cosT - n2 * cosI) / (n1 * cosT + n2 * cosI);
    return 0.5 * (rs * rs + rp * rp);
}

struct Scene {
    StubCore core;
    TestBSDF bsdf;
    VRayContext rc;

    explicit Scene(const V& view, const V& n = V(0.0f, 0.0f, 1.0f)) {
        rc = contextAt(core, nullptr, nullptr, -view, n);
        bsdf.block.shadingNormal = bsdf.block.normal = n;
        bsdf.block.coatNormal = n;
        bsdf.block.reflectSubdivs = 3;
    }
    void withCoat(const VUtils::CCTransmissionModel* model, float ior, bool refraction = true) {
        bsdf.block.coatTransmission = model;
        bsdf.block.coatIor = ior;
        bsdf.block.coatRefraction = refraction;
    }
    TestBSDF& setup() {
        bsdf.setup(rc, nullptr);
        return bsdf;
    }
};

void expectFrameAround(const VUtils::Frame& frame, const V& n, const char* why) {
    const V* f = frame.rows;
    ASSERT_TRUE(std::isfinite(f[0].x + f[0].y + f[0].z + f[1].x + f[1].y + f[1].z)) << why;
    EXPECT_NEAR(length(f[0]), 1.0f, 1e-5f) << why;
    EXPECT_NEAR(dot(f[0], f[1]), 0.0f, 1e-5f) << why;
    EXPECT_NEAR(length(f[2] - n), 0.0f, 1e-5f) << why;
    EXPECT_NEAR(length(VUtils::simd::cross(f[0], f[1]) - n), 0.0f, 1e-5f) << why;
}

TEST(BSDFBase, DepthLimitsAndTheReflectionSwitch) {
    struct Case {
        int reflectionsOn, reflectDepth, refractDepth, giDepth, capOn, cap;
        int maxTraceDepth;
        std::uint64_t flags;
        int depth;
        bool disabled;
        const char* why;
    };
    const Case cases[] = {
        {1, 5, 7, 3, 0, 0, -1, 0x10, 6, false, "reflection ray below max(5, 7)"},
        {1, 5, 7, 3, 0, 0, -1, 0x1000, 7, true, "refraction ray at max(5, 7)"},
        {1, 5, 7, 3, 0, 0, -1, 0x2, 2, false, "other ray below the GI depth"},
        {1, 5, 7, 3, 0, 0, -1, 0x2, 3, true, "other ray at the GI depth"},
        {1, 5, 7, 3, 0, 9, -1, 0x2, 3, true, "a cap that is switched off counts as 0"},
        {1, 5, 7, 3, 1, 9, -1, 0x2, 8, false, "a cap above the GI depth raises the limit"},
        {1, 5, 7, 3, 1, 9, -1, 0x2, 9, true, "at the cap"},
        {0, 5, 7, 3, 0, 0, -1, 0x10, 0, true, "reflections switched off"},
        {1, 5, 7, 3, 0, 0, 2, 0x10, 2, true, "the block's own limit"},
        {1, 5, 7, 3, 0, 0, 2, 0x10, 1, false, "below the block's own limit"},
        {1, 5, 7, 3, 0, 0, 0, 0x10, 4, false, "a block limit of 0 means none"},
    };
    for (const Case& c : cases) {
        Scene s(normalize(V(0.2f, 0.1f, 1.0f)));
        VUtils::RenderSettings& r = s.core.renderSettings;
        r.reflectionsOn = c.reflectionsOn;
        r.maxReflectDepth = c.reflectDepth;
        r.maxRefractDepth = c.refractDepth;
        r.maxGIDepth = c.giDepth;
        r.depthCapOn = c.capOn;
        r.depthCap = c.cap;
        s.bsdf.block.maxTraceDepth = c.maxTraceDepth;
        s.rc.ray.rayFlags = c.flags;
        s.rc.ray.rayDepth = c.depth;
        const TestBSDF& b = s.setup();
        EXPECT_EQ(b.traceDisabled, c.disabled) << c.why;
        EXPECT_EQ(b.depthLimit, 7) << c.why;
    }
}

// The glossy sample count is the subdivisions squared, computed here in double; a square that an
// int cannot hold stays at the largest int instead of wrapping.
TEST(BSDFBase, SampleCountIsTheSquareWithoutOverflow) {
    const double intMax = double(std::numeric_limits<std::int32_t>::max());
    const struct {
        std::int32_t subdivs;
        const char* why;
    } cases[] = {{1, "one sample"},           {100, "the 3ds Max limit"},
                 {46340, "largest square that fits"}, {46341, "first square that does not fit"},
                 {65536, "square wraps to 0 in 32 bits"}, {std::numeric_limits<std::int32_t>::max(), "largest int"}};
    for (const auto& c : cases) {
        Scene s(V(0.0f, 0.0f, 1.0f));
        s.bsdf.block.reflectSubdivs = c.subdivs;
        const double expected = std::min(double(c.subdivs) * double(c.subdivs), intMax);
        EXPECT_EQ(double(s.setup().sampleCount), expected) << c.subdivs << ": " << c.why;
    }
}

TEST(BSDFBase, WithoutACoatTheViewGoesStraightToTheBase) {
    const V view = normalize(V(0.3f, -0.4f, 0.8f));
    Scene s(view);
    s.rc.backside = 1;
    const TestBSDF& b = s.setup();
    EXPECT_FALSE(b.traceDisabled);
    EXPECT_EQ(b.backSide, 1);
    EXPECT_EQ(b.sampleCount, 9);
    EXPECT_EQ(b.coatTransmittance, 1.0f);
    EXPECT_EQ(b.coatReflectance, 0.0f);
    EXPECT_EQ(b.outerIor, 1.0f);
    EXPECT_EQ(b.outerIorScale, 1.0f);
    const V identity[3] = {V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(length(b.coatFrame[k] - identity[k]), 0.0f);
        EXPECT_EQ(length(b.coatFrame.transposed[k] - identity[k]), 0.0f);
    }
    expectFrameAround(b.baseFrame, V(0, 0, 1), "base frame");
    EXPECT_NEAR(b.localView.z, view.z, 1e-6f);
    EXPECT_NEAR(length(b.localView), 1.0f, 1e-6f);
}

TEST(BSDFBase, TheViewIsRefractedIntoTheCoat) {
    const float ior = 1.5f;
    for (double theta : {0.0, 0.4, 0.9, 1.3, 1.55}) {
        const V view = polar(theta, 0.7);
        Scene s(view);
        s.withCoat(&kRefractive, ior);
        const TestBSDF& b = s.setup();
        const double sinT = std::sin(theta) / ior;
        EXPECT_NEAR(b.localView.z, std::sqrt(1.0 - sinT * sinT), 2e-5) << "Snell at " << theta;
        EXPECT_NEAR(b.coatTransmittance, 1.0 - textbookReflectance(1.0, ior, std::cos(theta)), 2e-5);
        EXPECT_NEAR(b.coatReflectance, textbookReflectance(1.0, ior, std::cos(theta)), 2e-5);
        EXPECT_FALSE(b.traceDisabled);
        // One normal, one frame: the base takes the frame at the coat normal.
        expectFrameAround(b.baseFrame, b.tiltedCoatNormal, "base frame at the coat normal");
        EXPECT_EQ(length(b.baseFrame[2] - b.coatFrame[2]), 0.0f) << "one normal, one frame";
    }
}

TEST(BSDFBase, CarPaintKeepsTheUnrefractedViewAndFullTransmittance) {
    const V view = polar(1.0, 0.2);
    Scene s(view);
    s.withCoat(&kRefractive, 1.5f, false);
    const TestBSDF& b = s.setup();
    EXPECT_EQ(b.coatTransmittance, 1.0f);
    EXPECT_NEAR(b.localView.z, view.z, 1e-6f);
}

// A coat that does not bend the view (car paint's) still says whether the view crosses it:
// from outside into a denser refractive coat every view above the coat does, at any index; a
// coat normal that is not a number lets nothing through.
TEST(BSDFBase, ANonBendingCoatLetsEveryViewAboveItThrough) {
    struct Case {
        V view, coatNormal;
        float ior;
        bool crosses;
        const char* why;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {polar(0.0, 0.0), V(0.0f, 0.0f, 1.0f), 1.5f, true, "normal incidence"},
        {polar(1.55, 0.3), V(0.0f, 0.0f, 1.0f), 1.5f, true, "grazing"},
        {polar(1.2, 2.0), normalize(V(0.5f, -0.3f, 1.0f)), 2.4f, true, "a mapped coat normal"},
        {polar(0.3, 0.0), normalize(V(-1.0f, 0.0f, -0.2f)), 1.5f, true, "a coat normal facing away, tilted"},
        {polar(0.8, 1.0), V(0.0f, 0.0f, 1.0f), 1e4f, true, "the largest index"},
        {polar(0.8, 1.0), V(0.0f, 0.0f, 1.0f), inf, true, "an infinite index"},
        {polar(0.8, 1.0), V(nan, nan, nan), 1.5f, false, "a coat normal that is not a number"},
    };
    for (const Case& c : cases) {
        Scene s(c.view);
        s.withCoat(&kRefractive, c.ior, false);
        s.bsdf.block.coatNormal = c.coatNormal;
        const TestBSDF& b = s.setup();
        EXPECT_EQ(b.traceDisabled, !c.crosses) << c.why;
        EXPECT_EQ(b.coatTransmittance, c.crosses ? 1.0f : 0.0f) << c.why;
        const double height = c.crosses ? double(c.view.z) : -1.0;
        EXPECT_NEAR(b.localView.z, height, 1e-6) << c.why;
    }
}

TEST(BSDFBase, AnAttenuatingCoatDoesNotBendTheView) {
    const V view = polar(1.0, 0.2);
    Scene s(view);
    s.withCoat(&kAttenuating, 1.5f);
    const TestBSDF& b = s.setup();
    EXPECT_NEAR(b.localView.z, view.z, 1e-6f);
    EXPECT_NEAR(b.coatTransmittance, 1.0 - textbookReflectance(1.0, 1.5, std::cos(1.0)), 2e-5);
}

// A coat that lets no light through to the base (here an index below 1 at a grazing view:
// total internal reflection) disables tracing and passes nothing on, but the base frame is
// still built: a pooled BSDF must not keep the previous point's frame, nor a fresh one garbage.
TEST(BSDFBase, AFailingCoatStillBuildsTheBaseFrame) {
    for (bool refraction : {true, false}) {
        const V view = polar(1.3, 0.0);   // sin^2 = 0.93 > 0.25: no way into an index-0.5 coat
        Scene s(view);
        s.withCoat(&kRefractive, 0.5f, refraction);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const V poison[3] = {V(nan), V(nan), V(nan)};
        s.bsdf.baseFrame = VUtils::Frame(poison);
        const TestBSDF& b = s.setup();
        EXPECT_TRUE(b.traceDisabled);
        EXPECT_EQ(b.coatTransmittance, 0.0f);
        EXPECT_EQ(b.coatReflectance, 1.0f);
        EXPECT_EQ(length(b.localView - V(0.0f, 0.0f, -1.0f)), 0.0f);
        expectFrameAround(b.baseFrame, V(0, 0, 1), "base frame after a failed crossing");
        V transposed[3];
        VUtils::transposeFrame(b.baseFrame.rows, transposed);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(length(b.baseFrame.transposed[k] - transposed[k]), 0.0f);
    }
}

// A rough coat's lobe reads the coat's whole frame; a mirror coat has none (the identity).
// Either way a base normal next to the coat's takes the frame at the coat's normal, bit for bit.
TEST(BSDFBase, CoatAndBaseShareAFrameOnlyWhenTheirNormalsMeet) {
    struct Case {
        V coatNormal;
        bool shared;
        const char* why;
    };
    const V n(0.0f, 0.0f, 1.0f);
    const Case cases[] = {
        {n, true, "the same normal"},
        {normalize(V(0.0f, 4e-7f, 1.0f)), true, "4e-7 apart: squared distance below 1e-12"},
        {normalize(V(0.0f, 2e-6f, 1.0f)), false, "2e-6 apart"},
        {normalize(V(0.3f, 0.0f, 1.0f)), false, "a normal-mapped coat"},
    };
    for (bool rough : {true, false}) {
        for (const Case& c : cases) {
            Scene s(polar(0.5, 1.0));
            s.withCoat(&kRefractive, 1.5f);
            s.bsdf.block.coatNormal = c.coatNormal;
            if (rough) {
                s.bsdf.block.coatTransmissionKind = VUtils::LayeredSvbsdf;
                s.bsdf.block.coatRoughness = 0.3f;
            }
            const TestBSDF& b = s.setup();
            const char* how = rough ? ", rough" : ", mirror";
            const V& frameNormal = c.shared ? b.tiltedCoatNormal : b.tiltedNormal;
            EXPECT_EQ(length(b.baseFrame[2] - frameNormal), 0.0f) << c.why << how;
            expectFrameAround(b.baseFrame, frameNormal, c.why);
            if (!rough) {
                EXPECT_EQ(length(b.coatFrame[0] - V(1.0f, 0.0f, 0.0f)), 0.0f) << c.why << how;
                EXPECT_EQ(length(b.coatFrame[2] - V(0.0f, 0.0f, 1.0f)), 0.0f) << c.why << how;
                continue;
            }
            EXPECT_EQ(length(b.coatFrame[2] - b.tiltedCoatNormal), 0.0f) << c.why << how;
            const bool same =
                length(b.baseFrame[0] - b.coatFrame[0]) == 0.0f && length(b.baseFrame[2] - b.coatFrame[2]) == 0.0f;
            EXPECT_EQ(same, c.shared) << c.why << how;
            expectFrameAround(b.coatFrame, b.tiltedCoatNormal, c.why);
            V transposed[3];
            VUtils::transposeFrame(b.coatFrame.rows, transposed);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(length(b.coatFrame.transposed[k] - transposed[k]), 0.0f) << c.why;
        }
    }
}

// A coat at the outer index changes nothing: the view reaches the base as without a coat, the
// coat keeps the identity frame, and the base frame is the base normal's own. A coat model the
// BSDF does not know to pass every direction whole at that index is asked all the same.
TEST(BSDFBase, ACoatAtTheOuterIndexChangesNothing) {
    const V view = polar(0.9, 1.0);
    const V coatNormal = normalize(V(0.2f, -0.1f, 1.0f));
    Scene bare(view);
    const TestBSDF& none = bare.setup();
    for (const VUtils::CCTransmissionModel* model :
         {static_cast<const VUtils::CCTransmissionModel*>(&kRefractive),
          static_cast<const VUtils::CCTransmissionModel*>(&kAttenuating)}) {
        Scene s(view);
        s.withCoat(model, 1.0f);
        s.bsdf.block.coatNormal = coatNormal;
        const TestBSDF& b = s.setup();
        EXPECT_TRUE(b.coatInert);
        EXPECT_EQ(b.coatTransmittance, 1.0f);
        EXPECT_EQ(length(b.localView - none.localView), 0.0f);
        EXPECT_EQ(length(b.baseFrame[0] - none.baseFrame[0]), 0.0f);
        EXPECT_EQ(length(b.coatFrame[0] - V(1.0f, 0.0f, 0.0f)), 0.0f);
    }
}

// The view's height over the base: over the (tilted, and under a refracting coat
// refracted-side) base normal, against the textbook dot product in double precision.
TEST(BSDFBase, TheViewsHeightOverTheBase) {
    struct Case {
        V view, shadingNormal, coatNormal;
        bool coat;
        bool rotated;
        const char* why;
    };
    const V up(0.0f, 0.0f, 1.0f);
    const Case cases[] = {
        {polar(0.4, 0.3), up, up, false, false, "no coat"},
        {polar(1.2, 2.0), normalize(V(0.4f, -0.2f, 1.0f)), up, false, false, "a mapped normal"},
        {polar(0.3, 0.0), normalize(V(-1.0f, 0.0f, -0.2f)), up, false, false, "a normal facing away, tilted"},
        {polar(0.9, 1.0), up, up, true, false, "a refracting coat, one normal"},
        {polar(0.9, 1.0), normalize(V(0.2f, 0.1f, 1.0f)), normalize(V(-0.3f, 0.0f, 1.0f)), true, false,
         "a refracting coat over a mapped base"},
        {polar(0.7, 0.5), normalize(V(0.2f, 0.1f, 1.0f)), up, true, true, "a texture rotation"},
    };
    const double c30 = std::cos(0.5235987755982988), s30 = std::sin(0.5235987755982988);
    const V rotation[3] = {V(float(c30), float(s30), 0.0f), V(float(-s30), float(c30), 0.0f), V(0.0f, 0.0f, 1.0f)};
    for (const Case& c : cases) {
        Scene s(c.view);
        s.bsdf.block.shadingNormal = c.shadingNormal;
        s.bsdf.block.coatNormal = c.coatNormal;
        if (c.coat) s.withCoat(&kRefractive, 1.5f);
        s.bsdf.setup(s.rc, c.rotated ? rotation : nullptr);
        const TestBSDF& h = s.bsdf;
        // The view that reaches the base: refracted by Snell's law where the coat bends light.
        const V n = h.tiltedNormal;
        double v[3] = {c.view.x, c.view.y, c.view.z};
        if (c.coat) {
            const V cn = h.tiltedCoatNormal;
            const double cosI = v[0] * cn.x + v[1] * cn.y + v[2] * cn.z;
            const double eta = 1.0 / 1.5;
            const double cosT = std::sqrt(1.0 - eta * eta * (1.0 - cosI * cosI));
            for (int i = 0; i < 3; ++i) v[i] = eta * v[i] + (cosT - eta * cosI) * cn.f[i];
        }
        const double height = v[0] * n.x + v[1] * n.y + v[2] * n.z;
        EXPECT_NEAR(h.localView.z, height, 2e-6) << c.why;
        EXPECT_GT(h.localView.z, 0.0f) << c.why;
        EXPECT_FALSE(h.traceDisabled) << c.why;
    }
}

// Both frames turned by the material's texture rotation: row k = R[k].x T + R[k].y B + R[k].z N
// from the normal-only tangent T = (-z, 0, x) / |(x, z)| (this normal leans from y least) and
// B = N x T, in double precision. The identity leaves the frames as they are; a rotation that
// differs from it in a single entry still turns them.
TEST(BSDFBase, FramesFollowTheTextureRotation) {
    struct Case {
        double rows[3][3];
        const char* why;
    };
    const double c30 = std::cos(0.5235987755982988), s30 = std::sin(0.5235987755982988);
    const double tiny = 2e-4;  // radians: its cosine rounds to 1 in single precision
    const Case cases[] = {
        {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, "the identity"},
        {{{c30, s30, 0}, {-s30, c30, 0}, {0, 0, 1}}, "30 degrees"},
        {{{std::cos(tiny), std::sin(tiny), 0}, {-std::sin(tiny), std::cos(tiny), 0}, {0, 0, 1}},
         "a hundredth of a degree: only the sine tells it from the identity"},
        {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, "half a turn"},
    };
    const double nx = 0.3, ny = 0.1, nz = 0.9;
    const double nl = std::sqrt(nx * nx + ny * ny + nz * nz);
    const double n[3] = {nx / nl, ny / nl, nz / nl};
    const double tl = std::sqrt(n[0] * n[0] + n[2] * n[2]);
    const double t[3] = {-n[2] / tl, 0.0, n[0] / tl};
    const double b[3] = {n[1] * t[2] - n[2] * t[1], n[2] * t[0] - n[0] * t[2], n[0] * t[1] - n[1] * t[0]};
    for (const Case& c : cases) {
        Scene s(polar(0.2, 0.7), V(float(n[0]), float(n[1]), float(n[2])));
        s.withCoat(&kRefractive, 1.5f);
        // A rough coat: its lobe reads the whole coat frame.
        s.bsdf.block.coatTransmissionKind = VUtils::LayeredSvbsdf;
        s.bsdf.block.coatRoughness = 0.3f;
        s.bsdf.block.coatNormal = normalize(V(-0.2f, 0.1f, 1.0f));
        V rotation[3];
        for (int k = 0; k < 3; ++k) rotation[k] = V(float(c.rows[k][0]), float(c.rows[k][1]), float(c.rows[k][2]));
        s.bsdf.setup(s.rc, rotation);
        const TestBSDF& bsdf = s.bsdf;
        ASSERT_NEAR(length(bsdf.tiltedNormal - V(float(n[0]), float(n[1]), float(n[2]))), 0.0f, 1e-6f) << c.why;
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < 3; ++i) {
                const double expected = c.rows[k][0] * t[i] + c.rows[k][1] * b[i] + c.rows[k][2] * n[i];
                EXPECT_NEAR(bsdf.baseFrame[k].f[i], expected, 2e-6) << c.why << ", row " << k << ", component " << i;
                EXPECT_NEAR(bsdf.baseFrame.transposed[i].f[k], expected, 2e-6) << c.why << ", transpose";
            }
        }
        // The coat frame is turned by the same rotation: its tangent keeps the same angle to
        // the coat's normal-only tangent.
        V coatT, coatB;
        VUtils::tangentsFromNormal(bsdf.tiltedCoatNormal, coatT, coatB);
        EXPECT_NEAR(dot(bsdf.coatFrame[0], coatT), c.rows[0][0], 2e-6) << c.why << ", coat";
        EXPECT_NEAR(dot(bsdf.coatFrame[0], coatB), c.rows[0][1], 2e-6) << c.why << ", coat";
    }
}

TEST(BSDFBase, NormalsFacingAwayAreTiltedBeforeTheFramesAreBuilt) {
    // A normal map pointing away from the viewer.
    const V view = polar(0.3, 0.0);
    Scene s(view);
    s.bsdf.block.shadingNormal = normalize(V(-1.0f, 0.0f, -0.2f));
    const TestBSDF& b = s.setup();
    EXPECT_NEAR(dot(b.tiltedNormal, view), std::sin(0.125 * 3.14159265358979 / 180.0), 2e-6);
    EXPECT_GT(b.localView.z, 0.0f);
    EXPECT_FALSE(b.traceDisabled);
}

class NullChannel : public VUtils::RenderChannel {
public:
    int aliasId() const override { return 111; }
    void write(const VRayContext&, const float*, int) override {}
    void reset(int) override {}
};

TEST(BSDFBase, AccumulatorsAreClearedOnlyWithRenderElements) {
    for (bool withElements : {false, true}) {
        Scene s(polar(0.3, 0.0));
        VUtils::RenderElementSet set;
        NullChannel channel;
        set.addChannel(&channel);
        if (withElements) s.rc.renderElements = &set;
        s.bsdf.elements.lightingSum = C(3.0f);
        s.bsdf.elements.shadowSample = C(2.0f);
        const TestBSDF& b = s.setup();
        EXPECT_EQ(b.elementsOn, withElements);
        EXPECT_EQ(b.elements.lightingSum.g, withElements ? 0.0f : 3.0f);
        EXPECT_EQ(b.elements.shadowSample.g, withElements ? 0.0f : 2.0f);
    }
}

TEST(BSDFBase, RenderChannelsAreTheReflectionSet) {
    TestBSDF b;
    EXPECT_EQ(b.getRenderChannels(), &VUtils::RenderChannelsInfo::reflectChannels);
}

}  // namespace
}  // namespace orv_test
