#include "bsdf/OrvBSDFVolumetric.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <xmmintrin.h>

#include <vray/renderelements.h>
#include <vray/sampler.h>

#include "bsdf/CoatLobe.h"
#include "bsdf/CoatLobeMath.h"
#include "bsdf/RenderElements.h"
#include "bsdf/ShadingFrame.h"
#include "bsdf/SvbrdfLayering.h"

namespace VUtils {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kFarDistance = 1e18f;
constexpr std::uint64_t kReflectedRayFlags = 0x1002;
constexpr std::uint64_t kRefractedRayFlags = 0x1004;
constexpr std::uint64_t kScatteredRayFlags = 0x800010;
constexpr std::uint64_t kRayFlagFlipsView = 8;
constexpr std::uint64_t kRayFlagLeavesSurface = 0x8000;
constexpr int kRayKindReflected = 1;
constexpr int kRayKindMedium = 3;
// Below this ratio of indices the boundary does not bend the ray.
constexpr float kMinIorRatio = 1e-6f;
// A refraction the ratio of indices cannot reach on entering a thinner medium takes this sine.
constexpr float kClampedEntrySine = 0.95f;
constexpr int kMaxExitHits = 20;
constexpr float kExitSearchEpsilon = 1e-6f;
constexpr std::uint32_t kMediumPointFlag = 2u;
// A shadow ray and the light sample it belongs to share their direction (to float rounding).
constexpr double kSameDirectionTolerance = 1e-6;

double dotDouble(const simd::Vector3f& a, const simd::Vector3f& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

bool usableIndex(float ior) { return ior > 0.0f && std::isfinite(ior); }

// The sum over the bands of value(b) times row b of a three-column matrix (rows of it, row-major),
// four lanes at a time: each row is loaded whole with the next row's first entry in the fourth
// lane, which nothing reads; the last row, whose fourth float lies beyond the matrix, is loaded
// lane by lane.
template <class Band>
simd::Color3f rowsTimesBands(const float* matrix, std::size_t rows, Band band) {
    __m128 sum = _mm_setzero_ps();
    const float* row = matrix;
    std::size_t b = 0;
    // Four bands a step while a fifth row remains to be read past the fourth.
    for (; b + 4 < rows; b += 4, row += 12) {
        const __m128 v = _mm_setr_ps(band(b), band(b + 1), band(b + 2), band(b + 3));
        const __m128 s01 = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(v, v, 0x00), _mm_loadu_ps(row)),
                                      _mm_mul_ps(_mm_shuffle_ps(v, v, 0x55), _mm_loadu_ps(row + 3)));
        const __m128 s23 = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(v, v, 0xaa), _mm_loadu_ps(row + 6)),
                                      _mm_mul_ps(_mm_shuffle_ps(v, v, 0xff), _mm_loadu_ps(row + 9)));
        sum = _mm_add_ps(sum, _mm_add_ps(s01, s23));
    }
    for (; b + 1 < rows; ++b, row += 3) sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(band(b)), _mm_loadu_ps(row)));
    if (b < rows) sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(band(b)), _mm_setr_ps(row[0], row[1], row[2], 0.0f)));
    alignas(16) float rgb[4];
    _mm_store_ps(rgb, sum);
    return simd::Color3f(rgb[0], rgb[1], rgb[2]);
}

