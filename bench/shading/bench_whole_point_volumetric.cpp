// One whole shading point of the volumetric sample (spectral milky wax) against a lean reference
// of the same point, in the same run and interleaved. A point is createBSDF, one light evaluate,
// one sample of the boundary with the child trace its traceForward makes, and the release. The
// views come from outside, so the boundary reflects with its Fresnel probability and otherwise
// refracts into the medium, where the walk's child ray looks for the way out; the stand-in
// renderer finds no boundary ahead, so the child goes on as an ordinary ray through absorbing
// matter and comes back attenuated band by band, turned to RGB through the spectral matrix. The
// sample's boundary has the index of the outside (1): its Fresnel reflectance is 0 and the
// refraction goes straight on, but both sides compute them.
//
// The reference reads the same texels with the same addressing (both coefficient textures with
// their bands as decoded and converted, the asymmetry), cleans the coefficients and finds the
// scattering probability as a BSDF must, computes the boundary's Fresnel and refraction at the
// tilted coat normal and makes the same renderer calls, but knows its material: which slots hold
// data, the band count and the spectral matrix are settled once, before the timing.
//
// ratio_min / ratio_median: project over reference, fastest and median batches.
// BM_ProjectPointOnly / BM_LeanPointOnly: each side alone, for callgrind.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "WholePoint.h"
#include "bsdf/OrvBSDFVolumetric.h"

namespace {

using namespace wholepoint;

constexpr const char* kFile = "volumetric_spectral.orv";
// The bands of the sample's coefficient textures as the decoder hands them over.
constexpr int kBands = 31;
// A scene unit of 0.05 mm: the walk's rays cross a fraction of a millimetre of wax, so that what
// comes back is neither all nor nothing.
constexpr float kWorldUnitMm = 0.05f;
// Where the stand-in renderer's trace leaves the walk's child: below the records' hit points.
const V kChildHit(0.5f, 0.5f, -0.2f);

constexpr int kRayKindReflected = 1;
constexpr int kRayKindMedium = 3;
constexpr std::uint64_t kReflectedFlags = 0x1002;
constexpr std::uint64_t kRefractedFlags = 0x1004;
constexpr std::uint64_t kLeavesSurfaceFlag = 0x8000;
constexpr float kFar = 1e18f;
constexpr float kLargestCoefficient = 1e30f;

// Both sides start a record the same way: the context's own random stream at the record's
// start (traceForward draws from it), and the stand-in's hit for the walk's child.
inline void startRecord(Points& p, std::size_t k) {
    p.rc[k].rng.seed = k + 1;
    p.rc[k].rng.counter = 0;
    VRayContext& child = p.core.child;
    if (!child.isect.hit) {
        child.isect.hit = true;
        child.isect.wpoint = child.isect.point = kChildHit;
    }
}

// ---------------------------------------------------------------- the project's point

__attribute__((noinline)) PointOut projectVolumetricPoint(OrvMaterialBase& m, Points& p, int i) {
    const std::size_t k = std::size_t(i);
    startRecord(p, k);
    VRayContext& rc = p.rc[k];
    PointOut out;
    auto* b = static_cast<VUtils::OrvBSDFVolumetric*>(m.createBSDF(rc, p.uvw[k], nullptr));
    C light(1.0f), unshadowed(1.0f);
    out.evaluated = b->evaluate(rc, p.light[k], light, unshadowed, p.probLight[k], 3);
    out.passed = light;
    b->traceForward(rc, 0);
    out.traced = rc.result.color;
    out.direction = p.core.child.ray.dir;
    out.probability = p.core.child.ray.rayProbability;
    m.releaseBSDF(rc, b);
    return out;
}

// ---------------------------------------------------------------- lean volumetric point

// What the lean point keeps of its medium, as a pooled BSDF would: the cleaned coefficients,
// their sums, the scattering probability and the phase asymmetry.
struct LeanMedium {
    float sigmaA[kBands], sigmaS[kBands], sigmaT[kBands];
    float scatterProbability = 0.0f;
    float g = 0.0f;
};

// The volume the walk's child enters.
class LeanVolume : public VUtils::VRayVolume {
public:
    void attenuate(VRayContext&) override {}
    float queryIor() override { return 1.0f; }
};

// The milky wax: spectral absorption and scattering coefficients, a constant asymmetry texture,
// no other slot, a smooth boundary of the material's constant index.
struct LeanVolumetric {
    V uvTransform[4];
    LeanTexture sigmaA, sigmaS, phaseG;
    float ior = 1.0f;
    float twoWorldUnit = 2.0f;
    float toRgb[kBands][3];
    mutable LeanMedium medium;
    mutable LeanVolume volume;

