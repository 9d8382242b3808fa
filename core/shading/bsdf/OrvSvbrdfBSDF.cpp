#include "bsdf/OrvSvbrdfBSDF.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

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

// A context of this ray kind, or with this ray flag, takes no glossy samples.
constexpr int kGlossyRayKind = 3;
constexpr std::uint64_t kNoGlossyRayFlag = 0x20;
// Light evaluation's flags: bit 0 asks for the diffuse lobes, bit 1 for the glossy ones.
constexpr int kDiffuseLightFlag = 1;
constexpr int kGlossyLightFlag = 2;

// Smallest roughness a specular lobe needs to reflect at all.
constexpr float kMinSpecularAlpha = 1e-6f;

simd::Color3f positivePart(const simd::Color3f& c) {
    return simd::Color3f(std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f));
}

simd::Color3f clampUnit(const simd::Color3f& c) {
    const auto unit = [](float x) { return std::min(std::max(x, 0.0f), 1.0f); };
    return simd::Color3f(unit(c.r), unit(c.g), unit(c.b));
}

// What a surface with transmission lets through along a straight line, per channel: the
// transmission colour where it is covered, everything where it is cut out, through both of
// its sides.
simd::Color3f straightThrough(const simd::Color3f& T, const simd::Color3f& A) {
    const simd::Color3f e = positivePart(simd::Color3f(1.0f) - positivePart(simd::Color3f(1.0f) - T) * A);
    return e * e;
}

struct LobeValue {
    simd::Color3f value{0.0f, 0.0f, 0.0f, 0.0f};
    float pdf = 0.0f;
};

// A lobe's model towards one light; `known` is the same model where it is of a final class,
// whose call then needs no virtual dispatch.
template <class Known>
LobeValue evalModel(const OrvBRDFModel& model, const Known* known, const OrvModelParams* mp, const simd::Vector3f& wo,
                    const simd::Vector3f& wi) {
    LobeValue v;
    simd::Color3f fresnel;
    if (known)
        known->eval(v.value, mp, wo, wi, fresnel, v.pdf);
    else
        model.eval(v.value, mp, wo, wi, fresnel, v.pdf);
    return v;
}

VRayContext* spawnTracingChild(const VRayContext& rc, const SvbrdfLobeKind& kind, const simd::Vector3f& normal) {
    VRayContext* child = rc.spawn(kind.childRayKind, simd::Color3f(1.0f), kind.childRayFlags, normal);
    if (!child) return nullptr;
    child->ray.dDdx = simd::Vector3f(0.0f);
    child->ray.dDdy = simd::Vector3f(0.0f);
    child->ray.minDist = 0.0f;
    child->ray.maxDist = 1e18f;
    child->ray.origin = rc.isect.wpoint;
    return child;
}

}  // namespace

// ------------------------------------------------------------------ model facts

SvbrdfModelFacts SvbrdfModelFacts::of(const OrvBRDFModel* diffuse, const OrvBRDFModel* sheen,
                                      const OrvBRDFModel* specular, const CCTransmissionModel* coat) {
    SvbrdfModelFacts f;
    f.diffuse = diffuse;
    f.sheen = sheen;
    f.specular = specular;
    f.coat = CoatFacts::of(coat);
    f.sheenLayer = dynamic_cast<const OrvSheenBRDFModel*>(sheen);
    f.lambertDiffuse = dynamic_cast<const LambertDiffuseModel*>(diffuse);
    f.charlieSheen = dynamic_cast<const CharlieSheenModel*>(sheen);
    f.carPaint = dynamic_cast<const CarPaintModel*>(specular);
    return f;
}

// ------------------------------------------------------------------ setup