// Band values to RGB: through the spectral matrix (rows bands, columns RGB) for a spectral
// material, else the first three bands, fewer bands repeating the last. No bands: no medium,
// nothing attenuated.
template <class Band>
simd::Color3f rgbOfBands(const BSDFParams& p, std::size_t bands, Band band) {
    if (bands == 0) return simd::Color3f(1.0f);
    if (p.isSpectral && p.spectralToRgb) {
        const SpectralToRgbMatrix& m = *p.spectralToRgb;
        const std::size_t rows = std::min(bands, std::size_t(m.rows()));
        if (m.cols() == 3) return rowsTimesBands(m.data(), rows, band);
        const int cols = std::min(3, int(m.cols()));
        double rgb[3] = {0.0, 0.0, 0.0};
        for (std::size_t b = 0; b < rows; ++b) {
            const double v = band(b);
            for (int k = 0; k < cols; ++k) rgb[k] += v * m(Eigen::Index(b), k);
        }
        return simd::Color3f(float(rgb[0]), float(rgb[1]), float(rgb[2]));
    }
    return simd::Color3f(band(0), band(std::min<std::size_t>(1, bands - 1)), band(std::min<std::size_t>(2, bands - 1)));
}

// Whether a weight passes any light: a channel above zero (as its largest channel, not-a-numbers
// aside, would be), with comparisons in place of the library's fmax.
bool carriesLight(const simd::Color3f& w) { return w.r > 0.0f || w.g > 0.0f || w.b > 0.0f; }

// A surface context whose ray travels along the outward normal reached the boundary from the
// medium; a point inside the medium (no normal) counts as inside as well.
bool cameFromInside(const VRayContext& rc) { return simd::dot(rc.ray.dir, rc.normal) >= 0.0f; }

void setNormals(VRayContext& rc, const simd::Vector3f& n) {
    rc.normal = rc.gnormal = rc.isect.faceNormal = n;
}

// cleanCoefficient of both coefficients in place, sigmaT = sigmaA + sigmaS, and the largest
// albedo sigmaS / sigmaT over the bands with sigmaT > 0 (0 when there is none): four bands at
// a time, each lane the same operations as the scalar rules, so the answers are the same.
float prepareBands(float* sigmaA, float* sigmaS, float* sigmaT, std::size_t bands) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 largest = _mm_set1_ps(kMaxCoefficient);
    auto clean = [&](__m128 x) { return _mm_and_ps(_mm_cmpgt_ps(x, zero), _mm_min_ps(x, largest)); };
    __m128 albedo4 = zero;
    std::size_t i = 0;
    for (; i + 4 <= bands; i += 4) {
        const __m128 a = clean(_mm_loadu_ps(sigmaA + i));
        const __m128 s = clean(_mm_loadu_ps(sigmaS + i));
        const __m128 t = _mm_add_ps(a, s);
        _mm_storeu_ps(sigmaA + i, a);
        _mm_storeu_ps(sigmaS + i, s);
        _mm_storeu_ps(sigmaT + i, t);
        albedo4 = _mm_max_ps(albedo4, _mm_and_ps(_mm_cmpgt_ps(t, zero), _mm_div_ps(s, t)));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, albedo4);
    float albedo = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    for (; i < bands; ++i) {
        sigmaA[i] = cleanCoefficient(sigmaA[i]);
        sigmaS[i] = cleanCoefficient(sigmaS[i]);
        sigmaT[i] = sigmaA[i] + sigmaS[i];
        if (sigmaT[i] > 0.0f) albedo = std::max(albedo, sigmaS[i] / sigmaT[i]);
    }
    return albedo;
}

}  // namespace

// ---------------------------------------------------------------- phase function

simd::Color3f OrvBSDFVolumetric::HenyeyGreenstein::getDiffuseColor(simd::Color3f& lightColor) {
    const simd::Color3f out = lightColor;
    lightColor = simd::Color3f(0.0f);
    return out;
}

simd::Color3f OrvBSDFVolumetric::HenyeyGreenstein::getReflectance(simd::Color3f& lightColor) {
    return getDiffuseColor(lightColor);
}

