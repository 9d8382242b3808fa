#include "bsdf/OrvSvbrdfBSDF.h"

#include <algorithm>
#include <typeinfo>

#include <vray/sampler.h>

#include "brdf/CarPaint.h"
#include "brdf/CharlieSheen.h"
#include "brdf/Diffuse.h"
#include "brdf/OrvBRDFModel.h"
#include "bsdf/BRDFReflectionsSampler.h"
#include "bsdf/ClearCoatReflectionsSampler.h"
#include "bsdf/CoatLobe.h"
#include "bsdf/CoatLobeMath.h"
#include "bsdf/RenderElements.h"
#include "bsdf/ShadingFrame.h"
#include "bsdf/SvbrdfLayering.h"
#include "transmission/CCTransmissionModel.h"

namespace VUtils {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Ray kinds and flags of the children that the tracing steps spawn, and the samplers' ids.
constexpr int kGlossyRayKind = 3;
constexpr int kDiffuseRayKind = 2;
constexpr std::uint64_t kGlossyRayFlags = 0x9002;
constexpr std::uint64_t kDiffuseRayFlags = 0x8002;
constexpr std::uint64_t kNoGlossyRayFlag = 0x20;
constexpr int kCoatSamplerId = 0x6763223;
constexpr int kSpecularSamplerId = 0x3223AC2;
constexpr int kDiffuseSamplerId = 0x3223AC3;
constexpr int kSheenSamplerId = 0x3223AC4;
// A non-refracting coat model only attenuates.
constexpr int kAttenuatingCoat = 2;

// Smallest roughness and the coat index a specular lobe needs to be sampled at all.
constexpr float kMinSpecularAlpha = 1e-6f;

simd::Color3f positivePart(const simd::Color3f& c) { return simd::Color3f(_mm_max_ps(c.m, _mm_setzero_ps())); }

simd::Color3f clampUnit(const simd::Color3f& c) {
    return simd::Color3f(_mm_min_ps(_mm_max_ps(c.m, _mm_setzero_ps()), _mm_set1_ps(1.0f)));
}

// All bits set in the lanes of the lobes that are true, in the order coat, sheen, specular,
// diffuse (the lanes of the light weights).
__m128 lobeLanes(bool coat, bool sheen, bool specular, bool diffuse) {
    return _mm_castsi128_ps(_mm_setr_epi32(-int(coat), -int(sheen), -int(specular), -int(diffuse)));
}

// What a surface with transmission lets through along a straight line, per channel: the
// transmission colour where it is covered, everything where it is cut out, through both of
// its sides.
simd::Color3f straightThrough(const simd::Color3f& T, const simd::Color3f& A) {
    const simd::Color3f e = positivePart(simd::Color3f(1.0f) - positivePart(simd::Color3f(1.0f) - T) * A);
    return e * e;
}

}  // namespace

// ------------------------------------------------------------------ setup