void OrvSvbrdfBSDF::prepare(const VRayContext& rc, const simd::Vector3f* uvRotation, const SvbrdfModelFacts* known,
                            const FrameAtNormal* frameAtN0) {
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

    if (known && known->describes(p)) {
        facts = known;
    } else {
        ownFacts = SvbrdfModelFacts::of(p);
        facts = &ownFacts;
    }

    setupCommon(rc, p, uvRotation, facts->coat, frameAtN0);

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

    coatFilterAtSetup = coatFilter();
    if (p.hasTransmission)
        passedAtNormal = transmissionFactor(p.model.f0, p.transparencyColor, p.model.specularColor, &specularShare);
    else
        passedAtNormal = p.alphaColor * p.transparencyColor;
    const float eta = outerIor / p.coatIor;
    coatEta2 = eta * eta;
    // Only the rough coat lobe's light evaluation reads the view in the coat's frame, which is
    // built for it alone; without one the view stands straight up.
    coatView = roughCoatOn ? coatLocalView(*this, rc) : simd::Vector3f(0.0f, 0.0f, 1.0f);
    settleLobes(rc);
    sharedLight.clear();
}

void OrvSvbrdfBSDF::settleLobes(const VRayContext& rc) {
    const SvbrdfBSDFParams& p = block;
    // The glossy steps take as many samples as the subdivisions ask for, except on glossy rays
    // and rays that ask for none; the sheen and diffuse steps take at least one.
    const bool glossyRay = rc.ray.rayKind == kGlossyRayKind || (rc.ray.rayFlags & kNoGlossyRayFlag);
    const int glossySamples = glossyRay ? 0 : sampleCount;
    const int baseSamples = glossySamples > 0 ? glossySamples : 1;
    const bool glossyTraced = !traceDisabled && sampleCount != 0;
    // Samples of the base lobes leave through the coat; where no light gets through, none are traced.
    const bool baseTraced = !traceDisabled && coatTransmittance > 0.0f;
    // The coat is traced and takes light only above the outer index.
    const bool coatAboveOuter = p.coatIor > 1.0f;
    const int coatSamples = glossyTraced && coatAboveOuter ? 1 : 0;
    const int sheenSamples = glossyTraced && baseTraced && p.sheenModel ? baseSamples : 0;
    const int specularSamples = glossyTraced && baseTraced && specularOn ? glossySamples : 0;
    const int diffuseSamples = baseTraced && p.diffuseModel ? baseSamples : 0;
    // Where a lobe is traced, its light samples share the light with its traced samples; the
    // sheen and the diffuse lobe only where the renderer weighs light samples against BSDF
    // samples (MIS).
    lobes[kCoatLobe] = {nullptr, roughCoatOn && coatAboveOuter, coatSamples, coatSamples > 0};
    lobes[kSheenLobe] = {p.sheenModel, p.sheenModel != nullptr, sheenSamples, sheenSamples > 0 && misEnabled};
    lobes[kSpecularLobe] = {p.specularModel, specularOn, specularSamples, specularSamples > 0};
    lobes[kDiffuseLobe] = {p.diffuseModel, p.diffuseModel != nullptr, diffuseSamples, diffuseSamples > 0 && misEnabled};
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
    sharedLight.scaleSamples(factor);
    if (elementsOn) elements.scaleSamples(factor);
}

void OrvSvbrdfBSDF::flushAccumulators() {
    sharedLight.flushSamples();
    if (elementsOn) elements.flushSamples();
}

BRDFSampler* OrvSvbrdfBSDF::getBRDF(int side) {
    if (block.sideMatched) return (side != 0) == (backSide != 0) ? this : nullptr;
    return side == 1 ? nullptr : this;
}

// ------------------------------------------------------------------ light evaluation

OrvSvbrdfBSDF::CoatTransport OrvSvbrdfBSDF::coatTransport(const simd::Vector3f& l) const {
    // Without refraction (car paint) the base lobes see the light direction itself: no coat
    // transport, and the lobe's density is the density of that direction. An inert coat
    // passes the light as it is, whole, at a cosine ratio and an index ratio of 1.
    CoatTransport t;
    if (coatInert || !block.coatRefraction) {
        t.baseLight = baseFrame.toLocal(l);
        return t;
    }
    simd::Vector3f inside = l;
    float transmittance = 1.0f, cosineRatio = 1.0f;
    block.coatTransmission->refractIn(tiltedCoatNormal, block.coatIor, tiltedNormal, inside, transmittance,
                                      &cosineRatio);
    t.baseLight = baseFrame.toLocal(inside);
    t.gain = transmittance * coatTransmittance * cosineRatio;
    if (facts->coat.onlyAttenuates) return t;
    // A lobe density is per solid angle inside the coat; outside, where lights and the rays
    // the reflection sampler traces are, the same directions spread over eta^2 times the
    // cosine ratio as much solid angle. The models that do not scale the density carry eta^2
    // in their weight instead.
    t.pdfScale = coatEta2 * cosineRatio;
    if (!facts->coat.scalesPdf) t.gain *= coatEta2;
    return t;
}

