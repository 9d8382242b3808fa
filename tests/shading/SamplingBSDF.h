// A BSDF on the common base that traces one BRDF model through the reflection sampler, as the
// SVBRDF BSDF's tracing steps do, and the per-thread material that hands it out.
#pragma once

#include <memory>

#include <vray/plugin.h>
#include <vray/pool.h>

#include "BsdfFixtures.h"
#include "bsdf/BRDFReflectionsSampler.h"

namespace orv_test {

// A TestBSDF whose forward trace adds, after the base trace, the model's sampled reflection
// through a BRDFReflectionsSampler.
class SamplingBSDF : public TestBSDF {
public:
    const VUtils::OrvBRDFModel* model = nullptr;

    void traceForward(VRayContext& rc, int doDiffuse) override {
        BRDFSampler::traceForward(rc, doDiffuse);
        // With tracing disabled or no model, only the base trace contributes.
        if (traceDisabled || !model) return;
        // The child ray starts at the hit point with zero differentials, unit weights and an
        // unbounded distance range.
        VRayContext* child = rc.spawn(2, C(1.0f), 0x8002, spawnNormal);
        child->ray.dPdx = child->ray.dPdy = V(0.0f);
        child->ray.minDist = 0.0f;
        child->ray.maxDist = 1e18f;
        child->ray.origin = rc.isect.wpoint;
        child->ray.filterWeight = child->ray.weight = C(1.0f);
        {
            // The sampler lives in this scope, so it is destroyed before the child context is
            // released.
            VUtils::BRDFReflectionsSampler sampler(rc, &localView, block.coatRefraction, model, &block.model,
                                                   block.coatTransmission, block.coatIor, outerIor, spawnNormal,
                                                   baseFrame, tiltedCoatNormal, nullptr);
            // The sampled colour is scaled by coatTransmittance before it is added to the parent's
            // result.
            rc.result.color += rc.sampler->sampleColor(sampler, rc, *child, sampleCount, 0x3223AC3, 1.0f) *
                               coatTransmittance;
            sampler.elementResults.release();
        }
        rc.release(child);
    }
};

// Per-thread pools of SamplingBSDFs, all with the same block contents.
class SamplingMaterial : public VUtils::BSDFInterface {
public:
    using Pool = VUtils::PoolRecord<SamplingBSDF>;
    VUtils::SvbrdfBSDFParams prototype;
    const VUtils::OrvBRDFModel* model = nullptr;

    // Both acquireBSDF and returnBSDF index pools by thread index with no bounds check, so this
    // must run first with the render's thread count.
    void initPools(int threads) { pools_.reset(new Pool[std::size_t(threads)]); }

    VUtils::BSDFSampler* acquireBSDF(const VRayContext& rc) override {
        SamplingBSDF* b = pools_[std::size_t(rc.getThreadIndex())].take();
        // Copying the prototype on each take means a reused pooled BSDF carries nothing from its
        // last use; all three normals then take rc.normal before setup.
        b->block = prototype;
        b->block.shadingNormal = b->block.normal = b->block.coatNormal = rc.normal;
        b->model = model;
        b->setup(rc, nullptr);
        return b;
    }
    void returnBSDF(const VRayContext& rc, VUtils::BSDFSampler* bsdf) override {
        // Casts down through SamplingBSDF to Pool::Element, the type that take handed out.
        pools_[std::size_t(rc.getThreadIndex())].giveBack(
            static_cast<Pool::Element*>(static_cast<SamplingBSDF*>(bsdf)));
    }

private:
    std::unique_ptr<Pool[]> pools_;
};

}  // namespace orv_test
