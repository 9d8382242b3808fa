// The host's volume chain: a ray entering a surface whose BSDF offers a volume travels in that
// medium, and every segment inside is attenuated by the volume until a BSDF steps out of it.
#include "render_fixtures.h"

#include <vray/brdf.h>
#include <vray/plugin.h>
#include <vray/pool.h>
#include <vray/volume.h>
#include <vrayhost/renderhost.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using VUtils::simd::Color3f;
using VUtils::simd::Vector3f;

// An index-matched boundary around a purely absorbing medium: rays pass straight through.
class ClearMediumBSDF : public VUtils::BRDFSampler, public VUtils::BSDFSampler, public VUtils::VRayVolume {
public:
    float sigma = 0.5f;
    // What shadow rays see of the boundary (an opaque one by default).
    Color3f transparency{0.0f};
    Color3f getTransparency() override { return transparency; }

    Color3f getDiffuseColor(Color3f&) override { return Color3f(0.0f); }
    Color3f getReflectance(Color3f&) override { return Color3f(0.0f); }
    Color3f evaluate(const VUtils::VRayContext&, const Vector3f&, Color3f& l, Color3f& u, float, int) override {
        l = u = Color3f(0.0f);
        return Color3f(0.0f);
    }
    void traceForward(VUtils::VRayContext& rc, int) override {
        // It traces the straight continuation itself: nothing is left for the renderer to trace.
        rc.result.transp = rc.result.alphaTransp = Color3f(0.0f);
        rc.result.alpha = Color3f(1.0f);
        const bool leaving = VUtils::simd::dot(rc.ray.dir, rc.normal) > 0.0f;
        VUtils::VRayContext* child = rc.spawn(1, Color3f(1.0f), 0x1004, rc.gnormal);
        child->ray.origin = rc.isect.wpoint;
        child->ray.setDirection(rc.ray.dir);
        if (leaving && !child->volumes.empty()) child->volumes.next();
        child->trace();
        rc.result.color += child->result.color;
        rc.release(child);
    }
    BRDFSampler* getBRDF(int) override { return this; }
    VUtils::VRayVolume* getVolume() override { return this; }

    void attenuate(VUtils::VRayContext& rc) override {
        const float d = VUtils::simd::length(rc.isect.wpoint - rc.ray.segmentStart);
        rc.result.volumeColor *= std::exp(-sigma * d);
        rc.result.volumeColor2 = rc.result.volumeColor;
    }
    float queryIor() override { return 1.0f; }
};

// A medium boundary that, at the camera's hit, runs a probe instead of tracing.
class ProbeMediumBSDF : public ClearMediumBSDF {
public:
    std::function<void(VUtils::VRayContext&)>* probe = nullptr;
    void traceForward(VUtils::VRayContext& rc, int doDiffuse) override {
        if (probe && rc.ray.rayDepth == 0) {
            BRDFSampler::traceForward(rc, doDiffuse);
            (*probe)(rc);
            return;
        }
        ClearMediumBSDF::traceForward(rc, doDiffuse);
    }
};

template <class B = ClearMediumBSDF>
class MediumMaterialOf : public VUtils::BSDFInterface {
public:
    using Pool = VUtils::PoolRecord<B>;
    explicit MediumMaterialOf(int threads) : pools_(new Pool[size_t(threads)]) {}
    std::function<void(VUtils::VRayContext&)> probe;
    Color3f transparency{0.0f};
    VUtils::BSDFSampler* acquireBSDF(const VUtils::VRayContext& rc) override {
        B* b = pools_[size_t(rc.getThreadIndex())].take();
        b->transparency = transparency;
        configure(*b);
        return b;
    }
    void returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* b) override {
        pools_[size_t(rc.getThreadIndex())].giveBack(static_cast<typename Pool::Element*>(static_cast<B*>(b)));
    }

private:
    void configure(ClearMediumBSDF&) {}
    void configure(ProbeMediumBSDF& b) { b.probe = probe ? &probe : nullptr; }
    std::unique_ptr<Pool[]> pools_;
};
using MediumMaterial = MediumMaterialOf<>;

// Answers every light's colour unchanged: the sum over lights of what the host hands in.
class PassLightBRDF : public VUtils::BRDFSampler {
public:
    Color3f getDiffuseColor(Color3f& l) override { return l; }
    Color3f getReflectance(Color3f& l) override { return l; }
    Color3f evaluate(const VUtils::VRayContext&, const Vector3f&, Color3f& l, Color3f&, float, int) override { return l; }
};