void OrvSvbrdfBSDF::setup(const VRayContext& rc, const simd::Vector3f* uvRotation) {
    SvbrdfBSDFParams& p = block;
    surfaceNormal = rc.normal;
    spawnNormal = rc.gnormal;
    if (rc.realBackside) {
        surfaceNormal = -surfaceNormal;
        spawnNormal = -spawnNormal;
    }
    tiltedNormal = p.shadingNormal;
    tiltedCoatNormal = p.coatNormal;

    p.model.ior = indexAboveOne(p.model.ior);
    p.coatIor = indexAboveOne(p.coatIor);

    coatPassesAtOuterIndex = givenFacts && givenFacts->coatKnown && givenFacts->coatPassesAtIndexOne;

    setupCommon(rc, p, uvRotation);

    const simd::Color3f& A = p.alphaColor;
    p.model.diffuseColor *= A;
    p.model.specularColor *= A;
    p.coatColor *= A;

    viewDirection = rc.ray.dir;

    if (traceDisabled) {
        p.coatColor = simd::Color3f(0.0f);
        p.model.specularColor = simd::Color3f(0.0f);
    }
    specularOn = p.specularModel != nullptr && p.model.alpha > kMinSpecularAlpha;
    roughCoatOn = coatLobeTakesLight(p);
    misEnabled = rc.vray ? rc.vray->misEnabled(rc) : 0;

    // A light sample shares a lobe's light with that lobe's traced samples only where
    // traceForward will trace them (the renderer asks it for the diffuse part too). Where it
    // will not (depth limit, no glossy samples for this ray, no light through the coat) the
    // light sample carries the lobe's whole light.
    const bool tracing = !traceDisabled && sampleCount != 0;
    const bool baseTraced = !traceDisabled && coatTransmittance > 0.0f;
    const bool specularSampled = rc.ray.rayKind != kGlossyRayKind && !(rc.ray.rayFlags & kNoGlossyRayFlag);
    tracedLobes = lobeLanes(tracing, tracing && baseTraced, tracing && baseTraced && specularSampled, baseTraced);

    // Field by field: a whole-struct copy through a temporary reads back bytes it has just
    // stored in other widths, which stalls.
    const SvbrdfModelFacts* given = givenFacts;
    givenFacts = nullptr;
    const bool known = given && given->coatKnown;
    const auto takeModels = [this](const SvbrdfModelFacts& from) {
        facts.sheenLayer = from.sheenLayer;
        facts.lambertDiffuse = from.lambertDiffuse;
        facts.charlieSheen = from.charlieSheen;
        facts.carPaint = from.carPaint;
    };
    if (given)
        takeModels(*given);
    else
        takeModels(SvbrdfModelFacts::of(p.diffuseModel, p.sheenModel, p.specularModel));
    const CCTransmissionModel* coat = known ? nullptr : p.coatTransmission;
    coatOnlyAttenuates = coat ? coat->kind() == kAttenuatingCoat : known && given->coatOnlyAttenuates;
    coatScalesPdf = coat ? coat->scalesPdfByEtaSquared() == 1 : !known || given->coatScalesPdf;
    filterAtSetup = coatFilter();
    if (p.hasTransmission)
        passedAtNormal = transmissionFactor(p.model.f0, p.transparencyColor, p.model.specularColor, &specularShare);
    else
        passedAtNormal = p.alphaColor * p.transparencyColor;
    const float eta = outerIor / p.coatIor;
    coatEta2 = eta * eta;
    // Only the coat lobe's light evaluation reads the view in the coat's frame.
    if (roughCoatOn) coatView = coatLocalView(*this, rc);
}

SvbrdfModelFacts SvbrdfModelFacts::of(const OrvBRDFModel* diffuseModel, const OrvBRDFModel* sheenModel,
                                      const OrvBRDFModel* specularModel) {
    SvbrdfModelFacts f;
    if (specularModel && typeid(*specularModel) == typeid(CarPaintModel))
        f.carPaint = static_cast<const CarPaintModel*>(specularModel);
    f.sheenLayer = dynamic_cast<const OrvSheenBRDFModel*>(sheenModel);
    if (diffuseModel && typeid(*diffuseModel) == typeid(LambertDiffuseModel))
        f.lambertDiffuse = static_cast<const LambertDiffuseModel*>(diffuseModel);
    if (sheenModel && typeid(*sheenModel) == typeid(CharlieSheenModel))
        f.charlieSheen = static_cast<const CharlieSheenModel*>(sheenModel);
    return f;
}

// ------------------------------------------------------------------ queries

float OrvSvbrdfBSDF::fresnelWeight() const {
    if (!(block.model.ior > 0.0f)) return 1.0f;
    const float f = fresnelDielectric(viewDirection, block.shadingNormal, block.model.ior, 1.0f);
    return std::min(std::max(f, 0.001f), 0.999f);
}

