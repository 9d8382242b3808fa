// The per-shading-point road of the material: a BSDF from the calling thread's pool, its
// parameter block filled from the textures at the shading point, set up for the context.
#include <cmath>
#include <cstring>
#include <typeinfo>

#include <xmmintrin.h>

#include <vray/context.h>

#include "bsdf/ErrorBSDF.h"
#include "bsdf/OrvBSDFVolumetric.h"
#include "bsdf/VolumetricBlockFill.h"
#include "bsdf/OrvSvbrdfBSDF.h"
#include "bsdf/ShadingFrame.h"
#include "bsdf/TangentFrame.h"
#include "material/OrvMaterialBase.h"

namespace {

using VUtils::simd::Color3f;
using VUtils::simd::Vector3f;

const Color3f kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Color3f kErrorColor(1.0f, 0.0f, 0.0f, 0.0f);
// Fixed values of a car-paint point whose decoder evaluates the material itself.
constexpr float kCarPaintColor = 0.1f;

struct TangentDirection {
    Vector3f t;
    float length2 = 0.0f;
};

constexpr std::uint32_t slotBit(TextureSlotId id) { return 1u << static_cast<unsigned>(id); }

// Texture values pass into the block only when finite: a NaN or an infinity from a file would
// otherwise reach the models and the renderer's image. A non-finite value counts as absent
// (colours per channel), so the slot's default stands in for it. The slots are read through
// the material's lookups settled at load: which slots hold data and their channel counts are
// known, and the lookups inline here. With kSharedTaps every slot lies on one texel grid and
// the position is in reach of all of them: the texels under the position are found once for
// every lookup.
template <bool kSharedTaps>
class Lookups {
public:
    Lookups(const OrvData& data, const TextureSet& textures, const TextureLookup* slots, std::uint32_t presentSlots,
            const TextureLookup& grid, float u, float v)
        : data_(data), textures_(textures), slots_(slots), present_(presentSlots), u_(u), v_(v) {
        if (kSharedTaps) taps_ = grid.tapsInReach(u, v);
    }

    // Whether any of the slots holds data.
    bool anyPresent(std::uint32_t slotBits) const { return (present_ & slotBits) != 0; }

    float scalar(TextureSlotId id, float fallback) const {
        if (!present(id)) return fallback;
        float value = 0.0f;
        read<1>(slots_[id], &value);
        return std::isfinite(value) ? value : fallback;
    }

    // Inlined: an absent slot then costs one test, a present one no call.
    __attribute__((always_inline)) Color3f color(TextureSlotId id, const Color3f& fallback) const {
        if (!present(id)) return fallback;
        const TextureLookup& t = slots_[id];
        Color3f value(0.0f);
        if (data_.isSpectral) {
            value = spectralColor(id);
        } else if (t.channels == 3) {
            float c[3];
            read<3>(t, c);
            value = Color3f(c[0], c[1], c[2]);
        } else if (t.channels == 1) {
            float c = 0.0f;
            read<1>(t, &c);
            value = Color3f(c, c, c);
        }
        // x - x is 0 for a finite x and NaN for the others.
        const __m128 finite = _mm_cmpord_ps(_mm_sub_ps(value.m, value.m), _mm_setzero_ps());
        return Color3f(_mm_or_ps(_mm_and_ps(finite, value.m), _mm_andnot_ps(finite, fallback.m)));
    }

    // A tangent-space direction (of any length the frame can normalise later), or false when
    // the slot has none or only a degenerate one.
    bool direction(TextureSlotId id, TangentDirection& out) const {
        if (!present(id)) return false;
        float d[3];
        read<3>(slots_[id], d);
        out.t = Vector3f(d[0], d[1], d[2]);
        out.length2 = VUtils::simd::lengthSqr(out.t);
        return out.length2 > 0.0f && std::isfinite(out.length2);
    }

    bool channels2(TextureSlotId id, float* values) const {
        if (!present(id)) return false;
        read<2>(slots_[id], values);
        return std::isfinite(values[0]) && std::isfinite(values[1]);
    }

    // The nearest texel holds the value's float bits as they are stored.
    float nearestFloat(TextureSlotId id, float fallback) const {
        if (!present(id)) return fallback;
        const TextureLookup& t = slots_[id];
        const std::uint32_t bits = kSharedTaps ? t.nearestBitsInReach(u_, v_) : t.nearestBits(u_, v_);
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return std::isfinite(value) ? value : fallback;
    }

private:
    bool present(TextureSlotId id) const { return (present_ & slotBit(id)) != 0; }