simd::Color3f OrvBSDFVolumetric::HenyeyGreenstein::evaluate(const VRayContext& rc, const simd::Vector3f& direction,
                                                            simd::Color3f& lightColor, simd::Color3f& origLightColor,
                                                            float probLight, int /*flags*/) {
    const double p = hgPhase(g, phaseNorm, dotDouble(rc.ray.dir, direction));
    // The walk also draws this direction from the phase function and its rays find the same
    // lights: the light sample takes its share of the power heuristic, unless the walk stops
    // here and no drawn direction is traced.
    const float weight = continuationUntraced ? 1.0f : lightWeight(probLight, float(2.0 * M_PI * p));
    simd::Color3f out = lightColor * (float(p) * weight);
    if (owner) out = owner->gatheredLight(rc, direction, out);
    lightColor *= forwardPhase;
    origLightColor *= forwardPhase;
    return out;
}

void OrvBSDFVolumetric::HenyeyGreenstein::traceForward(VRayContext& rc, int /*doDiffuse*/) {
    rc.result.color = simd::Color3f(0.0f);
    rc.result.transp = simd::Color3f(0.0f);
    rc.result.alpha = simd::Color3f(1.0f);
    rc.result.alphaTransp = simd::Color3f(0.0f);
}

void OrvBSDFVolumetric::HenyeyGreenstein::setAsymmetry(double asymmetry) {
    // A pooled BSDF meets the same asymmetry point after point wherever the texture is
    // constant: its constants are already those, and their divisions are skipped.
    std::uint64_t bits;
    std::memcpy(&bits, &asymmetry, sizeof bits);
    if (prepared && bits == preparedBits) return;
    prepared = true;
    preparedBits = bits;
    g = clampPhaseAsymmetry(asymmetry);
    g2 = g * g;
    halfInvG = g == 0.0 ? 0.0 : 0.5 / g;
    phaseNorm = (1.0 - g2) * kInvFourPi;
    // g <= 0.999, so 1 - g is positive and the phase's sqrt(d) at c = 1 is 1 - g itself.
    const double back = 1.0 - g;
    forwardPhase = float(phaseNorm / (back * back * back));
}

simd::Vector3f OrvBSDFVolumetric::HenyeyGreenstein::sampleDirection(const simd::Vector3f& w, float u1, float u2) const {
    return directionAround(w, hgSampleCosTheta(g, halfInvG, u1), u2);
}

// ---------------------------------------------------------------- the BSDF

simd::Color3f OrvBSDFVolumetric::getDiffuseColor(simd::Color3f& lightColor) {
    lightColor *= transmissionColor;
    return simd::Color3f(0.0f);
}

simd::Color3f OrvBSDFVolumetric::getReflectance(simd::Color3f& lightColor) {
    const simd::Color3f out = lightColor * reflectanceColor;
    lightColor *= transmissionColor;
    return out;
}

simd::Color3f OrvBSDFVolumetric::evaluate(const VRayContext&, const simd::Vector3f&, simd::Color3f& lightColor,
                                          simd::Color3f& origLightColor, float, int) {
    lightColor *= transmissionColor;
    origLightColor *= transmissionColor;
    return simd::Color3f(0.0f);
}

void OrvBSDFVolumetric::adoptSigmaStorage() {
    const std::size_t n = std::max(sigmaAStorage.size(), sigmaSStorage.size());
    sigmaAStorage.resize(n, 0.0f);
    sigmaSStorage.resize(n, 0.0f);
    block.sigmaA = BandVector{sigmaAStorage.data(), n};
    block.sigmaS = BandVector{sigmaSStorage.data(), n};
}

simd::Color3f OrvBSDFVolumetric::bandsToRgb(const float* values) const {
    return rgbOfBands(block, bandCount, [values](std::size_t i) { return values[i]; });
}