    explicit LeanVolumetric(const OrvMaterialBase& m)
        : sigmaA((*m.textures)[SigmaA]),
          sigmaS((*m.textures)[SigmaS]),
          phaseG((*m.textures)[PhaseFuncG]),
          ior(m.coatIor),
          twoWorldUnit(2.0f * m.worldUnitSize) {
        for (int k = 0; k < 4; ++k) uvTransform[k] = m.uvTransform[k];
        for (int b = 0; b < kBands; ++b)
            for (int c = 0; c < 3; ++c) toRgb[b][c] = m.spectralToRgb(b, c);
    }
    static bool fits(const OrvMaterialBase& m) {
        const TextureSet& t = *m.textures;
        for (int id = 0; id < kTextureSlotCount; ++id) {
            const TextureSlotId slot = TextureSlotId(id);
            if (slot != SigmaA && slot != SigmaS && slot != PhaseFuncG && t[slot].hasData()) return false;
        }
        auto has = [&](TextureSlotId id, std::uint64_t channels) {
            return t[id].hasData() && t[id].image->channels() == channels;
        };
        return m.representationType == RepresentationType::Volumetric && has(SigmaA, kBands) && has(SigmaS, kBands) &&
               has(PhaseFuncG, 1) && m.isSpectral && m.spectralToRgb.rows() == kBands &&
               m.spectralToRgb.cols() == 3 && m.coatTransmissionKind == CoatTransmissionKind::Dirac &&
               m.coatIor > 0.0f && std::isfinite(m.coatIor) && m.worldUnitSize > 0.0f;
    }
};

inline float cleanCoefficient(float s) { return s > 0.0f ? std::min(s, kLargestCoefficient) : 0.0f; }

// Unpolarised Fresnel reflectance of the boundary for the view direction f (towards the surface)
// at normal n, outside index 1, inside index ior; from either side.
inline float leanFresnel(const V& f, const V& n, float ior) {
    float c = -dot3(f, n), a = 1.0f, b = ior;
    if (c < 0.0f) {
        c = -c;
        std::swap(a, b);
    }
    const float eta = a / b;
    const float k = 1.0f - (1.0f - c * c) * eta * eta;
    if (k < 0.0f) return 1.0f;
    const float ct = std::sqrt(k);
    const float rs = (a * c - b * ct) / (a * c + b * ct);
    const float rp = (a * ct - b * c) / (a * ct + b * c);
    return std::min(0.5f * (rs * rs + rp * rp), 1.0f);
}

__attribute__((noinline)) PointOut leanVolumetricPoint(const LeanVolumetric& w, Points& p, int i) {
    const std::size_t k = std::size_t(i);
    startRecord(p, k);
    VRayContext& rc = p.rc[k];
    PointOut out;
    const V& uvw = p.uvw[k];
    const V uv = transformedUv(w.uvTransform, uvw);
    const float u = uv.x, v = uv.y;

    // The medium at the point.
    LeanMedium& medium = w.medium;
    leanBilinear<kBands>(w.sigmaA, u, v, medium.sigmaA);
    leanBilinear<kBands>(w.sigmaS, u, v, medium.sigmaS);
    float g = 0.0f;
    leanBilinear<1>(w.phaseG, u, v, &g);
    medium.g = std::isfinite(g) ? std::min(0.999f, std::max(-0.999f, g)) : 0.0f;
    float albedo = 0.0f;
    for (int b = 0; b < kBands; ++b) {
        const float a = cleanCoefficient(medium.sigmaA[b]), s = cleanCoefficient(medium.sigmaS[b]);
        medium.sigmaA[b] = a;
        medium.sigmaS[b] = s;
        medium.sigmaT[b] = a + s;
        if (a + s > 0.0f) albedo = std::max(albedo, s / (a + s));
    }
    medium.scatterProbability = albedo > 0.0f ? std::max(albedo, 0.25f) : 0.0f;

    // The boundary: its normal tilted towards the viewer, its Fresnel reflectance for the view.
    const V n0 = viewerSideNormal(rc);
    const V view = -rc.ray.dir;
    V coatNormal = n0;
    if (dot3(coatNormal, view) < 0.0f) coatNormal = VUtils::tiltAboveGrazing(coatNormal, view);
    const float fresnel = leanFresnel(rc.ray.dir, rc.normal, w.ior);
    const C transmission(1.0f - fresnel);

    // One light: nothing reaches the viewer straight from it; what passes on is transmitted.
    out.evaluated = C(0.0f);
    out.passed = transmission;

    // One sample of the boundary: reflected with probability F, else refracted into the medium.
    if (!leanMayTrace(rc)) return out;
    const float xi1 = rc.getRandom();
    rc.getRandom();
    rc.getRandom();
    const V f = rc.ray.dir;
    const V h = (rc.backside || rc.realBackside) ? -coatNormal : coatNormal;
    const int depthLimit = std::max(rc.settings().maxReflectDepth, rc.settings().maxRefractDepth);
    C traced(0.0f);
    if (xi1 < fresnel) {
        // Mirrored off the outside: the weight F / F is 1.
        const V d = f - h * (2.0f * dot3(f, h));
        VRayContext* child = rc.spawn(kRayKindReflected, C(1.0f), kReflectedFlags, rc.gnormal);
        child->ray.minDist = 0.0f;
        child->ray.maxDist = kFar;
        child->ray.origin = rc.isect.wpoint;
        child->ray.setDirection(d);
        V nd = d - f;
        nd = nd * (1.0f / std::sqrt(dot3(nd, nd)));
        child->ray.dDdx = rc.ray.dDdx - nd * (2.0f * dot3(nd, rc.ray.dDdx));
        child->ray.dDdy = rc.ray.dDdy - nd * (2.0f * dot3(nd, rc.ray.dDdy));
        child->ray.rayFlags |= kLeavesSurfaceFlag;
        child->ray.invSelectProbability = 1.0f / fresnel;
        child->trace();
        traced = child->result.color;
        rc.release(child);
    } else if (rc.ray.rayDepth < depthLimit - 1) {
        // Snell into the medium: the weight (1 - F) / (1 - F) is 1. h faces out of the medium.
        const float c = -dot3(f, h), eta = c > 0.0f ? 1.0f / w.ior : w.ior;
        const float cosT = std::sqrt(std::max(1.0f - eta * eta * (1.0f - c * c), 0.0f));
        const V d = f * eta + h * (eta * c - (c > 0.0f ? cosT : -cosT));
        VRayContext* child = rc.spawn(kRayKindMedium, C(1.0f), kRefractedFlags, -rc.normal);
        child->ray.minDist = 0.0f;
        child->ray.maxDist = kFar;
        child->ray.dPdx = child->ray.dPdy = child->ray.dDdx = child->ray.dDdy = V(0.0f);
        child->ray.origin = rc.isect.wpoint;
        child->ray.setDirection(d);
        child->ray.invSelectProbability = 1.0f / (1.0f - fresnel);
        child->ray.entryVolume = nullptr;
        if (child->volumes.current() != &w.volume) child->volumes.push(&w.volume);
        VUtils::IntersectionData boundary;
        if (!rc.vray->findIntersection(*child, boundary)) {
            // No way out ahead: on through absorbing matter, attenuated band by band.
            child->trace();
            float distance = INFINITY;
            if (child->isect.hit) {
                const V s = child->isect.wpoint - rc.isect.wpoint;
                distance = std::sqrt(dot3(s, s)) * w.twoWorldUnit;
            }
            float rgb[3] = {0.0f, 0.0f, 0.0f};
            for (int b = 0; b < kBands; ++b) {
                const float t = medium.sigmaT[b] == 0.0f ? 1.0f : std::exp(-distance * medium.sigmaT[b]);
                for (int c3 = 0; c3 < 3; ++c3) rgb[c3] += t * w.toRgb[b][c3];
            }
            traced = C(rgb[0], rgb[1], rgb[2]) * child->result.color;
        }
        rc.release(child);
    }
    rc.result.color = traced;
    rc.result.transp = C(0.0f);
    rc.result.alpha = C(1.0f);
    rc.result.alphaTransp = C(0.0f);
    out.traced = traced;
    out.direction = p.core.child.ray.dir;
    out.probability = p.core.child.ray.rayProbability;
    return out;
}

// The sample at the benchmark's scene unit.
OrvMaterialBase* volumetricSample() {
    OrvMaterialBase* m = loadedSample(kFile);
    if (m) m->worldUnitSize = kWorldUnitMm;
    return m;
}

void BM_WholePoint_Volumetric(benchmark::State& state) {
    volumetricSample();
    wholePoint<LeanVolumetric>(state, kFile, leanVolumetricPoint, projectVolumetricPoint);
}
void BM_ProjectPointOnly_Volumetric(benchmark::State& state) {
    volumetricSample();
    oneSide<LeanVolumetric>(state, kFile, true, leanVolumetricPoint, projectVolumetricPoint);
}
void BM_LeanPointOnly_Volumetric(benchmark::State& state) {
    volumetricSample();
    oneSide<LeanVolumetric>(state, kFile, false, leanVolumetricPoint, projectVolumetricPoint);
}

BENCHMARK(BM_WholePoint_Volumetric)->MinTime(0.5);
BENCHMARK(BM_ProjectPointOnly_Volumetric)->Iterations(40);
BENCHMARK(BM_LeanPointOnly_Volumetric)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