    template <std::size_t N>
    void read(const TextureLookup& t, float* out) const {
        if (kSharedTaps)
            t.blend<N>(taps_, out);
        else
            t.bilinear<N>(u_, v_, out);
    }

    // Bands through the material's band matrix: kept out of the RGB lookups' way.
    __attribute__((noinline)) Color3f spectralColor(TextureSlotId id) const {
        Color3f value(0.0f);
        data_.sampleColor(textures_[id], u_, v_, value);
        return value;
    }

    const OrvData& data_;
    const TextureSet& textures_;
    const TextureLookup* slots_;
    std::uint32_t present_;
    float u_, v_;
    TexelTaps taps_{};
};

// The index of refraction whose normal-incidence reflectance is f0; 0 where none exists.
float iorFromF0(float f0) {
    if (!(f0 >= 0.0f && f0 < 1.0f)) return 0.0f;
    const float s = std::sqrt(f0);
    return (1.0f + s) / (1.0f - s);
}

// The tangent frame at N0, built at most once per shading point and only for a normal map;
// the BSDF's setup takes it over wherever it needs a frame at N0 itself.
struct FrameOnce {
    const VUtils::VRayContext& rc;
    const Vector3f* uvRotation;
    VUtils::UVWGenInterface* uvwGenerator;
    VUtils::OrvBSDFBase::PrebuiltFrame at;  // normal: N0
    bool built = false;

    FrameOnce(const VUtils::VRayContext& context, const Vector3f& n0, const Vector3f* rotation,
              VUtils::UVWGenInterface* generator)
        : rc(context), uvRotation(rotation), uvwGenerator(generator) {
        at.normal = n0;
    }

    const Vector3f& n0() const { return at.normal; }

    void build() {
        VUtils::tangentFrameInline(rc, at.normal, uvRotation, uvwGenerator, at.rows);
        built = true;
    }
    const VUtils::OrvBSDFBase::PrebuiltFrame* ifBuilt() const { return built ? &at : nullptr; }

    // The frame is orthonormal, so the world direction is normalised once, after the turn; a
    // tangent direction far from unit length is normalised first, so that the turn neither
    // overflows nor underflows.
    Vector3f toWorld(const TangentDirection& d) {
        if (!built) build();
        const bool nearUnit = d.length2 >= 1e-8f && d.length2 <= 1e8f;
        const Vector3f t = nearUnit ? d.t : d.t * (1.0f / std::sqrt(d.length2));
        const Vector3f w = at.rows[0] * t.x + at.rows[1] * t.y + at.rows[2] * t.z;
        const float len2 = VUtils::simd::lengthSqr(w);
        return len2 > 0.0f && std::isfinite(len2) ? w * (1.0f / std::sqrt(len2)) : at.normal;
    }
};

template <class T>
typename VUtils::PoolRecord<T>::Element* takeFrom(const BSDFPoolArray<T>& pools, int thread) {
    VUtils::PoolRecord<T>* record = pools.record(thread);
    return record ? record->take() : nullptr;
}

template <class T>
void freePools(BSDFPoolArray<T>& pools) {
    delete[] pools.records;
    pools.records = nullptr;
    pools.length = 0;
}

template <class T>
void makePools(BSDFPoolArray<T>& pools, int threadCount) {
    freePools(pools);
    if (threadCount <= 0) return;
    pools.records = new VUtils::PoolRecord<T>[threadCount];
    pools.length = threadCount;
}

// Only what a pool of this kind handed out goes back to it: an object of exactly the pool's
// element class. Anything else, a BSDF of the same kind made elsewhere included, lacks the
// pool's link field and is left alone.
template <class T>
bool giveBackPooled(const BSDFPoolArray<T>& pools, int thread, VUtils::BSDFSampler* bsdf,
                    const std::type_info& type) {
    using Element = typename VUtils::PoolRecord<T>::Element;
    if (type != typeid(Element)) return false;
    if (VUtils::PoolRecord<T>* record = pools.record(thread)) record->giveBack(static_cast<Element*>(bsdf));
    return true;
}

// Whether `type` is the very type_info object of the pool's element class. Comparing
// type_info objects also compares names, which for two different classes costs a string
// comparison; the address tells this module's own classes apart without one.
template <class T>
bool isElementTypeObject(const std::type_info& type) {
    return &type == &typeid(typename VUtils::PoolRecord<T>::Element);
}

VUtils::BSDFSampler* errorBSDF(const BSDFPoolArray<VUtils::ErrorBSDF>& pools, int thread) {
    VUtils::ErrorBSDF* bsdf = takeFrom(pools, thread);
    if (!bsdf) return nullptr;
    bsdf->errorColor = kErrorColor;
    return bsdf;
}

// The slots only a coat reads; most materials fill none of them.
constexpr std::uint32_t kCoatSlots = slotBit(ClearcoatIOR) | slotBit(ClearcoatNormal) | slotBit(SpecularRoughness) |
                                     slotBit(CoatTransmissionColor) | slotBit(InternalReflectionAmount);

// Steps shared by every kind: the common part of the block and its coat normal.
template <class Lookups>
void fillCommonBlock(const OrvMaterialBase& m, VUtils::BSDFParams& p, const Lookups& at, FrameOnce& frame,
                     VUtils::UVWGenInterface* uvwGenerator) {
    p.uvwGenerator = uvwGenerator;
    p.maxTraceDepth = -1;
    p.reflectSubdivs = m.reflectSubdivs;
    p.isSpectral = m.isSpectral;
    p.spectralToRgb = &m.spectralToRgb;
    p.coatTransmissionKind = static_cast<VUtils::CoatTransmissionKind>(m.coatTransmissionKind);
    p.coatColor = kWhite;
    p.coatTransmission = m.coatTransmission.get();
    p.coatRefraction = m.representationType != RepresentationType::CarPaint;
    p.hasTransmission = m.material->hasTransmission;

    // Without coat textures every coat value is its slot's default.
    if (!at.anyPresent(kCoatSlots)) {
        p.coatIor = m.coatIor;
        p.coatNormal = frame.n0();
        p.coatRoughness = 0.0f;
        p.coatTransmissionColor = kWhite;
        p.internalReflection = 0.0f;
        return;
    }
    p.coatIor = at.scalar(ClearcoatIOR, m.coatIor);
    TangentDirection mapped;
    p.coatNormal = at.direction(ClearcoatNormal, mapped) ? frame.toWorld(mapped) : frame.n0();

    p.coatRoughness = at.scalar(SpecularRoughness, 0.0f);
    p.coatTransmissionColor = at.color(CoatTransmissionColor, kWhite);
    p.internalReflection = at.scalar(InternalReflectionAmount, 0.0f);
}

}  // namespace