simd::Color3f OrvSvbrdfBSDF::queryTransmission() const {
    const simd::Color3f& A = block.alphaColor;
    const simd::Color3f& T = block.transparencyColor;
    if (!block.hasTransmission) return A * T;
    return transmissionFactor(block.model.f0, T, block.model.specularColor) * A;
}

simd::Color3f OrvSvbrdfBSDF::getDiffuseColor(simd::Color3f& lightColor) {
    const simd::Color3f out = coatTint() * block.model.diffuseColor * lightColor;
    lightColor *= queryTransmission();
    return out;
}

simd::Vector3f OrvSvbrdfBSDF::getDiffuseNormal(const VRayContext&) { return surfaceNormal; }

simd::Color3f OrvSvbrdfBSDF::getReflectance(simd::Color3f& lightColor) {
    const simd::Color3f base = (block.model.specularColor * fresnelWeight() + block.model.diffuseColor) * coatTint();
    const simd::Color3f out = (base * coatTransmittance + block.coatColor * coatReflectance) * lightColor;
    lightColor *= queryTransmission();
    return out;
}

int OrvSvbrdfBSDF::getNumSamples(const VRayContext& rc) {
    return (rc.ray.rayFlags & kNoGlossyRayFlag) ? 0 : sampleCount;
}

// What shadow rays see is what traceForward lets the host trace on behind the surface.
simd::Color3f OrvSvbrdfBSDF::getTransparency() {
    if (block.hasTransmission) return straightThrough(block.transparencyColor, block.alphaColor);
    return positivePart(simd::Color3f(1.0f) - block.alphaColor);
}

void OrvSvbrdfBSDF::scaleAccumulators(float factor) {
    if (elementsOn) elements.scaleSamples(factor);
}

void OrvSvbrdfBSDF::flushAccumulators() {
    if (elementsOn) elements.flushSamples();
}

BRDFSampler* OrvSvbrdfBSDF::getBRDF(int side) {
    if (block.sideMatched) return (side != 0) == (backSide != 0) ? this : nullptr;
    return side == 1 ? nullptr : this;
}

// ------------------------------------------------------------------ light evaluation

OrvSvbrdfBSDF::CoatTransport OrvSvbrdfBSDF::refractedCoatTransport(const simd::Vector3f& l) const {
    CoatTransport t;
    const CCTransmissionModel* coat = block.coatTransmission;
    simd::Vector3f inside = l;
    float transmittance = 1.0f, cosineRatio = 1.0f;
    refractIntoCoat(*coat, tiltedCoatNormal, block.coatIor, tiltedNormal, inside, transmittance, &cosineRatio);
    t.baseLight = applyTranspose(baseToLocal, inside);
    t.gain = transmittance * coatTransmittance * cosineRatio;
    if (coatOnlyAttenuates) return t;
    // A lobe density is per solid angle inside the coat; outside, where lights and the rays
    // the reflection sampler traces are, the same directions spread over eta^2 times the
    // cosine ratio as much solid angle. The models that do not scale the density carry eta^2
    // in their weight instead.
    t.pdfScale = coatEta2 * cosineRatio;
    if (!coatScalesPdf) t.gain *= coatEta2;
    return t;
}

namespace {

// The lanes of the light weights that evaluate computes together.
enum LightLane { kCoatLane = 0, kSheenLane = 1, kSpecularLane = 2, kDiffuseLane = 3 };

// One lane's weight in every channel, taken from the register: a trip through memory would add
// its latency to the end of every light evaluation.
template <int k>
simd::Color3f lane(__m128 weights) {
    return simd::Color3f(_mm_shuffle_ps(weights, weights, _MM_SHUFFLE(k, k, k, k)));
}

struct LobeValue {
    simd::Color3f value{0.0f, 0.0f, 0.0f, 0.0f};
    float pdf = 0.0f;
};

LobeValue evalLobe(const OrvBRDFModel& model, const OrvModelParams* mp, const simd::Vector3f& view,
                   const simd::Vector3f& light) {
    LobeValue v;
    simd::Color3f fresnel;
    model.eval(v.value, mp, view, light, fresnel, v.pdf);
    return v;
}

// evalLobe, with the call made directly where the facts know the model to be of exactly the
// class Model.
template <class Model>
LobeValue evalKnownLobe(const Model* known, const OrvBRDFModel& model, const OrvModelParams* mp,
                        const simd::Vector3f& view, const simd::Vector3f& light) {
    if (!known || static_cast<const OrvBRDFModel*>(known) != &model) return evalLobe(model, mp, view, light);
    LobeValue v;
    simd::Color3f fresnel;
    known->Model::eval(v.value, mp, view, light, fresnel, v.pdf);
    return v;
}

}  // namespace

