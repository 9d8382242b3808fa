/*
 * Two host materials hand out per-thread pooled BSDF objects. renderStart builds one pool per
 * render thread, acquireBSDF takes an object from the calling thread's pool and sets it up from
 * the shading context, returnBSDF gives it back to that same pool, and renderFinish drops all
 * pools. HostLambertBSDF adds direct light weighted by cosine and a power-heuristic MIS weight in
 * evaluate, and traces one cosine-distributed indirect ray in traceForward through the context's
 * sampler and a nested CosineSampler. TextureSurfaceBSDF reflects no light and adds the texture
 * colour captured when it was acquired. A context whose thread index has no pool, such as one
 * outside a render, gets no BSDF.
 */
#include <vrayhost/hostmaterials.h>

#include <vray/brdf.h>
#include <vray/context.h>
#include <vray/sampler.h>
#include <vrayhost/sampling.h>

#include <cmath>

namespace vrayhost {

using VUtils::simd::Color3f;
using VUtils::simd::Vector3f;

namespace {

// sampleColor mixes this id with each sample's index to derive that sample's random stream.
constexpr int kHostLambertSampleId = 0x4C41;

// Power heuristic of a light sample against cosine sampling, in ray probabilities.
float lightMisWeight(float lightProbability, float bsdfPdf) {
    // A near-zero light probability gives the light sample no weight.
    if (lightProbability < 1e-12f) return 0.0f;
    // The cosine pdf is per solid angle, and multiplying by 2π puts it in ray-probability units,
    // where uniform hemisphere sampling is 1. For cosine 1: pdf = 1/π and b = 2. A light
    // probability of 2 then gives 4 / (4 + 4) = 0.5.
    const double p = double(lightProbability), b = 2.0 * double(kPi) * double(bsdfPdf);
    return float(p * p / (b * b + p * p));
}

} // namespace

class HostLambertBSDF : public VUtils::BRDFSampler, public VUtils::BSDFSampler {
public:
    // On a real backside both normals are flipped so the cosine tests use the side the ray arrived
    // from. Disabled reflections or reaching maxGIDepth turn off both direct light in evaluate and
    // the indirect bounce.
    void setup(const VUtils::VRayContext& rc, const Color3f& albedo) {
        albedo_ = albedo;
        normal_ = rc.realBackside ? -rc.normal : rc.normal;
        spawnNormal_ = rc.realBackside ? -rc.gnormal : rc.gnormal;
        mis_ = rc.vray->misEnabled(rc) != 0;
        const VUtils::RenderSettings& s = rc.settings();
        traceDisabled_ = !s.reflectionsOn || rc.ray.rayDepth >= s.maxGIDepth;
    }

    // Consumes lightColor: the caller gets albedo × light, and the passed colour is zeroed.
    Color3f getDiffuseColor(Color3f& lightColor) override {
        const Color3f out = albedo_ * lightColor;
        lightColor = Color3f(0.0f);
        return out;
    }
    Color3f getReflectance(Color3f& lightColor) override { return getDiffuseColor(lightColor); }
    Color3f evaluate(const VUtils::VRayContext&, const Vector3f& direction, Color3f& lightColor,
                     Color3f& origLightColor, float probLight, int flags) override {
        Color3f out(0.0f);
        const float cosine = VUtils::simd::dot(direction, normal_);
        // Light counts only with flag bit 1 set, from the upper hemisphere, and while tracing is
        // enabled. Both light colours are zeroed in every case.
        if ((flags & 1) && cosine > 0.0f && !traceDisabled_) {
            const float w = mis_ ? lightMisWeight(probLight, cosine / kPi) : 1.0f;
            out = albedo_ * lightColor * (w * cosine);
        }
        lightColor = Color3f(0.0f);
        origLightColor = Color3f(0.0f);
        return out;
    }
    // The base class runs first. The bounce spawns from the geometric normal, starts at the hit
    // point, and takes one sample with factor 1, added to the context's colour.
    void traceForward(VUtils::VRayContext& rc, int doDiffuse) override {
        BRDFSampler::traceForward(rc, doDiffuse);
        if (!doDiffuse || traceDisabled_) return;
        VUtils::VRayContext* child = rc.spawn(2, Color3f(1.0f), 0x8002, spawnNormal_);
        child->ray.origin = rc.isect.wpoint;
        CosineSampler sampler(*this);
        rc.result.color += rc.sampler->sampleColor(sampler, rc, *child, 1, kHostLambertSampleId, 1.0f);
        rc.release(child);
    }
    int getNumSamples(const VUtils::VRayContext&) override { return 1; }
    BRDFSampler* getBRDF(int) override { return this; }

private:
    class CosineSampler : public VUtils::AdaptiveColorSampler {
    public:
        explicit CosineSampler(const HostLambertBSDF& bsdf) : bsdf_(bsdf) {}
        // u0 comes from the driver and u1 from random dimension 1. The pdf is cosθ/π. A
        // near-horizon direction gets zero probability and black. Otherwise the ray probability is
        // 2π·pdf, matching lightMisWeight's units, and (albedo/π)·cosθ / (cosθ/π) reduces to
        // albedo.
        void sample(Color3f& result, const VUtils::VRayContext&, VUtils::VRayContext& child, float u0) override {
            const float u1 = child.sampler->getRandom(child, 1);
            const Vector3f local = sampleCosineHemisphere(u0, u1);
            const float pdf = local.z / kPi;
            if (pdf < 1e-9f) {
                child.ray.setRayProbability(0.0f);
                result = Color3f(0.0f);
                return;
            }
            child.ray.setDirection(VUtils::simd::normalize(Frame(bsdf_.normal_).toWorld(local)));
            child.ray.setRayProbability(2.0f * kPi * pdf);
            child.trace();
            result = child.result.color * bsdf_.albedo_;   // f cos / pdf = albedo
        }

