#include "BsdfAdapter.h"

#include <algorithm>
#include <cmath>

#include <vray/brdf.h>

namespace orv_test {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The renderer's light probability of a delta light: every light weight is 1 with it.
constexpr float kInfiniteProbability = 1e18f;

float largest(const C& c) { return std::max(c.r, std::max(c.g, c.b)); }

}  // namespace

// Runs only the chosen tracing step, once, with the adapter's random numbers.
class BsdfLobeAdapter::Driver : public VUtils::SamplingDriver {
public:
    int sampleId = 0;
    float u[3] = {0.0f, 0.0f, 0.0f};
    bool ran = false;

    C sampleColor(VUtils::AdaptiveColorSampler& sampler, const VRayContext& rc, VRayContext& child, int, int id,
                  float factor) override {
        if (id != sampleId) return C(0.0f);
        ran = true;
        child.ray.setRayProbability(VUtils::kDeltaRayProbability);
        C result(0.0f);
        sampler.sample(result, rc, child, u[0]);
        return result * factor;
    }
    float getRandom(const VRayContext&, int dimension) override {
        return dimension >= 1 && dimension <= 2 ? u[dimension] : 0.5f;
    }
};

BsdfLobeAdapter::BsdfLobeAdapter(Acquire acquire, Release release, int flags, int sampleId, const V& uvw)
    : acquire_(std::move(acquire)),
      release_(std::move(release)),
      flags_(flags),
      sampleId_(sampleId),
      uvw_(uvw),
      driver_(std::make_unique<Driver>()) {
    driver_->sampleId = sampleId;
    thread_.lightingAllocator = &allocator_;
    core.mis = 1;
}

BsdfLobeAdapter::~BsdfLobeAdapter() { releaseCurrent(); }

void BsdfLobeAdapter::releaseCurrent() const {
    if (bsdf_) release_(rc_, bsdf_);
    bsdf_ = nullptr;
}

VUtils::BRDFSampler* BsdfLobeAdapter::brdfFor(const V& wo) const {
    if (!bsdf_ || !(wo.x == currentView_.x && wo.y == currentView_.y && wo.z == currentView_.z)) {
        releaseCurrent();
        rc_ = contextAt(core, driver_.get(), &thread_, -wo, V(0.0f, 0.0f, 1.0f));
        rc_.isect.uvw = uvw_;
        currentView_ = wo;
        bsdf_ = acquire_(rc_);
    }
    return bsdf_ ? bsdf_->getBRDF(rc_.backside) : nullptr;
}

void BsdfLobeAdapter::eval(C& result, const Params*, const V& wo, const V& wi, C& fresnel, float& pdf) const {
    result = fresnel = C(0.0f);
    pdf = 0.0f;
    VUtils::BRDFSampler* brdf = brdfFor(wo);
    if (!brdf) return;
    C light(1.0f), unshadowed(1.0f);
    const C full = brdf->evaluate(rc_, wi, light, unshadowed, kInfiniteProbability, flags_);
    // evaluate answers pi W f cos L for a light colour L.
    result = full * float(1.0 / kPi);
    const float top = largest(full);
    if (!densityInEval || !(top > 0.0f)) return;
    // W = P^2 / (x^2 + P^2), x = 2 pi p: x = P sqrt(1 / W - 1); a second round at P = x keeps
    // W near 1/2, where it is read most precisely.
    double probability = 1.0, x = 0.0;
    for (int round = 0; round < 2; ++round) {
        light = unshadowed = C(1.0f);
        const double w = double(largest(brdf->evaluate(rc_, wi, light, unshadowed, float(probability), flags_))) / top;
        if (!(w > 0.0)) return;
        x = probability * std::sqrt(std::max(0.0, 1.0 / w - 1.0));
        if (!(x > 0.0)) break;
        probability = x;
    }
    pdf = float(x / (2.0 * kPi));
}

void BsdfLobeAdapter::sample(V& direction, const Params*, const float* u, const V& wo, C& fresnel, float& pdf,
                             C& weight) const {
    direction = V(0.0f, 0.0f, -1.0f);  // a rejected sample: pooled with the directions below
    fresnel = weight = C(0.0f);
    pdf = 0.0f;
    VUtils::BRDFSampler* brdf = brdfFor(wo);
    if (!brdf) return;
    driver_->u[0] = u[0];
    driver_->u[1] = u[1];
    driver_->u[2] = u[2];
    driver_->ran = false;
    core.environment = C(1.0f);
    const int traces = core.traces;
    rc_.result = VUtils::ShadeResult();
    brdf->traceForward(rc_, 1);
    if (!driver_->ran || core.traces == traces || !(core.lastProbability > 0.0f)) return;
    direction = core.lastDirection;
    pdf = float(double(core.lastProbability) / (2.0 * kPi));
    weight = rc_.result.color;
}

}  // namespace orv_test