void OrvBSDFVolumetric::setup(const VRayContext& rc, const simd::Vector3f* uvRotation) {
    // Both vectors are read band by band below: only bands that both carry exist.
    bandCount = std::min(block.sigmaA.size, block.sigmaS.size);
    surfaceNormal = tiltedNormal = rc.normal;
    spawnNormal = rc.gnormal;
    tiltedCoatNormal = block.coatNormal;
    setupCommon(rc, block, uvRotation);

    const float worldUnit = block.worldUnitSize > 0.0f && std::isfinite(block.worldUnitSize) ? block.worldUnitSize : 1.0f;
    twoWorldUnit = 2.0f * worldUnit;
    invTwoWorldUnit = 1.0f / twoWorldUnit;

    // Coefficients come from textures: cleaned where they are read, so that no band carries
    // a not-a-number into the walk. The storage grows to the largest band count once.
    if (sigmaT.size() != bandCount) sigmaT.resize(bandCount);
    if (bandScratch.size() < 4 * bandCount) bandScratch.resize(4 * bandCount);
    const float albedo = prepareBands(block.sigmaA.data, block.sigmaS.data, sigmaT.data(), bandCount);
    scatterProbability = albedo > 0.0f ? std::max(albedo, kMinScatterProbability) : 0.0f;
    phase.setAsymmetry(block.phaseG);
    phase.owner = this;
    gathering = Gathering();
    exitHandOff = ExitHandOff();

    tiltedNormal = block.coatNormal;
    volumeIor = usableIndex(block.coatIor) ? block.coatIor : outerIor;

    simd::Vector3f dir = rc.ray.dir;
    if ((rc.ray.rayFlags & kRayFlagFlipsView) && dotDouble(dir, surfaceNormal) > 0.0) dir = -dir;
    float f = fresnelDielectric(dir, surfaceNormal, volumeIor, outerIor);
    if (!(f >= 0.0f)) f = 0.0f;
    fresnelReflectance = std::min(f, 1.0f);
    reflectanceColor = simd::Color3f(fresnelReflectance);
    transmissionColor = block.coatTransmissionColor * std::max(1.0f - fresnelReflectance, 0.0f);
}

bool OrvBSDFVolumetric::refractDirection(const simd::Vector3f& f, const simd::Vector3f& h, bool /*inside*/,
                                         simd::Vector3f& d) const {
    // Snell's law with eta = index of the side f comes from over the index of the side it
    // goes to; h faces out of the medium, so f . h < 0 enters it.
    const float c = simd::dot(f, h);
    const bool entering = c < 0.0f;
    const float mediumIor = outerIorScale * volumeIor;
    const float eta = entering ? outerIor / mediumIor : mediumIor / outerIor;
    if (!(eta >= kMinIorRatio)) {
        d = f;
        return true;
    }
    const simd::Vector3f x = simd::cross(h, f);
    float s = simd::length(x) * eta;
    if (s < 1.0f || entering) {
        if (s >= 1.0f) s = kClampedEntrySine;
        float t = std::sqrt(std::max(1.0f - s * s, 0.0f));
        if (entering) t = -t;
        d = simd::normalize(simd::cross(x, h) * eta + h * t);
        return true;
    }
    d = f - h * (2.0f * c);
    return false;
}

simd::Vector3f OrvBSDFVolumetric::sampleVisibleFacet(const simd::Vector3f& toViewer, float alpha, float u1, float u2,
                                                     bool& viewAboveCoat) const {
    // Any frame around the coat normal serves: the roughness is the same in every direction.
    const double n[3] = {tiltedCoatNormal.x, tiltedCoatNormal.y, tiltedCoatNormal.z};
    const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double z[3] = {n[0] / nl, n[1] / nl, n[2] / nl};
    const double a[3] = {std::fabs(z[0]) > 0.9 ? 0.0 : 1.0, std::fabs(z[0]) > 0.9 ? 1.0 : 0.0, 0.0};
    double x[3] = {a[1] * z[2] - a[2] * z[1], a[2] * z[0] - a[0] * z[2], a[0] * z[1] - a[1] * z[0]};
    const double xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    for (double& c : x) c /= xl;
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    const double w[3] = {toViewer.x, toViewer.y, toViewer.z};
    const double wl = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    const double v[3] = {(w[0] * x[0] + w[1] * x[1] + w[2] * x[2]) / wl, (w[0] * y[0] + w[1] * y[1] + w[2] * y[2]) / wl,
                         (w[0] * z[0] + w[1] * z[1] + w[2] * z[2]) / wl};
    viewAboveCoat = v[2] > 0.0 && nl > 0.0;
    if (!viewAboveCoat) return tiltedCoatNormal;
    double m[3];
    sampleVisibleGGXNormal(alpha, v, u1, u2, m);
    return simd::Vector3f(float(m[0] * x[0] + m[1] * y[0] + m[2] * z[0]), float(m[0] * x[1] + m[1] * y[1] + m[2] * z[1]),
                          float(m[0] * x[2] + m[1] * y[2] + m[2] * z[2]));
}