VUtils::BSDFSampler* OrvMaterialBase::createBSDF(const VUtils::VRayContext& rc, const Vector3f& uvw,
                                                 VUtils::UVWGenInterface* uvwGenerator) {
    const int thread = rc.getThreadIndex();
    if (representationType == RepresentationType::None || textures == nullptr || material == nullptr)
        return errorBSDF(errorPools, thread);

    const Vector3f uv = uvTransform[0] * uvw.x + uvTransform[1] * uvw.y + uvTransform[2] * uvw.z + uvTransform[3];
    // NaN fails both tests.
    if (sharedGrid && std::fabs(uv.x) <= gridReach[0] && std::fabs(uv.y) <= gridReach[1])
        return createAt(rc, uv, uvwGenerator, thread,
                        Lookups<true>(*this, *textures, slotLookups.data(), presentSlots, grid, uv.x, uv.y));
    return createAt(rc, uv, uvwGenerator, thread,
                    Lookups<false>(*this, *textures, slotLookups.data(), presentSlots, grid, uv.x, uv.y));
}

template <class Lookups>
VUtils::BSDFSampler* OrvMaterialBase::createAt(const VUtils::VRayContext& rc, const Vector3f& uv,
                                               VUtils::UVWGenInterface* uvwGenerator, int thread, const Lookups& at) {
    // Every normal of the block starts from N0, the shading normal on the viewer's side, so a
    // flat normal map (0, 0, 1) and no normal map agree on both sides of the surface.
    const Vector3f n0 = (rc.backside || rc.realBackside) ? -rc.normal : rc.normal;
    FrameOnce frame(rc, n0, frameRotation, uvwGenerator);

    if (representationType == RepresentationType::Volumetric) {
        VUtils::OrvBSDFVolumetric* volume = takeFrom(volumetricPools, thread);
        if (!volume) return nullptr;
        fillCommonBlock(*this, volume->block, at, frame, uvwGenerator);
        // Only the volume's inner boundary has a roughness of its own.
        volume->block.transmissionRoughness = at.scalar(TransmissionRoughness, 0.0f);
        VUtils::fillVolumetricBlock(*volume, *material, uv.x, uv.y, worldUnitSize, at.scalar(PhaseFuncG, 0.0f));
        volume->prebuiltFrame = frame.ifBuilt();
        volume->setup(rc, frameRotation);
        return volume;
    }

    VUtils::OrvSvbrdfBSDF* bsdf = takeFrom(svbrdfPools, thread);
    if (!bsdf) return nullptr;
    VUtils::SvbrdfBSDFParams& p = bsdf->block;
    fillCommonBlock(*this, p, at, frame, uvwGenerator);
    TangentDirection mapped;

    p.diffuseModel = diffuseModel.get();
    p.specularModel = specularModel.get();
    p.sheenModel = sheenModel.get();
    // One store of all four: a model reads the first two together, soon after.
    _mm_storeu_ps(p.model.uv, uv.m);
    p.sideMatched = 1;
    if (deactivateAlpha || !at.anyPresent(slotBit(Alpha) | slotBit(TransmissionColor))) {
        p.alphaColor = kWhite;
        p.transparencyColor = Color3f(0.0f);
    } else {
        p.alphaColor = at.color(Alpha, kWhite);
        p.transparencyColor = at.color(TransmissionColor, Color3f(0.0f));
    }

    VUtils::OrvModelParams& m = p.model;
    if (representationType == RepresentationType::CarPaint && cpuDecoder != nullptr) {
        p.normal = p.shadingNormal = n0;
        m.diffuseColor = m.specularColor = Color3f(kCarPaintColor);
        m.alpha = m.alphaX = m.alphaY = 1.0f;
        m.f0 = 1.0f;
        m.ior = 0.0f;
        m.anisoRotation = 0.0f;
        m.specularAmount = 1.0f;
    } else {
        p.normal = at.direction(Normal, mapped) ? frame.toWorld(mapped) : n0;
        m.diffuseColor = at.color(DiffuseColor, Color3f(0.0f));
        m.specularColor = at.color(SpecularColor, Color3f(0.0f));
        if (oneChannelLobe) {
            m.alpha = at.scalar(SpecularLobe, 1.0f);
            m.alphaX = m.alphaY = m.alpha;
            m.anisoRotation = 0.0f;
        } else {
            float lobe[2] = {1.0f, 1.0f};
            if (!at.channels2(SpecularLobe, lobe)) lobe[0] = lobe[1] = 1.0f;
            m.alphaX = lobe[0];
            m.alphaY = lobe[1];
            m.alpha = std::sqrt(m.alphaX * m.alphaY);
            if (!std::isfinite(m.alpha)) m.alpha = 1.0f;
            m.anisoRotation = at.nearestFloat(AnisoRotation, 0.0f);
        }
        m.f0 = at.scalar(Fresnel, 1.0f);
        m.ior = iorFromF0(m.f0);
        p.shadingNormal = p.normal;
        m.specularAmount = at.scalar(SpecularAmount, 1.0f);
        if (at.anyPresent(slotBit(SheenColor) | slotBit(SheenLobe))) {
            m.sheenColor = at.color(SheenColor, Color3f(0.0f));
            m.sheenRoughness = at.scalar(SheenLobe, 0.5f);
        } else {
            m.sheenColor = Color3f(0.0f);
            m.sheenRoughness = 0.5f;
        }
    }

    bsdf->givenFacts = &modelFacts;
    bsdf->prebuiltFrame = frame.ifBuilt();
    bsdf->setup(rc, frameRotation);
    return bsdf;
}

void OrvMaterialBase::releaseBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) {
    if (bsdf == nullptr) return;
    const int thread = rc.getThreadIndex();
    const std::type_info& type = typeid(*bsdf);
    if (isElementTypeObject<VUtils::OrvSvbrdfBSDF>(type)) {
        giveBackPooled(svbrdfPools, thread, bsdf, type);
    } else if (isElementTypeObject<VUtils::OrvBSDFVolumetric>(type)) {
        giveBackPooled(volumetricPools, thread, bsdf, type);
    } else if (!giveBackPooled(svbrdfPools, thread, bsdf, type) &&
               !giveBackPooled(volumetricPools, thread, bsdf, type)) {
        giveBackPooled(errorPools, thread, bsdf, type);
    }
}

void OrvMaterialBase::initBSDFPools(int threadCount) {
    makePools(svbrdfPools, threadCount);
    makePools(volumetricPools, threadCount);
    makePools(errorPools, threadCount);
}

void OrvMaterialBase::freeBSDFPools() {
    freePools(svbrdfPools);
    freePools(volumetricPools);
    freePools(errorPools);
}