// A unit sphere of medium (sigma 0.5) at the origin, seen by a one-pixel camera on -y.
vrayhost::Scene mediumSphereScene(VUtils::BSDFInterface* material) {
    vrayhost::Scene scene;
    scene.addSphere(Vector3f(0.0f, 0.0f, 0.0f), 1.0f, scene.addMaterial(material));
    scene.camera.position = Vector3f(0.0f, -4.0f, 0.0f);
    scene.camera.target = Vector3f(0.0f, 0.0f, 0.0f);
    scene.camera.verticalFovDeg = 0.01f;
    return scene;
}

vrayhost::RenderOptions onePixel() {
    vrayhost::RenderOptions o;
    o.width = o.height = 1;
    o.samplesPerPixel = 1;
    return o;
}

// Plays the first steps of a volumetric walk at the front of the sphere: a child that enters the
// medium and is never traced, whose point is moved to a scattering point. Returns it; the caller
// releases it.
VUtils::VRayContext* scatteringPoint(VUtils::VRayContext& rc, const Vector3f& point) {
    VUtils::VRayContext* child = rc.spawn(3, Color3f(1.0f), 0x1004, -rc.normal);
    child->ray.origin = rc.isect.wpoint;
    child->ray.setDirection(rc.ray.dir);
    child->isect.setPointCoeff(VUtils::simd::length(point - rc.isect.wpoint));
    child->isect.point = child->isect.wpoint = point;
    child->normal = child->gnormal = child->isect.faceNormal = Vector3f(0.0f);
    child->isect.flags2 = (child->isect.flags2 & ~1u) | 2u;
    return child;
}

TEST(VolumeChain, SegmentsInsideAMediumAreAttenuatedAndLeavingEndsIt) {
    // Two unit spheres one behind the other on the view axis, 1 unit apart, under a white sky.
    // Through their centres the ray travels 4 units in the medium: exp(-4 sigma). If leaving the
    // first sphere did not end its medium, the gap would be attenuated too: exp(-5 sigma).
    MediumMaterial material(1);
    vrayhost::Scene scene;
    const int m = scene.addMaterial(&material);
    scene.addSphere(Vector3f(0.0f, 0.0f, 0.0f), 1.0f, m);
    scene.addSphere(Vector3f(0.0f, 3.0f, 0.0f), 1.0f, m);
    scene.environment.kind = vrayhost::Environment::Kind::Constant;
    scene.camera.position = Vector3f(0.0f, -6.0f, 0.0f);
    scene.camera.target = Vector3f(0.0f, 0.0f, 0.0f);
    scene.camera.verticalFovDeg = 2.0f;   // every pixel close to the axis
    vrayhost::RenderOptions o;
    o.width = o.height = 3;
    o.samplesPerPixel = 1;
    vrayhost::RenderHost host(scene, o);
    const vrayhost::RenderResult r = host.render();
    EXPECT_NEAR(r.beauty.at(1, 1).g, std::exp(-4.0f * 0.5f), 2e-3f);
    EXPECT_EQ(r.stats.outstandingContexts, 0u);
}

} // namespace

