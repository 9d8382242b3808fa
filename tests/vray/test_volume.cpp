// The host's volume chain: a ray entering a surface whose BSDF offers a volume travels in that
// medium, and every segment inside is attenuated by the volume until a BSDF steps out of it.
#include <vray/brdf.h>
#include <vray/plugin.h>
#include <vray/pool.h>
#include <vray/volume.h>
#include <vrayhost/renderhost.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using VUtils::simd::Color3f;
using VUtils::simd::Vector3f;

// An index-matched boundary around a purely absorbing medium: rays pass straight through.
class ClearMediumBSDF : public VUtils::BRDFSampler, public VUtils::BSDFSampler, public VUtils::VRayVolume {
public:
    float sigma = 0.5f;

    Color3f getDiffuseColor(Color3f&) override { return Color3f(0.0f); }
    Color3f getReflectance(Color3f&) override { return Color3f(0.0f); }
    Color3f evaluate(const VUtils::VRayContext&, const Vector3f&, Color3f& l, Color3f& u, float, int) override {
        l = u = Color3f(0.0f);
        return Color3f(0.0f);
    }
    void traceForward(VUtils::VRayContext& rc, int doDiffuse) override {
        BRDFSampler::traceForward(rc, doDiffuse);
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

class MediumMaterial : public VUtils::BSDFInterface {
public:
    using Pool = VUtils::PoolRecord<ClearMediumBSDF>;
    explicit MediumMaterial(int threads) : pools_(new Pool[size_t(threads)]) {}
    VUtils::BSDFSampler* acquireBSDF(const VUtils::VRayContext& rc) override {
        return pools_[size_t(rc.getThreadIndex())].take();
    }
    void returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* b) override {
        pools_[size_t(rc.getThreadIndex())].giveBack(static_cast<Pool::Element*>(static_cast<ClearMediumBSDF*>(b)));
    }

private:
    std::unique_ptr<Pool[]> pools_;
};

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