void OrvBSDFVolumetric::traceForward(VRayContext& rc, int /*doDiffuse*/) {
    if (traceDisabled) return;
    const float xi1 = rc.getRandom();
    const float xi2 = rc.getRandom();
    const float xi3 = rc.getRandom();
    const bool inside = dotDouble(rc.ray.dir, rc.gnormal) >= 0.0;
    // The microfacet normal on the viewer's side, drawn among those the ray meets (visible from
    // the viewer); h is the same facet facing out of the medium.
    const float alpha = inside ? block.transmissionRoughness : block.coatRoughness;
    const bool roughBoundary = !coatIsSmooth(block, alpha);
    simd::Vector3f facet = tiltedCoatNormal;
    bool viewAboveCoat = true;
    if (roughBoundary) facet = sampleVisibleFacet(-rc.ray.dir, alpha, xi2, xi3, viewAboveCoat);
    simd::Vector3f h = facet;
    if (rc.backside || rc.realBackside) h = -h;

    const simd::Vector3f f = rc.ray.dir;
    simd::Vector3f d;
    std::uint64_t flags;
    float q;
    simd::Color3f w(0.0f);
    // Strictly below F: with F = 0 nothing reflects, whatever xi1 is.
    const bool reflect = xi1 < fresnelReflectance;
    if (reflect) {
        d = f - h * (2.0f * simd::dot(f, h));
        flags = kReflectedRayFlags;
        q = fresnelReflectance;
        w = reflectanceColor / q;
    } else {
        q = 1.0f - fresnelReflectance;
        if (q > 0.0f) w = transmissionColor / q;
        flags = kRefractedRayFlags;
        // Total internal reflection keeps the transmission's probability and weight.
        if (!refractDirection(f, h, inside, d)) flags = kReflectedRayFlags;
    }

    if (!carriesLight(w)) {
        rc.result.color = rc.result.transp = rc.result.alpha = rc.result.alphaTransp = simd::Color3f(0.0f);
        if (rc.renderElements) rc.renderElements->reset(1);
        return;
    }

    // A rough boundary is a surface of microfacets: the ray meets those facing it, in proportion
    // to their visible area, and a direction that would leave on the wrong side of the macro
    // surface for its event (a reflection crossing it, a refraction staying) carries nothing.
    // Drawn by visible area, every facet the ray meets carries weight 1.
    bool rejected = false;
    if (roughBoundary) {
        if (!viewAboveCoat || !(-simd::dot(f, facet) > 0.0f)) w = simd::Color3f(0.0f);
        const bool viewerOutside = dotDouble(surfaceNormal, f) < 0.0;
        const bool endsOutside = dotDouble(surfaceNormal, d) >= 0.0;
        const bool crosses = flags == kRefractedRayFlags;
        rejected = !carriesLight(w) || endsOutside != (viewerOutside != crosses);
    }

    // Which element the traced light goes to; the record is made only for a set of elements.
    enum class BoundaryEvent { None, CoatReflection, Refraction } event = BoundaryEvent::None;
    simd::Color3f traced;
    if (rejected) {
        traced = simd::Color3f(0.0f);
    } else if (dotDouble(surfaceNormal, d) >= 0.0) {
        traced = traceOutside(rc, d, flags, q);
        event = reflect ? BoundaryEvent::CoatReflection : BoundaryEvent::Refraction;
    } else {
        float* beta = throughput(0);
        const float* arrived = arrivingThroughput(rc);
        if (arrived) {
            std::copy(arrived, arrived + bandCount, beta);
        } else {
            std::fill(beta, beta + bandCount, 1.0f);
        }
        traced = randomWalk(rc, d, beta, flags, q);
        // What the beauty receives through the boundary, as after a transmission straight out:
        // the coat reflection and the refraction add up to the beauty.
        event = BoundaryEvent::Refraction;
    }

    rc.result.color = w * traced;
    rc.result.transp = simd::Color3f(0.0f);
    rc.result.alpha = simd::Color3f(1.0f);
    rc.result.alphaTransp = simd::Color3f(0.0f);
    if (elementsOn) {
        ElementRecord record;
        record.start(elements);
        if (event == BoundaryEvent::CoatReflection) {
            record.coatColorSum = simd::Color3f(1.0f);
            record.coatFilterSum += simd::Color3f(fresnelReflectance);
            record.coatReflection += rc.result.color;
        } else if (event == BoundaryEvent::Refraction) {
            record.refraction += rc.result.color;
        }
        // tiltedNormal faces the viewer; the elements take it on the surface's own side.
        writeElements(record, rc, rc.renderElements, rc.realBackside ? -tiltedNormal : tiltedNormal, 1.0f);
    }
}

