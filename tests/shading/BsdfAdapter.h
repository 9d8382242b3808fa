// One lobe of a BSDF, seen only through the renderer's interface, as a Model that the physical
// checks of BrdfChecks.h take (chi-square of sample against the density, eval/sample
// consistency, albedo):
// - eval: `evaluate` with the lobe's flags; the value at an infinite light probability (weight
//   1), the density from the power-heuristic weight the BSDF gives at a finite one, so the
//   density is the one the BSDF's light weights assume;
// - sample: `traceForward` with a sampling driver that runs only the lobe's tracing step once
//   with the given random numbers; the child ray reports the direction and its ray
//   probability, and, under a white environment, the BSDF's result colour is the weight.
// Directions are in the world frame of the context: shading normal +z, the view along wo.
// Frames, normal maps and the clear coat are whatever the BSDF builds for that context.
#pragma once

#include <functional>
#include <memory>

#include "BrdfChecks.h"
#include "BsdfFixtures.h"

namespace orv_test {

class BsdfLobeAdapter : public Model {
public:
    // Hands out a BSDF set up for the context (e.g. OrvMaterialBase::createBSDF), and takes it back.
    using Acquire = std::function<VUtils::BSDFSampler*(const VRayContext&)>;
    using Release = std::function<void(const VRayContext&, VUtils::BSDFSampler*)>;

    // flags: the `evaluate` flags that select the lobe (1 diffuse, 2 specular and coat);
    // sampleId: the id under which traceForward runs the lobe's sampler.
    BsdfLobeAdapter(Acquire acquire, Release release, int flags, int sampleId, const V& uvw = V(0.25f, 0.5f, 0.0f));
    ~BsdfLobeAdapter() override;

    void eval(C& result, const Params* params, const V& wo, const V& wi, C& fresnel, float& pdf) const override;
    void sample(V& direction, const Params* params, const float* u, const V& wo, C& fresnel, float& pdf,
                C& weight) const override;
    // The albedo queries of the harness are not the BSDF's business.
    void albedo(C& result, const Params*, const V&, const V&) const override { result = C(0.0f); }

    mutable StubCore core;
    // Off: eval answers the value alone and a zero density, for estimators that use no density
    // (one `evaluate` per direction instead of three).
    bool densityInEval = true;

private:
    class Driver;
    VUtils::BRDFSampler* brdfFor(const V& wo) const;
    void releaseCurrent() const;

    Acquire acquire_;
    Release release_;
    int flags_;
    int sampleId_;
    V uvw_;
    std::unique_ptr<Driver> driver_;
    mutable VUtils::LightingResultsAllocator allocator_;
    mutable VUtils::VRayThreadData thread_;
    mutable VRayContext rc_;
    mutable V currentView_;
    mutable VUtils::BSDFSampler* bsdf_ = nullptr;
};

}  // namespace orv_test
