// The per-shading-point road of the material: a BSDF from the calling thread's pool, its
// parameter block filled from the textures at the shading point, set up for the context.
#include <cmath>
#include <cstring>
#include <typeinfo>

#include <xmmintrin.h>

#include <vray/context.h>

#include "bsdf/ErrorBSDF.h"
#include "bsdf/OrvBSDFVolumetric.h"
#include "bsdf/OrvSvbrdfBSDF.h"
#include "bsdf/ShadingFrame.h"
#include "bsdf/TangentFrame.h"
#include "bsdf/VolumetricBlockFill.h"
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

float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// Channel by channel: x - x is 0 for a finite x and NaN for the others.
Color3f finiteOr(const Color3f& value, const Color3f& fallback) {
    const __m128 finite = _mm_cmpord_ps(_mm_sub_ps(value.m, value.m), _mm_setzero_ps());
    return Color3f(_mm_or_ps(_mm_and_ps(finite, value.m), _mm_andnot_ps(finite, fallback.m)));
}

// The material's slots at one surface position, through the lookups it settled at load (which
// slots hold data, their channel counts and grids are known). Where every slot the point reads
// lies on one texel grid, the texels under the position are found once for all of them.
// Texture values pass into the block only when finite: a NaN or an infinity from a file would
// otherwise reach the models and the renderer's image. A non-finite value counts as absent
// (colours per channel), so the slot's default stands in for it.
class Lookups {
public:
    Lookups(const OrvData& data, const TextureLookup* slots, std::uint32_t presentSlots, const TextureLookup* sharedGrid,
            float u, float v)
        : data_(data), slots_(slots), present_(presentSlots), shared_(sharedGrid != nullptr), u_(u), v_(v) {
        if (shared_) taps_ = sharedGrid->taps(u, v);
    }

    // Whether any of the slots holds data.
    bool anyPresent(std::uint32_t slotBits) const { return (present_ & slotBits) != 0; }

    float scalar(TextureSlotId id, float fallback) const {
        if (!present(id)) return fallback;
        float value = 0.0f;
        read<1>(slots_[id], &value);
        return finiteOr(value, fallback);
    }

    Color3f color(TextureSlotId id, const Color3f& fallback) const {
        if (!present(id)) return fallback;
        const TextureLookup& t = slots_[id];
        if (data_.isSpectral) return finiteOr(data_.colorOfBandsAt(t, shared_ ? taps_ : t.taps(u_, v_)), fallback);
        // Only grey and RGB slots have a colour; the others read as black.
        float c[3] = {0.0f, 0.0f, 0.0f};
        if (t.channels == 1)
            read<1>(t, c);
        else if (t.channels == 3)
            read<3>(t, c);
        return finiteOr(data_.colorOfChannels(c, std::size_t(t.channels)), fallback);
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
        const std::uint32_t bits = slots_[id].nearestBits(u_, v_);
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return finiteOr(value, fallback);
    }

private:
    bool present(TextureSlotId id) const { return (present_ & slotBit(id)) != 0; }

    template <std::size_t N>
    void read(const TextureLookup& t, float* out) const {
        if (shared_)
            t.blend<N>(taps_, out);
        else
            t.bilinear<N>(u_, v_, out);
    }

    const OrvData& data_;
    const TextureLookup* slots_;
    std::uint32_t present_;
    bool shared_;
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
class FrameOnce {
public:
    FrameOnce(const VUtils::VRayContext& rc, const Vector3f& n0, const Vector3f* rotation,
              VUtils::UVWGenInterface* generator)
        : rc_(rc), rotation_(rotation), generator_(generator) {
        at_.normal = n0;
    }

    const Vector3f& n0() const { return at_.normal; }
    const VUtils::FrameAtNormal* ifBuilt() const { return built_ ? &at_ : nullptr; }

    // The frame is orthonormal, so the world direction is normalised once, after the turn; a
    // tangent direction far from unit length is normalised first, so that the turn neither
    // overflows nor underflows.
    Vector3f toWorld(const TangentDirection& d) {
        if (!built_) {
            at_.frame = VUtils::tangentFrame(rc_, at_.normal, rotation_, generator_);
            built_ = true;
        }
        const bool nearUnit = d.length2 >= 1e-8f && d.length2 <= 1e8f;
        const Vector3f t = nearUnit ? d.t : d.t * (1.0f / std::sqrt(d.length2));
        const Vector3f w = at_.frame.toWorld(t);
        const float len2 = VUtils::simd::lengthSqr(w);
        return len2 > 0.0f && std::isfinite(len2) ? w * (1.0f / std::sqrt(len2)) : at_.normal;
    }

private:
    const VUtils::VRayContext& rc_;
    const Vector3f* rotation_;
    VUtils::UVWGenInterface* generator_;
    VUtils::FrameAtNormal at_;
    bool built_ = false;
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
    const Lookups at(*this, slotLookups.data(), presentSlots, sharedGrid ? &grid : nullptr, uv.x, uv.y);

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
        volume->setup(rc, frameRotation);
        return volume;
    }

    VUtils::OrvSvbrdfBSDF* bsdf = takeFrom(svbrdfPools, thread);
    if (!bsdf) return nullptr;
    VUtils::SvbrdfBSDFParams& p = bsdf->block;
    fillCommonBlock(*this, p, at, frame, uvwGenerator);

    p.diffuseModel = diffuseModel.get();
    p.specularModel = specularModel.get();
    p.sheenModel = sheenModel.get();
    for (int i = 0; i < 4; ++i) p.model.uv[i] = uv.f[i];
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
        TangentDirection mapped;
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
        m.sheenColor = at.color(SheenColor, Color3f(0.0f));
        m.sheenRoughness = at.scalar(SheenLobe, 0.5f);
    }

    bsdf->prepare(rc, frameRotation, &modelFacts, frame.ifBuilt());
    return bsdf;
}

void OrvMaterialBase::releaseBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) {
    if (bsdf == nullptr) return;
    const int thread = rc.getThreadIndex();
    const std::type_info& type = typeid(*bsdf);
    if (!giveBackPooled(svbrdfPools, thread, bsdf, type) && !giveBackPooled(volumetricPools, thread, bsdf, type))
        giveBackPooled(errorPools, thread, bsdf, type);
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