simd::Color3f OrvBSDFVolumetric::traceOutside(VRayContext& rc, const simd::Vector3f& d, std::uint64_t flags, float q) {
    VRayContext* child = rc.spawn(kRayKindReflected, simd::Color3f(1.0f), flags, spawnNormal);
    child->ray.minDist = 0.0f;
    child->ray.maxDist = kFarDistance;
    child->ray.origin = rc.isect.wpoint;
    child->ray.setDirection(d);
    const simd::Vector3f nd = normalizeUnlessDegenerate(d - rc.ray.dir);
    child->ray.dDdx = rc.ray.dDdx - nd * (2.0f * simd::dot(nd, rc.ray.dDdx));
    child->ray.dDdy = rc.ray.dDdy - nd * (2.0f * simd::dot(nd, rc.ray.dDdy));
    child->ray.rayFlags |= kRayFlagLeavesSurface;
    child->ray.invSelectProbability = 1.0f / q;
    // Leaving the medium steps out of it; a reflection off its outside stays where it was.
    if (cameFromInside(rc) && !child->volumes.empty()) child->volumes.next();
    child->trace();
    const simd::Color3f result = child->result.color;
    rc.release(child);
    return result;
}

simd::Color3f OrvBSDFVolumetric::randomWalk(VRayContext& rc, const simd::Vector3f& d, const float* beta,
                                            std::uint64_t flags, float q) {
    if (rc.ray.rayDepth >= depthLimit - 1) return simd::Color3f(0.0f);
    const std::size_t n = bandCount;

    VRayContext* child = rc.spawn(kRayKindMedium, simd::Color3f(1.0f), flags, -rc.normal);
    child->ray.minDist = 0.0f;
    child->ray.maxDist = kFarDistance;
    child->ray.dPdx = child->ray.dPdy = child->ray.dDdx = child->ray.dDdy = simd::Vector3f(0.0f);
    child->ray.origin = rc.isect.wpoint;
    child->ray.setDirection(d);
    child->ray.invSelectProbability = q > 0.0f ? 1.0f / q : 1.0f;
    if (flags == kScatteredRayFlags) {
        // Drawn from the phase function at a scattering point, a point without normal whose
        // light samples came from the whole sphere of directions: the renderer weighs the lights
        // this ray finds against those samples.
        child->ray.setRayProbability(float(2.0 * M_PI * hgPhase(phase.g, phase.phaseNorm, dotDouble(rc.ray.dir, d))));
        child->ray.originNormal = simd::Vector3f(0.0f);
    }
    // The child travels in this medium: a context that came from inside it (an internal
    // reflection, a scattering point) already has it innermost, where this element takes its
    // place, so the chain does not grow with every bounce. The chain is kept here alone.
    child->ray.entryVolume = nullptr;
    if (cameFromInside(rc) && !child->volumes.empty()) child->volumes.next();
    if (child->volumes.current() != static_cast<VRayVolume*>(this)) child->volumes.push(this);

    // The nearest boundary ahead, stepping back past coincident hits.
    IntersectionData boundary = child->isect;
    bool found = false;
    float eps = kExitSearchEpsilon;
    float previous = 0.0f;
    for (int hits = 0; rc.vray->findIntersection(*child, boundary);) {
        const float t = boundary.wpointCoeff;
        if (found && t >= previous - eps) eps *= 2.0f;
        found = true;
        child->ray.maxDist = t - eps;
        if (t - eps < child->ray.minDist || ++hits >= kMaxExitHits) break;
        previous = t;
    }
    child->ray.maxDist = kFarDistance;

    simd::Color3f result(0.0f);
    if (!found || simd::dot(boundary.getNormal(), d) < 0.0f) {
        // No way out of the medium ahead: on as an ordinary ray through absorbing matter.
        child->trace();
        const float distance =
            child->isect.hit ? simd::length(child->isect.wpoint - rc.isect.wpoint) * twoWorldUnit : INFINITY;
        // The bands first, then their RGB: the exponentials' calls then leave the sum alone. No
        // flight is drawn on this road, so the flight's buffer holds them.
        float* carried = flightTransmittance();
        for (std::size_t i = 0; i < n; ++i) carried[i] = transmittance(distance, sigmaT[i]) * beta[i];
        result = bandsToRgb(carried) * child->result.color;
        rc.release(child);
        return result;
    }

    child->isect = boundary;
    const float tExit = boundary.wpointCoeff;
    auto draw = [&](int dimension) {
        return rc.sampler ? rc.sampler->getRandom(*child, dimension) : child->getRandom();
    };
    const float xiBand = draw(0);
    const float u1 = draw(1);
    const float u2 = draw(2);
    const float xiDist = draw(3);
    float* transmitted = flightTransmittance();
    const FreeFlight flight =
        sampleFreeFlight(sigmaT.data(), n, scatterProbability, tExit * twoWorldUnit, xiBand, xiDist, transmitted);
    if (!(flight.pdf > 0.0f)) {
        rc.release(child);
        return result;
    }

    if (!flight.scattered) {
        // The flight's transmittance to the exit joins the throughput band by band (attenuate
        // leaves the walk's own rays alone); a walk that goes on inside from the exit carries
        // the bands further, else they turn into RGB here.
        float* carried = arriving();
        for (std::size_t i = 0; i < n; ++i) carried[i] = beta[i] * transmitted[i];
        exitHandOff = ExitHandOff{child, carried, false};
        child->trace();
        const bool takenOn = exitHandOff.taken;
        exitHandOff = ExitHandOff();
        result = (takenOn ? child->result.color : child->result.color * bandsToRgb(carried)) / flight.pdf;
        rc.release(child);
        return result;
    }

    float* next = beta == throughput(0) ? throughput(1) : throughput(0);
    for (std::size_t i = 0; i < n; ++i) next[i] = beta[i] * transmitted[i] / flight.pdf * block.sigmaS.data[i];

    const float s = flight.distance * invTwoWorldUnit;
    child->ray.travelled = rc.ray.travelled + s;
    child->isect.setPointCoeff(s);
    child->isect.point = child->isect.wpoint = child->ray.origin + d * s;
    child->isect.flags2 = (child->isect.flags2 & ~1u) | kMediumPointFlag;

    // Lights from every direction, as at a point without normal: a normal would offset the
    // shadow rays' origins along it, and near the boundary of a dense medium that puts them
    // outside, where they miss the boundary and lose the light. The walk from here goes on only
    // below the depth limit (the check at the top of the next level). The phase function's
    // evaluate weighs each light by the throughput band by band.
    phase.continuationUntraced = child->ray.rayDepth >= depthLimit - 1;
    gathering = Gathering();
    gathering.point = child;
    gathering.throughput = next;
    // A point inside a medium has no side: neither its shadow rays nor the rays leaving it are
    // offset.
    setNormals(*child, simd::Vector3f(0.0f));
    const simd::Color3f direct = rc.vray->directLight(*child, phase);
    phase.continuationUntraced = false;
    gathering = Gathering();

    const simd::Vector3f scattered = phase.sampleDirection(d, u1, u2);
    const simd::Color3f further = randomWalk(*child, scattered, next, kScatteredRayFlags, flight.pdf);
    result = direct * kPi + further;
    rc.release(child);
    return result;
}

