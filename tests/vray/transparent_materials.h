// Test materials that let light through: a filter that reflects nothing and leaves the rest of
// the ray to the renderer (an alpha cut-out), and a pass-through surface that traces the straight
// continuation itself (a transmissive, index-matched boundary). Both show `transparency` to
// shadow rays.
#pragma once

#include <vray/brdf.h>
#include <vray/plugin.h>
#include <vray/pool.h>

#include <memory>

namespace vraytest {

using VUtils::simd::Color3f;
using VUtils::simd::Vector3f;

class FilterBSDF : public VUtils::BRDFSampler, public VUtils::BSDFSampler {
public:
    Color3f transparency{0.5f};

    Color3f getDiffuseColor(Color3f&) override { return Color3f(0.0f); }
    Color3f getReflectance(Color3f&) override { return Color3f(0.0f); }
    Color3f evaluate(const VUtils::VRayContext&, const Vector3f&, Color3f& l, Color3f& u, float, int) override {
        l *= transparency;
        u *= transparency;
        return Color3f(0.0f);
    }
    Color3f getTransparency() override { return transparency; }
    BRDFSampler* getBRDF(int) override { return this; }
};

class PassThroughBSDF : public FilterBSDF {
public:
    void traceForward(VUtils::VRayContext& rc, int) override {
        rc.result.transp = rc.result.alphaTransp = Color3f(0.0f);
        rc.result.alpha = Color3f(1.0f);
        VUtils::VRayContext* child = rc.spawn(1, transparency, 0x1004, rc.gnormal);
        child->ray.origin = rc.isect.wpoint;
        child->ray.setDirection(rc.ray.dir);
        child->trace();
        rc.result.color += transparency * child->result.color;
        rc.release(child);
    }
};

// Per-thread pools of one BSDF type, made for a fixed thread count.
template <class B>
class PooledMaterial : public VUtils::BSDFInterface {
public:
    using Pool = VUtils::PoolRecord<B>;
    PooledMaterial(int threads, const Color3f& transparency) : pools_(new Pool[size_t(threads)]), transparency_(transparency) {}
    VUtils::BSDFSampler* acquireBSDF(const VUtils::VRayContext& rc) override {
        B* b = pools_[size_t(rc.getThreadIndex())].take();
        b->transparency = transparency_;
        return b;
    }
    void returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* b) override {
        pools_[size_t(rc.getThreadIndex())].giveBack(static_cast<typename Pool::Element*>(static_cast<B*>(b)));
    }

private:
    std::unique_ptr<Pool[]> pools_;
    Color3f transparency_;
};

} // namespace vraytest
