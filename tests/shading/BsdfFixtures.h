// Test doubles for the BSDF building blocks: a renderer core with a fixed pool of child
// contexts whose traced rays see a constant environment (and may report lighting results), a
// BSDF on the common base with an SVBRDF parameter block, and shading contexts made by hand.
// Nothing here allocates once constructed, so the same doubles serve the allocation test.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include <vray/context.h>
#include <vray/lightingresults.h>
#include <vray/sampler.h>

#include "bsdf/OrvBSDFBase.h"

namespace orv_test {

using V = VUtils::simd::Vector3f;
using C = VUtils::simd::Color3f;
using VUtils::VRayContext;

class StubCore : public VUtils::VRayCore {
public:
    VUtils::RenderSettings renderSettings;
    C environment{1.0f};          // what every traced ray brings back
    std::uint64_t reportMask = 0; // lighting-result groups every traced ray reports
    C reportColor{0.5f};
    C indirect{0.0f};             // diffuseLighting's answer
    int mis = 1;
    int traces = 0;
    int released = 0;
    V lastDirection;
    float lastProbability = 0.0f;

    const VUtils::RenderSettings& settings() const override { return renderSettings; }
    VRayContext* newChild(const VRayContext& parent, int rayKind, const C& weight, std::uint64_t rayFlags,
                          const V& normal) override {
        VRayContext& ch = pool_[next_++ % pool_.size()];
        ch = VRayContext();
        ch.vray = this;
        ch.parent = &parent;
        ch.sampler = parent.sampler;
        ch.threadData = parent.threadData;
        ch.lightingAllocator = parent.lightingAllocator;
        ch.ray.origin = parent.isect.wpoint;
        ch.ray.setDirection(parent.ray.dir);
        ch.ray.rayKind = rayKind;
        ch.ray.rayFlags = rayFlags;
        ch.ray.rayDepth = parent.ray.rayDepth + 1;
        ch.ray.weight = weight;
        ch.ray.pathWeight = parent.ray.pathWeight * weight;
        ch.ray.spawnNormal = normal;
        ch.rng = parent.rng.child(++parent.rng.spawned);
        return &ch;
    }
    void releaseChild(VRayContext* child) override {
        if (!child) return;
        if (child->lightingResults && child->lightingAllocator)
            child->lightingAllocator->deleteLightingResult(child->lightingResults);
        child->lightingResults = nullptr;
        ++released;
    }
    void traceRay(VRayContext& rc) override {
        ++traces;
        lastDirection = rc.ray.dir;
        lastProbability = rc.ray.rayProbability;
        rc.result = VUtils::ShadeResult();
        rc.result.color = environment;
        rc.lightingMask = 0;
        if (reportMask && rc.lightingAllocator) {
            if (!rc.lightingResults) rc.lightingResults = rc.lightingAllocator->newLightingResults();
            for (int g = 0; g < VUtils::kLightingResultGroups; ++g)
                if (reportMask & (std::uint64_t(1) << g)) rc.lightingResults[g] = reportColor * float(g + 1);
            rc.lightingMask = reportMask;
        }
    }
    bool findIntersection(const VRayContext&, VUtils::IntersectionData&) override { return false; }
    C directLight(VRayContext&, VUtils::BRDFSampler&) override { return C(0.0f); }
    C diffuseLighting(VRayContext&) override { return indirect; }
    int misEnabled(const VRayContext&) override { return mis; }

private:
    std::array<VRayContext, 8> pool_;
    std::size_t next_ = 0;
};

// A BSDF on the common base, with the SVBRDF block; it reflects nothing by itself.
class TestBSDF : public VUtils::OrvBSDFBase {
public:
    VUtils::SvbrdfBSDFParams block;

    void setup(const VRayContext& rc, const V* uvRotation) override {
        surfaceNormal = rc.normal;
        spawnNormal = rc.gnormal;
        tiltedNormal = block.shadingNormal;
        tiltedCoatNormal = block.coatNormal;
        if (rc.realBackside) {
            surfaceNormal = -surfaceNormal;
            spawnNormal = -spawnNormal;
            tiltedNormal = -tiltedNormal;
            tiltedCoatNormal = -tiltedCoatNormal;
        }
        setupCommon(rc, block, uvRotation);
    }
    VUtils::BSDFParams* params() override { return &block; }

    C getDiffuseColor(C& lightColor) override {
        lightColor = C(0.0f);
        return C(0.0f);
    }
    C getReflectance(C& lightColor) override { return getDiffuseColor(lightColor); }
    C evaluate(const VRayContext&, const V&, C& lightColor, C& origLightColor, float, int) override {
        lightColor = origLightColor = C(0.0f);
        return C(0.0f);
    }
    VUtils::BRDFSampler* getBRDF(int) override { return this; }
};

// A shading context at the origin, seen along `dir`, with surface normal n; depth 0.
inline VRayContext contextAt(VUtils::VRayCore& core, VUtils::SamplingDriver* driver, VUtils::VRayThreadData* thread,
                             const V& dir, const V& n) {
    VRayContext rc;
    rc.vray = &core;
    rc.sampler = driver;
    rc.threadData = thread;
    rc.lightingAllocator = thread ? thread->lightingAllocator : nullptr;
    rc.ray.setDirection(dir);
    rc.isect.hit = true;
    rc.normal = rc.gnormal = rc.isect.faceNormal = n;
    rc.rng.seed = 42;
    return rc;
}

// Unit direction at polar angle theta from +z (world), azimuth phi.
inline V polar(double theta, double phi) {
    return V(float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)), float(std::cos(theta)));
}

}  // namespace orv_test