simd::Color3f OrvBSDFVolumetric::gatheredLight(const VRayContext& point, const simd::Vector3f& direction,
                                              const simd::Color3f& lit) {
    if (gathering.point != &point || !gathering.throughput) return lit;
    const float* beta = gathering.throughput;
    // The shadow ray of this light sample, when attenuate measured its way through the medium.
    const bool measured = gathering.shadowMeasured &&
                          dotDouble(gathering.shadowDirection, direction) >= 1.0 - kSameDirectionTolerance;
    const float distance = measured ? gathering.shadowDistance : 0.0f;
    gathering.shadowMeasured = false;
    const simd::Color3f carried =
        rgbOfBands(block, bandCount, [&](std::size_t i) { return beta[i] * transmittance(distance, sigmaT[i]); });
    return lit * carried;
}

const float* OrvBSDFVolumetric::arrivingThroughput(const VRayContext& rc) {
    if (!cameFromInside(rc) || rc.volumes.empty()) return nullptr;
    auto* medium = dynamic_cast<OrvBSDFVolumetric*>(rc.volumes.current());
    if (!medium || medium == this || medium->exitHandOff.ray != &rc || medium->bandCount != bandCount) return nullptr;
    medium->exitHandOff.taken = true;
    return medium->exitHandOff.throughput;
}

