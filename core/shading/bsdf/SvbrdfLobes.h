// The lobes of an SVBRDF shading point: the clear coat's own reflection on top, the sheen, and
// the specular and diffuse lobes under it. The SVBRDF BSDF's setup fills the table once per
// point; light evaluation, tracing and the render elements all read it, so whether a lobe is
// traced, with how many samples, and whether its light samples share the light with its
// traced samples is decided there alone.
#pragma once

#include <cstdint>

#include <vray/simd.h>

#include "bsdf/BSDFParams.h"
#include "bsdf/RenderElements.h"

namespace VUtils {

enum SvbrdfLobeId : int { kCoatLobe = 0, kSheenLobe = 1, kSpecularLobe = 2, kDiffuseLobe = 3, kSvbrdfLobeCount = 4 };

struct SvbrdfLobe {
    // The model that reflects the lobe's light (null for the coat, whose lobe the BSDF
    // evaluates itself); null: the point has no such lobe.
    const OrvBRDFModel* model = nullptr;
    // Light evaluation takes the lobe.
    bool takesLight = false;
    // Samples its tracing step asks the sampling driver for; 0: it is not traced.
    int samples = 0;
    // Its light samples leave the power heuristic's share of the light to its traced samples.
    bool sharesLight = false;
};

// How a lobe is traced and where its light goes among the render elements; the same at every
// point.
struct SvbrdfLobeKind {
    int sampleId;             // the sampling driver's id of the lobe's samples
    int childRayKind;         // the child ray its samples are traced with
    std::uint64_t childRayFlags;
    bool diffusePart;         // traced in traceForward's diffuse part, else its glossy part
    bool sharesOnlyWithMis;   // its light samples share only where the renderer weighs them (MIS)
    simd::Color3f ElementAccumulators::*directSample;  // what its light samples add to
    simd::Color3f ElementRecord::*directSum;
    simd::Color3f ElementRecord::*tracedColor;         // what its traced samples bring
    simd::Color3f ElementRecord::*colorSum;
    simd::Color3f ElementRecord::*filterSum;           // null: the lobe has no filter element
};

inline constexpr SvbrdfLobeKind kSvbrdfLobeKinds[kSvbrdfLobeCount] = {
    {0x6763223, 3, 0x9002, false, false, &ElementAccumulators::specularSample, &ElementRecord::specularSum,
     &ElementRecord::coatReflection, &ElementRecord::coatColorSum, &ElementRecord::coatFilterSum},
    {0x3223AC4, 2, 0x9002, false, true, &ElementAccumulators::specularSample, &ElementRecord::specularSum,
     &ElementRecord::sheenReflection, &ElementRecord::sheenColorSum, &ElementRecord::sheenFilterSum},
    {0x3223AC2, 3, 0x9002, false, false, &ElementAccumulators::specularSample, &ElementRecord::specularSum,
     &ElementRecord::specularReflection, &ElementRecord::specularColorSum, &ElementRecord::specularFilterSum},
    {0x3223AC3, 2, 0x8002, true, true, &ElementAccumulators::diffuseSample, &ElementRecord::diffuseSum,
     &ElementRecord::diffuseIndirect, &ElementRecord::diffuseColorSum, nullptr},
};

// The light that light evaluations left to lobes for their traced samples: where traceForward
// does not trace such a lobe after all (the renderer asks for part of the BSDF only, or a child
// ray cannot be made), the lobe takes it back. Per sample and summed, as the render elements'
// accumulators are.
struct SharedLight {
    simd::Color3f sample[kSvbrdfLobeCount];
    simd::Color3f sum[kSvbrdfLobeCount];
    // The diffuse lobe's share of the shadow element.
    simd::Color3f shadowSample, shadowSum;

    void clear() { *this = SharedLight(); }
    void scaleSamples(float factor) {
        for (simd::Color3f& s : sample) s *= factor;
        shadowSample *= factor;
    }
    void flushSamples() {
        for (int i = 0; i < kSvbrdfLobeCount; ++i) {
            sum[i] += sample[i];
            sample[i] = simd::Color3f(0.0f);
        }
        shadowSum += shadowSample;
        shadowSample = simd::Color3f(0.0f);
    }
};

}  // namespace VUtils