    private:
        const HostLambertBSDF& bsdf_;
    };

    Color3f albedo_{0.5f};
    Vector3f normal_, spawnNormal_;
    bool mis_ = true;
    bool traceDisabled_ = false;
};

class TextureSurfaceBSDF : public VUtils::BRDFSampler, public VUtils::BSDFSampler {
public:
    void setup(const Color3f& color) { color_ = color; }

    Color3f getDiffuseColor(Color3f& lightColor) override {
        lightColor = Color3f(0.0f);
        return Color3f(0.0f);
    }
    Color3f getReflectance(Color3f& lightColor) override { return getDiffuseColor(lightColor); }
    Color3f evaluate(const VUtils::VRayContext&, const Vector3f&, Color3f& lightColor, Color3f& origLightColor,
                     float, int) override {
        lightColor = Color3f(0.0f);
        origLightColor = Color3f(0.0f);
        return Color3f(0.0f);
    }
    void traceForward(VUtils::VRayContext& rc, int doDiffuse) override {
        BRDFSampler::traceForward(rc, doDiffuse);
        rc.result.color += color_;
    }
    BRDFSampler* getBRDF(int) override { return this; }

private:
    Color3f color_{0.0f};
};

namespace {

// Replaces the old pools, destroying them, with one default-constructed pool per render thread. A
// null renderer or zero threads leaves no pools and a count of 0.
template <class Pool>
void resizePools(std::unique_ptr<Pool[]>& pools, int& count, VUtils::VRayRenderer* renderer) {
    const int threads = renderer ? renderer->renderThreadCount() : 0;
    pools.reset(threads > 0 ? new Pool[size_t(threads)] : nullptr);
    count = threads > 0 ? threads : 0;
}

// A thread index outside [0, count) gets no pool.
template <class Pool>
Pool* poolOf(const std::unique_ptr<Pool[]>& pools, int count, const VUtils::VRayContext& rc) {
    const int t = rc.getThreadIndex();
    return t >= 0 && t < count ? &pools[size_t(t)] : nullptr;
}

} // namespace

HostLambertMaterial::HostLambertMaterial(const Color3f& albedo) : VRayBSDF(nullptr, nullptr), albedo_(albedo) {}
HostLambertMaterial::~HostLambertMaterial() = default;

void HostLambertMaterial::renderStart(VUtils::VRayRenderer* renderer) { resizePools(pools_, poolCount_, renderer); }
void HostLambertMaterial::renderFinish(VUtils::VRayRenderer*) { resizePools(pools_, poolCount_, nullptr); }

VUtils::BSDFSampler* HostLambertMaterial::acquireBSDF(const VUtils::VRayContext& rc) {
    Pool* pool = poolOf(pools_, poolCount_, rc);
    if (!pool) return nullptr;
    HostLambertBSDF* bsdf = pool->take();
    bsdf->setup(rc, albedo_);
    return bsdf;
}

void HostLambertMaterial::returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) {
    Pool* pool = poolOf(pools_, poolCount_, rc);
    // The cast back to the pool element is only valid for a BSDF that this material's acquireBSDF
    // handed out.
    if (pool && bsdf) pool->giveBack(static_cast<Pool::Element*>(static_cast<HostLambertBSDF*>(bsdf)));
}

TextureSurfaceMaterial::TextureSurfaceMaterial(VUtils::TextureInterface* texture)
    : VRayBSDF(nullptr, nullptr), texture_(texture) {}
TextureSurfaceMaterial::~TextureSurfaceMaterial() = default;

void TextureSurfaceMaterial::renderStart(VUtils::VRayRenderer* renderer) { resizePools(pools_, poolCount_, renderer); }
void TextureSurfaceMaterial::renderFinish(VUtils::VRayRenderer*) { resizePools(pools_, poolCount_, nullptr); }

VUtils::BSDFSampler* TextureSurfaceMaterial::acquireBSDF(const VUtils::VRayContext& rc) {
    Pool* pool = poolOf(pools_, poolCount_, rc);
    if (!pool) return nullptr;
    TextureSurfaceBSDF* bsdf = pool->take();
    // A null texture shows black. The colour is sampled once per acquisition, at the shading point
    // of rc.
    const VUtils::AColor c = texture_ ? texture_->colorAt(rc) : VUtils::AColor(0.0f);
    bsdf->setup(Color3f(c.r, c.g, c.b));
    return bsdf;
}

void TextureSurfaceMaterial::returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) {
    Pool* pool = poolOf(pools_, poolCount_, rc);
    if (pool && bsdf) pool->giveBack(static_cast<Pool::Element*>(static_cast<TextureSurfaceBSDF*>(bsdf)));
}

} // namespace vrayhost