simd::Color3f OrvSvbrdfBSDF::evaluate(const VRayContext&, const simd::Vector3f& direction,
                                      simd::Color3f& lightColor, simd::Color3f& origLightColor, float probLight,
                                      int flags) {
    simd::Color3f out(0.0f);
    const simd::Vector3f l = unitDirection(direction);
    const OrvModelParams* mp = &block.model;
    // A lobe's ray probability (2 pi times its density) over the light's; a light probability too
    // small to weigh against turns every lobe that shares its light off.
    const float toRatio = probLight >= kMinLightProbability ? kTwoPi / probLight : INFINITY;

    if ((flags & kGlossyLightFlag) && lobes[kCoatLobe].takesLight) {
        const CoatLobeValue coat = coatLobe(*this, block, coatView, l);
        const simd::Color3f light = block.coatColor * lightColor * (kPi * coat.weight * coat.pdf);
        out += addLobeLight(kCoatLobe, light, lightShare(kCoatLobe, coat.pdf * toRatio));
    }

    const CoatTransport transport = coatTransport(l);
    const simd::Vector3f& b = transport.baseLight;
    const bool specularWanted = (flags & kGlossyLightFlag) && lobes[kSpecularLobe].takesLight;
    const bool diffuseWanted = (flags & kDiffuseLightFlag) && lobes[kDiffuseLobe].takesLight;
    if (b.z > 0.0f && (specularWanted || diffuseWanted)) {
        // pi C L, and the coat's gain; the sheen on top leaves the lobes under it a share.
        const simd::Color3f filtered = coatFilterAtSetup * lightColor * kPi;
        const float baseToRatio = toRatio * transport.pdfScale;
        float gain = transport.gain;
        if (lobes[kSheenLobe].takesLight) {
            const LobeValue sheen = evalModel(*lobes[kSheenLobe].model, facts->charlieSheen, mp, localView, b);
            const float w = lightShare(kSheenLobe, sheen.pdf * baseToRatio);
            out += addLobeLight(kSheenLobe, sheen.value * filtered * gain, w);
            // The same layering the reflection sampler applies to the lobes below.
            if (facts->charlieSheen)
                gain *= facts->charlieSheen->layerAttenuation(mp, localView, b);
            else if (facts->sheenLayer)
                gain *= facts->sheenLayer->layerAttenuation(mp, localView, b);
        }
        if (specularWanted) {
            const LobeValue specular = evalModel(*lobes[kSpecularLobe].model, facts->carPaint, mp, localView, b);
            const float w = lightShare(kSpecularLobe, specular.pdf * baseToRatio);
            out += addLobeLight(kSpecularLobe, specular.value * filtered * gain, w);
        }
        if (diffuseWanted) {
            const LobeValue diffuse = evalModel(*lobes[kDiffuseLobe].model, facts->lambertDiffuse, mp, localView, b);
            const float w = lightShare(kDiffuseLobe, diffuse.pdf * baseToRatio);
            out += addLobeLight(kDiffuseLobe, diffuse.value * filtered * gain, w);
            if (elementsOn) {
                // The shadow element weighs the light as the lobe does; the rest goes with the
                // lobe's withheld share.
                const simd::Color3f shadow = mp->diffuseColor * (origLightColor - lightColor);
                elements.shadowSample += shadow * w;
                if (lobes[kDiffuseLobe].sharesLight) sharedLight.shadowSample += shadow * (1.0f - w);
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

bool OrvSvbrdfBSDF::traceLobe(SvbrdfLobeId id, VRayContext& rc, VRayContext& child, ElementRecord& record) {
    const SvbrdfLobe& lobe = lobes[id];
    const SvbrdfLobeKind& kind = kSvbrdfLobeKinds[id];
    if (lobe.samples <= 0) return false;
    simd::Color3f traced, colorSum, filterSum;
    if (id == kCoatLobe) {
        // The coat's own reflection, tinted by the coat colour; light that crossed the coat is the
        // other lobes'.
        ClearCoatReflectionsSampler sampler(rc, this, &block.coatColor, block.coatIor * outerIorScale);
        traced = rc.sampler->sampleColor(sampler, rc, child, lobe.samples, kind.sampleId, 1.0f);
        colorSum = sampler.colorSum;
        filterSum = sampler.filterSum;
        sampler.elementResults.release();
    } else {
        // The sheen's own samples are not layered under it.
        const OrvSheenBRDFModel* layer = id == kSheenLobe ? nullptr : facts->sheenLayer;
        BRDFReflectionsSampler sampler(rc, &localView, block.coatRefraction, lobe.model, &block.model,
                                       block.coatTransmission, block.coatIor, outerIor, spawnNormal, baseFrame,
                                       tiltedCoatNormal, layer);
        child.ray.weight = simd::Color3f(1.0f);
        child.ray.filterWeight = simd::Color3f(1.0f);
        traced = rc.sampler->sampleColor(sampler, rc, child, lobe.samples, kind.sampleId, 1.0f) * coatFilterAtSetup *
                 coatTransmittance;
        colorSum = sampler.colorSum;
        filterSum = sampler.filterSum;
        sampler.elementResults.release();
    }
    rc.result.color += traced;
    record.*kind.tracedColor += traced;
    record.*kind.colorSum += colorSum;
    if (kind.filterSum) record.*kind.filterSum += filterSum;
    return true;
}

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
    if (traceDisabled) return;

    ElementRecord record;
    if (elementsOn) record.start(elements);
    simd::Color3f diffuseAlbedo(0.0f);
    if (block.diffuseModel) {
        block.diffuseModel->albedo(diffuseAlbedo, &block.model, localView, simd::Vector3f(0.0f, 0.0f, 1.0f));
        record.diffuseAlbedo = diffuseAlbedo;
    }

    // The renderer asks for the glossy part (doDiffuse 0), the diffuse part (2) or both (1).
    const bool glossyPart = doDiffuse != 2;
    const bool diffusePart = doDiffuse != 0;
    bool traced[kSvbrdfLobeCount] = {false, false, false, false};
    const auto traceOnOneChild = [&](std::initializer_list<SvbrdfLobeId> ids) {
        VRayContext* child = spawnTracingChild(rc, kSvbrdfLobeKinds[*ids.begin()], spawnNormal);
        if (!child) return;
        for (SvbrdfLobeId id : ids) traced[id] = traceLobe(id, rc, *child, record);
        rc.release(child);
    };
    if (rc.sampler) {
        // The coat and the specular lobe trace on one child ray context, the sheen and the
        // diffuse lobe each on one of their own.
        if (glossyPart && (lobes[kCoatLobe].samples > 0 || lobes[kSpecularLobe].samples > 0))
            traceOnOneChild({kCoatLobe, kSpecularLobe});
        if (glossyPart && lobes[kSheenLobe].samples > 0) traceOnOneChild({kSheenLobe});
        if (diffusePart && lobes[kDiffuseLobe].samples > 0) traceOnOneChild({kDiffuseLobe});
    }
    if (diffusePart && block.diffuseModel) addDiffuseAlbedoLightResults(rc, diffuseAlbedo);

    // A lobe whose light samples left a share of the light to samples that were not traced
    // takes the share back.
    for (int id = 0; id < kSvbrdfLobeCount; ++id) {
        if (!lobes[id].sharesLight || traced[id]) continue;
        const simd::Color3f& share = sharedLight.sum[id];
        rc.result.color += share;
        record.*kSvbrdfLobeKinds[id].directSum += share;
        if (id == kDiffuseLobe) record.shadowSum += sharedLight.shadowSum;
    }

    // The block's normal faces the viewer; the elements take it on the surface's own side, as
    // the face normal it is compared with is. The normals element is weighted by how much of
    // the point the surface covers: all of it where opaque, nothing where cut out.
    if (elementsOn)
        writeElements(record, rc, rc.renderElements, rc.realBackside ? -block.normal : block.normal,
                      (A.r + A.g + A.b) * 0.33333334f);
}

}  // namespace VUtils