simd::Color3f OrvSvbrdfBSDF::evaluate(const VRayContext&, const simd::Vector3f& direction,
                                      simd::Color3f& lightColor, simd::Color3f& origLightColor, float probLight,
                                      int flags) {
    simd::Color3f out(0.0f);
    // Found ahead of the lobes so that its division overlaps with their evaluation.
    const float ratioScale = kTwoPi * lightRatioScale(probLight);
    const simd::Vector3f l = unitDirection(direction);
    const CoatTransport transport = coatTransport(l);
    const simd::Vector3f& b = transport.baseLight;
    const OrvModelParams* mp = &block.model;

    // Every lobe is evaluated first and weighed against the light after, all lanes at once.
    // The coat is traced only above index 1; light takes the lobe only then as well.
    const bool coatWanted = (flags & 2) && roughCoatOn && block.coatIor > 1.0f;
    float coatValue = 0.0f, coatPdf = 0.0f;
    if (coatWanted) {
        float fresnel = 0.0f;
        coatValue = evalCoatFromView(*this, block, coatView, l, coatPdf, fresnel) * coatPdf;
    }

    const bool specularWanted = (flags & 2) && specularOn;
    const bool diffuseWanted = (flags & 1) && block.diffuseModel;
    const bool baseLit = b.z > 0.0f && (specularWanted || diffuseWanted);
    const OrvBRDFModel* sheenModel = baseLit ? block.sheenModel : nullptr;
    LobeValue sheen, specular, diffuse;
    float gain = transport.gain, gainBelowSheen = transport.gain;
    if (sheenModel) {
        const CharlieSheenModel* charlie = facts.charlieSheen;
        if (charlie && static_cast<const OrvBRDFModel*>(charlie) == sheenModel) {
            simd::Color3f fresnel;
            charlie->CharlieSheenModel::eval(sheen.value, mp, localView, b, fresnel, sheen.pdf);
            gainBelowSheen *= charlie->CharlieSheenModel::layerAttenuation(mp, localView, b);
        } else {
            sheen = evalLobe(*sheenModel, mp, localView, b);
            // The same layering the reflection sampler applies to the lobes below.
            if (facts.sheenLayer) gainBelowSheen *= facts.sheenLayer->layerAttenuation(mp, localView, b);
        }
    }
    if (baseLit && specularWanted) specular = evalKnownLobe(facts.carPaint, *block.specularModel, mp, localView, b);
    if (baseLit && diffuseWanted) diffuse = evalKnownLobe(facts.lambertDiffuse, *block.diffuseModel, mp, localView, b);

    const float baseRatioScale = ratioScale * transport.pdfScale;
    const __m128 shared = powerWeights(_mm_mul_ps(_mm_setr_ps(coatPdf, sheen.pdf, specular.pdf, diffuse.pdf),
                                                  _mm_setr_ps(ratioScale, baseRatioScale, baseRatioScale,
                                                              baseRatioScale)));
    const __m128 weights = _mm_or_ps(_mm_and_ps(tracedLobes, shared), _mm_andnot_ps(tracedLobes, _mm_set1_ps(1.0f)));
    const simd::Color3f unweighted(1.0f);

    if (coatWanted) {
        const simd::Color3f c = block.coatColor * lightColor * (kPi * coatValue) * lane<kCoatLane>(weights);
        out += c;
        if (elementsOn) elements.specularSample += c;
    }
    if (baseLit) {
        // pi C L. Each lobe's weight comes last: it waits for the lobe's density, which the
        // models find last, and the rest of the product need not wait with it.
        const simd::Color3f filtered = filterAtSetup * lightColor * kPi;
        if (sheenModel) {
            const simd::Color3f w = misEnabled ? lane<kSheenLane>(weights) : unweighted;
            const simd::Color3f s = sheen.value * filtered * gain * w;
            out += s;
            if (elementsOn) elements.specularSample += s;
            gain = gainBelowSheen;
        }
        if (specularWanted) {
            const simd::Color3f s = specular.value * filtered * gain * lane<kSpecularLane>(weights);
            out += s;
            if (elementsOn) elements.specularSample += s;
        }
        if (diffuseWanted) {
            const simd::Color3f d = misEnabled ? lane<kDiffuseLane>(weights) : unweighted;
            const simd::Color3f s = diffuse.value * filtered * gain * d;
            out += s;
            if (elementsOn) {
                elements.diffuseSample += s;
                elements.shadowSample += mp->diffuseColor * (origLightColor - lightColor) * d;
            }
        }
    }
    if (elementsOn) elements.lightingSample += lightColor * b.z;

    if (!block.hasTransmission) {
        lightColor *= passedAtNormal;
        origLightColor *= passedAtNormal;
    } else {
        const float F = fresnelDielectric(l, block.shadingNormal, 1.0f, mp->ior);
        const simd::Color3f passed = clampUnit(passedAtNormal * float(1.0 - double(F) * specularShare)) * block.alphaColor;
        lightColor *= passed;
        origLightColor *= passed;
    }
    return out;
}