namespace {

TEST(VolumeChain, ARaySpawnedAtAScatteringPointStaysInTheMedium) {
    // Scattering at (0, -0.5, 0), the next ray goes along +y: 1.5 units of medium to the exit,
    // exp(-0.5 * 1.5) = 0.472 of the white sky. A ray that forgot its medium would see 1.
    MediumMaterialOf<ProbeMediumBSDF> material(1);
    float seen = -1.0f;
    int media = -1;
    material.probe = [&](VUtils::VRayContext& rc) {
        VUtils::VRayContext* scatter = scatteringPoint(rc, Vector3f(0.0f, -0.5f, 0.0f));
        VUtils::VRayContext* next = scatter->spawn(3, Color3f(1.0f), 0x800010, Vector3f(0.0f));
        next->ray.origin = scatter->isect.wpoint;
        next->ray.setDirection(Vector3f(0.0f, 1.0f, 0.0f));
        media = next->volumes.size();
        next->trace();
        seen = next->result.color.g;
        scatter->release(next);
        rc.release(scatter);
    };
    vrayhost::Scene scene = mediumSphereScene(&material);
    scene.environment.kind = vrayhost::Environment::Kind::Constant;
    vrayhost::RenderHost host(scene, onePixel());
    const vrayhost::RenderResult r = host.render();
    EXPECT_EQ(media, 1);
    EXPECT_NEAR(seen, std::exp(-0.5f * 1.5f), 1e-4f);
    EXPECT_EQ(r.stats.outstandingContexts, 0u);
}

TEST(VolumeChain, DirectLightAtAScatteringPointComesThroughTheBoundaryAndTheMedium) {
    // A directional light from +z (irradiance E) reaches the sphere's centre through one unit of
    // medium and the boundary: E / pi * T_boundary * exp(-0.5), in the +z call only.
    struct Case {
        float boundary;
        const char* why;
    };
    const Case cases[] = {{1.0f, "an index-matched boundary lets everything through"},
                          {0.8f, "a boundary that reflects 20 %"},
                          {0.0f, "an opaque boundary blocks"}};
    for (const Case& c : cases) {
        MediumMaterialOf<ProbeMediumBSDF> material(1);
        material.transparency = Color3f(c.boundary);
        Color3f up(-1.0f), down(-1.0f);
        material.probe = [&](VUtils::VRayContext& rc) {
            VUtils::VRayContext* scatter = scatteringPoint(rc, Vector3f(0.0f, 0.0f, 0.0f));
            PassLightBRDF phase;
            for (int side = 0; side < 2; ++side) {
                const Vector3f n(0.0f, 0.0f, side == 0 ? 1.0f : -1.0f);
                scatter->normal = scatter->gnormal = scatter->isect.faceNormal = n;
                (side == 0 ? up : down) = rc.vray->directLight(*scatter, phase);
            }
            rc.release(scatter);
        };
        vrayhost::Scene scene = mediumSphereScene(&material);
        const float irradiance = 3.0f;
        scene.addDirectionalLight(Vector3f(0.0f, 0.0f, 1.0f), Color3f(irradiance));
        vrayhost::RenderHost host(scene, onePixel());
        const vrayhost::RenderResult r = host.render();
        const float expected = irradiance / 3.14159265f * c.boundary * std::exp(-0.5f);
        EXPECT_NEAR(up.g, expected, 1e-4f) << c.why;
        EXPECT_EQ(down.g, 0.0f) << c.why;
        EXPECT_EQ(r.stats.outstandingContexts, 0u) << c.why;
    }
}

TEST(VolumeChain, ShadowRaysThroughAMediumObjectAgreeWithTracedRays) {
    // A sphere of clear medium (index-matched boundary, transparent to shadow rays) between a
    // Lambert floor and a sphere light: light sampling sees the light through the boundary and
    // the medium, BSDF sampling traces through both; the two must agree.
    vrayhost::Image images[2];
    int k = 0;
    for (vrayhost::LightingMode mode : {vrayhost::LightingMode::LightSamplingOnly, vrayhost::LightingMode::BsdfSamplingOnly}) {
        MediumMaterial medium(4);
        medium.transparency = Color3f(1.0f);
        vraytest::LambertMaterial floor;
        floor.albedo = 0.5f;
        vrayhost::Scene scene;
        scene.addPatch(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                       scene.addMaterial(&floor));
        scene.addSphere(Vector3f(0.0f, 0.0f, 2.5f), 1.2f, scene.addMaterial(&medium));
        scene.addSphereLight(Vector3f(0.0f, 0.0f, 5.0f), 1.0f, Color3f(8.0f));
        scene.camera.position = Vector3f(0.0f, 0.0f, 1.0f);
        scene.camera.target = Vector3f(0.0f, 0.0f, 0.0f);
        scene.camera.up = Vector3f(0.0f, 1.0f, 0.0f);
        scene.camera.verticalFovDeg = 60.0f;
        vrayhost::RenderOptions o;
        o.width = o.height = 16;
        o.samplesPerPixel = 256;
        o.threads = 4;
        o.lighting = mode;
        vrayhost::RenderHost host(scene, o);
        images[k++] = host.render({&floor}).beauty;
    }
    const double light = images[0].blockMean(4, 4, 12, 12, 1), bsdf = images[1].blockMean(4, 4, 12, 12, 1);
    EXPECT_GT(light, 0.05);
    EXPECT_NEAR(bsdf, light, 0.05 * light);
}

} // namespace
