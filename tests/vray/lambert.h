// A Lambert BSDF and material written against the renderer interfaces, to validate the render
// host's conventions: a white one must render 1 in a white furnace, and light sampling, BSDF
// sampling and MIS must agree. Used in-process by the tests and inside the test plug-in module.
#pragma once

#include <vray/brdf.h>
#include <vray/context.h>
#include <vray/plugin.h>
#include <vray/pool.h>
#include <vray/renderelements.h>
#include <vray/sampler.h>
#include <vray/uvwgen.h>

#include <cmath>
#include <memory>

namespace vraytest {

using VUtils::simd::Color3f;
using VUtils::simd::Vector3f;

constexpr float kPi = 3.14159265358979f;
constexpr int kLambertSampleId = 0x1A3B;
// Render elements the test BSDF writes: its albedo and its direct diffuse light.
constexpr int kAlbedoAlias = 101;
constexpr int kDirectDiffuseAlias = 107;

inline Vector3f tangentOf(const Vector3f& n) {
    const Vector3f a = std::fabs(n.x) > 0.9f ? Vector3f(0.0f, 1.0f, 0.0f) : Vector3f(1.0f, 0.0f, 0.0f);
    return VUtils::simd::normalize(VUtils::simd::cross(a, n));
}

// Light weight against BSDF sampling: power heuristic in ray probabilities.
inline float lightWeight(float lightProbability, float bsdfPdf) {
    if (lightProbability < 1e-12f) return 0.0f;
    const double p = double(lightProbability), b = 2.0 * double(kPi) * bsdfPdf;
    return float(p * p / (b * b + p * p));
}

class LambertBSDF : public VUtils::BRDFSampler, public VUtils::BSDFSampler {
public:
    void setup(const VUtils::VRayContext& rc, const Color3f& albedo, int subdivs, bool perLightResults = false) {
        albedo_ = albedo;
        subdivs_ = subdivs;
        perLightResults_ = perLightResults;
        // The context's normals are the surface's own; turn them to the viewer.
        normal_ = rc.realBackside ? -rc.normal : rc.normal;
        spawnNormal_ = rc.realBackside ? -rc.gnormal : rc.gnormal;
        mis_ = rc.vray->misEnabled(rc) != 0;
        const VUtils::RenderSettings& s = rc.settings();
        traceDisabled_ = !s.reflectionsOn || rc.ray.rayDepth >= s.maxGIDepth;
    }

    const Color3f& albedo() const { return albedo_; }
    const Vector3f& normal() const { return normal_; }

    // BRDFSampler
    Color3f getDiffuseColor(Color3f& lightColor) override {
        const Color3f out = albedo_ * lightColor;
        lightColor = Color3f(0.0f);
        return out;
    }
    Color3f getReflectance(Color3f& lightColor) override { return getDiffuseColor(lightColor); }
    Color3f evaluate(const VUtils::VRayContext& rc, const Vector3f& direction, Color3f& lightColor,
                     Color3f& origLightColor, float probLight, int flags) override {
        Color3f out(0.0f);
        const float c = VUtils::simd::dot(direction, normal_);
        // At the depth limit the BSDF neither traces nor takes direct light, so light sampling
        // and BSDF sampling truncate paths at the same length.
        if ((flags & 1) && c > 0.0f && !traceDisabled_) {
            const float w = mis_ ? lightWeight(probLight, c / kPi) : 1.0f;
            // eval (BRDF times cosine) is albedo * c / pi; the renderer's light colour carries 1/pi.
            out = albedo_ * lightColor * (kPi * w * c / kPi);
            if (rc.renderElements) rc.renderElements->writeColor(rc, kDirectDiffuseAlias, out);
        }
        lightColor = Color3f(0.0f);   // opaque
        origLightColor = Color3f(0.0f);
        return out;
    }
    void traceForward(VUtils::VRayContext& rc, int doDiffuse) override {
        BRDFSampler::traceForward(rc, doDiffuse);
        if (rc.renderElements) rc.renderElements->writeColor(rc, kAlbedoAlias, albedo_);
        if (perLightResults_ && !traceDisabled_) writePerLightResults(rc);
        if (!doDiffuse || traceDisabled_) return;
        VUtils::VRayContext* child = rc.spawn(2, Color3f(1.0f), 0x8002, spawnNormal_);
        child->ray.origin = rc.isect.wpoint;
        Sampler sampler(*this);
        rc.result.color += rc.sampler->sampleColor(sampler, rc, *child, getNumSamples(rc), kLambertSampleId, 1.0f);
        rc.release(child);
    }
    int getNumSamples(const VUtils::VRayContext& rc) override {
        return rc.ray.rayDepth == 0 ? subdivs_ * subdivs_ : 1;
    }

    // BSDFSampler
    BRDFSampler* getBRDF(int) override { return this; }

private:
    // Light select: the albedo times what the renderer's per-light table says each light gives a
    // white Lambert here, into the context's lighting results.
    void writePerLightResults(VUtils::VRayContext& rc) const {
        if (!rc.lightLists) return;
        const VUtils::LightListEntry& entry = rc.lightLists[(rc.isect.flags2 & 3u) == 2u ? 0 : rc.lightIndex];
        if (entry.id != rc.currentId) return;
        for (int i = 0; i < VUtils::kLightingResultGroups; ++i) {
            const uint64_t bit = uint64_t(1) << i;
            if (!(entry.lightMask & bit) || !(rc.wantedMask & bit)) continue;
            if (!rc.lightingResults) rc.lightingResults = rc.lightingAllocator->newLightingResults();
            const Color3f value = albedo_ * entry.colors[i] * rc.lightingResultFactor;
            if (rc.lightingMask & bit) {
                rc.lightingResults[i] += value;
            } else {
                rc.lightingResults[i] = value;
                rc.lightingMask |= bit;
            }
        }
    }