// ------------------------------------------------------------------ tracing

namespace {

VRayContext* spawnTracingChild(const VRayContext& rc, int kind, std::uint64_t flags, const simd::Vector3f& normal) {
    VRayContext* child = rc.spawn(kind, simd::Color3f(1.0f), flags, normal);
    if (!child) return nullptr;
    child->ray.dDdx = simd::Vector3f(0.0f);
    child->ray.dDdy = simd::Vector3f(0.0f);
    child->ray.minDist = 0.0f;
    child->ray.maxDist = 1e18f;
    child->ray.origin = rc.isect.wpoint;
    return child;
}

struct Traced {
    simd::Color3f color, colorSum, filterSum;
};

Traced runBRDFSampler(BRDFReflectionsSampler& sampler, const VRayContext& rc, VRayContext& child, int samples,
                      int id) {
    child.ray.weight = simd::Color3f(1.0f);
    child.ray.filterWeight = simd::Color3f(1.0f);
    Traced t;
    t.color = rc.sampler->sampleColor(sampler, rc, child, samples, id, 1.0f);
    t.colorSum = sampler.colorSum;
    t.filterSum = sampler.filterSum;
    sampler.elementResults.release();
    return t;
}

}  // namespace

void OrvSvbrdfBSDF::traceForward(VRayContext& rc, int doDiffuse) {
    const simd::Color3f& A = block.alphaColor;
    const simd::Color3f& T = block.transparencyColor;
    if (!block.hasTransmission) {
        const simd::Color3f t = positivePart(simd::Color3f(1.0f) - A);
        rc.result.transp = t;
        rc.result.alpha = A;
        rc.result.alphaTransp = t;
    } else {
        rc.result.transp = straightThrough(T, A);
        rc.result.alpha = A;
        rc.result.alphaTransp = T;
    }
    if (traceDisabled || !rc.sampler) return;

    ElementRecord record;
    if (elementsOn) record.start(elements);
    const OrvModelParams* mp = &block.model;
    simd::Color3f diffuseAlbedo(0.0f);
    if (block.diffuseModel) {
        block.diffuseModel->albedo(diffuseAlbedo, mp, localView, simd::Vector3f(0.0f, 0.0f, 1.0f));
        record.diffuseAlbedo = diffuseAlbedo;
    }
    const simd::Color3f filter = filterAtSetup;
    const int samples = (rc.ray.rayKind == kGlossyRayKind || (rc.ray.rayFlags & kNoGlossyRayFlag)) ? 0 : sampleCount;
    const OrvSheenBRDFModel* sheen = facts.sheenLayer;
    const float w = coatTransmittance;
    auto brdfSampler = [&](const OrvBRDFModel* model, const OrvSheenBRDFModel* layer) {
        return BRDFReflectionsSampler(rc, &localView, block.coatRefraction, model, mp, block.coatTransmission,
                                      block.coatIor, outerIor, spawnNormal, baseFrame, baseToLocal, coatFrame,
                                      coatToLocal, layer);
    };

    if (doDiffuse != 2) {
        if (sampleCount != 0) {
            simd::Color3f coat(0.0f), specular(0.0f);
            if (VRayContext* child = spawnTracingChild(rc, kGlossyRayKind, kGlossyRayFlags, spawnNormal)) {
                if (block.coatIor > 1.0f) {
                    ClearCoatReflectionsSampler sampler(rc, this, &block.coatColor, block.coatIor * outerIorScale);
                    coat = rc.sampler->sampleColor(sampler, rc, *child, 1, kCoatSamplerId, 1.0f);
                    record.coatColorSum += sampler.colorSum;
                    record.coatFilterSum += sampler.filterSum;
                    sampler.elementResults.release();
                }
                if (specularOn && samples > 0 && w > 0.0f) {
                    BRDFReflectionsSampler sampler = brdfSampler(block.specularModel, sheen);
                    const Traced t = runBRDFSampler(sampler, rc, *child, samples, kSpecularSamplerId);
                    specular = t.color * filter * w;
                    record.specularColorSum += t.colorSum;
                    record.specularFilterSum += t.filterSum;
                }
                rc.release(child);
            }
            rc.result.color += specular + coat;
            record.specularReflection = specular;
            record.coatReflection = coat;
        }
        if (sampleCount != 0 && block.sheenModel) {
            simd::Color3f traced(0.0f);
            if (VRayContext* child = spawnTracingChild(rc, kDiffuseRayKind, kGlossyRayFlags, spawnNormal)) {
                if (w > 0.0f) {
                    BRDFReflectionsSampler sampler = brdfSampler(block.sheenModel, nullptr);
                    const Traced t = runBRDFSampler(sampler, rc, *child, samples, kSheenSamplerId);
                    traced = t.color * filter * w;
                    record.sheenColorSum += t.colorSum;
                    record.sheenFilterSum += t.filterSum;
                }
                rc.release(child);
            }
            rc.result.color += traced;
            record.sheenReflection = traced;
        }
    }

    if (doDiffuse != 0 && block.diffuseModel) {
        simd::Color3f traced(0.0f);
        if (VRayContext* child = spawnTracingChild(rc, kDiffuseRayKind, kDiffuseRayFlags, spawnNormal)) {
            if (w > 0.0f) {
                BRDFReflectionsSampler sampler = brdfSampler(block.diffuseModel, sheen);
                const Traced t = runBRDFSampler(sampler, rc, *child, samples, kDiffuseSamplerId);
                traced = t.color * filter * w;
                record.diffuseColorSum += t.colorSum;
            }
            rc.release(child);
        }
        addDiffuseAlbedoLightResults(rc, diffuseAlbedo);
        rc.result.color += traced;
        record.diffuseIndirect = traced;
    }

    // The block's normal faces the viewer; the elements take it on the surface's own side, as
    // the face normal it is compared with is. The normals element is weighted by how much of
    // the point the surface covers: all of it where opaque, nothing where cut out.
    if (elementsOn)
        writeElements(record, rc, rc.renderElements, rc.realBackside ? -block.normal : block.normal,
                      (A.r + A.g + A.b) * 0.33333334f);
}

}  // namespace VUtils