void OrvBSDFVolumetric::attenuate(VRayContext& rc) {
    if (simd::dot(rc.ray.dir, rc.normal) < 0.0f) return;
    // The walk's own rays: it multiplies their transmittance into its throughput band by band.
    if (rc.ray.rayKind == kRayKindMedium) return;
    const float distance = simd::length(rc.isect.wpoint - rc.ray.segmentStart) * twoWorldUnit;
    // A shadow ray from the point where the walk gathers light: measured, not attenuated, so
    // that the gathering multiplies band by band.
    if (gathering.point && rc.parent == gathering.point) {
        const bool same = gathering.shadowMeasured &&
                          dotDouble(gathering.shadowDirection, rc.ray.dir) >= 1.0 - kSameDirectionTolerance;
        gathering.shadowDistance = same ? gathering.shadowDistance + distance : distance;
        gathering.shadowDirection = rc.ray.dir;
        gathering.shadowMeasured = true;
        return;
    }
    const simd::Color3f c =
        rgbOfBands(block, bandCount, [&](std::size_t i) { return transmittance(distance, sigmaT[i]); });
    rc.result.volumeColor *= c;
    rc.result.volumeColor2 = rc.result.volumeColor;
    const simd::Color3f left = simd::Color3f(1.0f) - rc.result.volumeColor;
    rc.result.volumeTransp = simd::Color3f(std::max(left.r, 0.0f), std::max(left.g, 0.0f), std::max(left.b, 0.0f));
}

}  // namespace VUtils