    class Sampler : public VUtils::AdaptiveColorSampler {
    public:
        explicit Sampler(const LambertBSDF& bsdf) : bsdf_(bsdf) {}
        void sample(Color3f& result, const VUtils::VRayContext&, VUtils::VRayContext& child, float u0) override {
            const float u1 = child.sampler->getRandom(child, 1);
            const float r = std::sqrt(u0), phi = 2.0f * kPi * u1;
            const float cz = std::sqrt(std::fmax(0.0f, 1.0f - u0));
            const Vector3f& n = bsdf_.normal_;
            const Vector3f t = tangentOf(n), b = VUtils::simd::cross(n, t);
            const Vector3f d = VUtils::simd::normalize(t * (r * std::cos(phi)) + b * (r * std::sin(phi)) + n * cz);
            const float pdf = cz / kPi;
            if (pdf < 1e-9f) {
                child.ray.setRayProbability(0.0f);
                result = Color3f(0.0f);
                return;
            }
            child.ray.setDirection(d);
            child.ray.setRayProbability(2.0f * kPi * pdf);
            child.trace();
            result = child.result.color * bsdf_.albedo_;   // weight f cos / pdf = albedo
        }

    private:
        const LambertBSDF& bsdf_;
    };

    Color3f albedo_{0.5f};
    int subdivs_ = 1;
    Vector3f normal_;
    Vector3f spawnNormal_;
    bool mis_ = true;
    bool traceDisabled_ = false;
    bool perLightResults_ = false;
};

// The material: per-thread pools of Lambert BSDFs, sized at render start, freed at render finish.
class LambertMaterial : public VUtils::VRayBSDF {
public:
    using Pool = VUtils::PoolRecord<LambertBSDF>;

    LambertMaterial(VUtils::PluginDesc* desc = nullptr, VUtils::VRayParameterList* params = nullptr)
        : VRayBSDF(desc, params) {
        if (params) {
            params->setParamCache("albedo", &albedo);
            params->setParamCache("subdivs", &subdivs);
            params->setParamCache("label", &label);
            params->setParamCache("two_sided", &twoSided);
            params->setParamCache("uvwgen", &uvwgen);
        }
    }

    float albedo = 0.5f;
    int subdivs = 2;
    VUtils::CharString label;
    int twoSided = 1;
    VUtils::PluginBase* uvwgen = nullptr;
    // Write the per-light lighting results (light select) at every shading point.
    bool perLightResults = false;
    // Looked up at frame begin. With a generator the albedo is a texture: halved where the
    // fractional part of u is 0.5 or more.
    VUtils::UVWGenInterface* uvwGenerator = nullptr;

    // Observations for the tests.
    int renderStarts = 0, frameBegins = 0, frameEnds = 0, renderFinishes = 0;
    int handedOutAtFrameEnd = -1;

    void renderStart(VUtils::VRayRenderer* renderer) override {
        ++renderStarts;
        initPools(renderer ? renderer->renderThreadCount() : 0);
    }
    void frameBegin(VUtils::VRayRenderer*) override {
        ++frameBegins;
        uvwGenerator = VUtils::queryInterface<VUtils::UVWGenInterface>(uvwgen, VUtils::UVW_GENERATOR_INTERFACE_ID);
    }
    void frameEnd(VUtils::VRayRenderer*) override {
        ++frameEnds;
        handedOutAtFrameEnd = 0;
        for (int i = 0; i < poolCount_; ++i) handedOutAtFrameEnd += pools_[size_t(i)].handedOut();
    }
    void renderFinish(VUtils::VRayRenderer*) override {
        ++renderFinishes;
        freePools();
    }

    void initPools(int threads) {
        freePools();
        if (threads <= 0) return;
        pools_.reset(new Pool[size_t(threads)]);
        poolCount_ = threads;
    }
    void freePools() {
        pools_.reset();
        poolCount_ = 0;
    }
    Pool* pool(int thread) { return thread >= 0 && thread < poolCount_ ? &pools_[size_t(thread)] : nullptr; }

    VUtils::BSDFSampler* acquireBSDF(const VUtils::VRayContext& rc) override {
        Pool* p = pool(rc.getThreadIndex());
        if (!p) return nullptr;
        LambertBSDF* bsdf = p->take();
        bsdf->setup(rc, Color3f(albedo * textureAt(rc)), subdivs, perLightResults);
        return bsdf;
    }
    void returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) override {
        Pool* p = pool(rc.getThreadIndex());
        if (!p || !bsdf) return;
        p->giveBack(static_cast<Pool::Element*>(static_cast<LambertBSDF*>(bsdf)));
    }
    int opaqueFlag() override { return 1; }

    float textureAt(const VUtils::VRayContext& rc) const {
        if (!uvwGenerator) return 1.0f;
        const float u = uvwGenerator->getUVW(rc).x;
        return u - std::floor(u) < 0.5f ? 1.0f : 0.5f;
    }

private:
    std::unique_ptr<Pool[]> pools_;
    int poolCount_ = 0;
};

} // namespace vraytest
