// Clear-coat transmission models: how light crosses a material's clear coat on its way to the
// base and back, for a coat normal n, the coat's index of refraction (the outside index is 1)
// and a direction on n's side. The models are stateless; one object serves every thread.
//
// refractIn and refractOut take the base surface's normal as well; no model needs it.
#pragma once

#include <vray/simd.h>

#include "transmission/Refraction.h"

namespace plugins {
namespace common {
namespace transmission {

template <class V, class C, class F>
class CCTransmissionModelT {
public:
    virtual ~CCTransmissionModelT() = default;

    // 1: the coat bends light; 2: it only attenuates.
    virtual int kind() const = 0;
    // 1: callers scale the density of a refracted direction by (1 / coatIor)^2;
    // 0: they scale the reflectance weight instead.
    virtual int scalesPdfByEtaSquared() const = 0;
    // 1 minus the unpolarised Fresnel reflectance at cosine a . b, crossing from etaI into etaT.
    virtual F fresnelTransmittance(const V& a, F etaI, F etaT, const V& b) const {
        return transmittedFraction(a.x * b.x + a.y * b.y + a.z * b.z, etaI, etaT);
    }
    // From the outside into the coat: dir becomes the direction inside; cosineRatio (when
    // given) receives outside cosine over inside cosine. False with transmittance 0 and dir
    // unchanged when the direction cannot cross.
    virtual bool refractIn(const V& n, F coatIor, const V& baseNormal, V& dir, F& transmittance,
                           F* cosineRatio) const = 0;
    // From inside the coat to the outside; the ratio is again outside over inside cosine.
    virtual bool refractOut(const V& n, F coatIor, const V& baseNormal, V& dir, F& transmittance,
                            F* cosineRatio) const = 0;
    // Transmittance of a path in along dir1 and out along dir2, with the cosine ratio of dir1.
    virtual F twoWayTransmittance(const V& n, F coatIor, const V& baseNormal, V& dir1, V& dir2,
                                  F& cosineRatio) const = 0;

protected:
    CCTransmissionModelT() = default;
    CCTransmissionModelT(const CCTransmissionModelT&) = default;
    CCTransmissionModelT& operator=(const CCTransmissionModelT&) = default;
};

template <class V, class C, class F>
class RefractiveCCTModel : public CCTransmissionModelT<V, C, F> {
public:
    int kind() const override { return 1; }
    int scalesPdfByEtaSquared() const override { return 1; }

    bool refractIn(const V& n, F coatIor, const V& /*baseNormal*/, V& dir, F& transmittance,
                   F* cosineRatio) const override {
        return cross(n, F(1), coatIor, true, dir, transmittance, cosineRatio);
    }
    bool refractOut(const V& n, F coatIor, const V& /*baseNormal*/, V& dir, F& transmittance,
                    F* cosineRatio) const override {
        return cross(n, coatIor, F(1), false, dir, transmittance, cosineRatio);
    }

    F twoWayTransmittance(const V& n, F coatIor, const V& /*baseNormal*/, V& dir1, V& dir2,
                          F& cosineRatio) const override {
        if (coatIor == F(1)) return F(1);
        Refraction first, second;
        const bool ok1 = refractAcross(n, dir1, F(1), coatIor, first);
        const bool ok2 = refractAcross(n, dir2, F(1), coatIor, second);
        if (!ok1 || !ok2 || !(first.cosTransmitted > F(0))) return F(0);
        cosineRatio = first.cosIncident / first.cosTransmitted;
        return (F(1) - clampUnit(second.reflectance)) * (F(1) - clampUnit(first.reflectance)) * cosineRatio;
    }

private:
    // One crossing from etaI into etaT; the ratio is always outside over inside cosine.
    static bool cross(const V& n, F etaI, F etaT, bool entering, V& dir, F& transmittance, F* cosineRatio) {
        transmittance = F(1);
        if (etaI == etaT) return true;
        Refraction r;
        const V original = dir;
        if (!refractAcross(n, dir, etaI, etaT, r)) {
            transmittance = F(0);
            return false;
        }
        if (cosineRatio) {
            const F inside = entering ? r.cosTransmitted : r.cosIncident;
            const F outside = entering ? r.cosIncident : r.cosTransmitted;
            if (!(inside > F(0))) {
                dir = original;
                transmittance = F(0);
                return false;
            }
            *cosineRatio = outside / inside;
        }
        transmittance = F(1) - clampUnit(r.reflectance);
        return true;
    }
};

// The same refraction; the squared index ratio goes into the two-way transmittance instead of
// the callers' densities.
template <class V, class C, class F>
class RefractiveCCTModelOrv18 : public RefractiveCCTModel<V, C, F> {
public:
    int scalesPdfByEtaSquared() const override { return 0; }

    F twoWayTransmittance(const V& n, F coatIor, const V& baseNormal, V& dir1, V& dir2,
                          F& cosineRatio) const override {
        return RefractiveCCTModel<V, C, F>::twoWayTransmittance(n, coatIor, baseNormal, dir1, dir2, cosineRatio) /
               (coatIor * coatIor);
    }
};

template <class V, class C, class F>
class NonRefractiveCCTModel : public CCTransmissionModelT<V, C, F> {
public:
    int kind() const override { return 2; }
    int scalesPdfByEtaSquared() const override { return 0; }

    bool refractIn(const V& n, F coatIor, const V& /*baseNormal*/, V& dir, F& transmittance,
                   F* cosineRatio) const override {
        transmittance = this->fresnelTransmittance(n, F(1), coatIor, dir);
        if (cosineRatio) *cosineRatio = F(1);
        return true;
    }
    // The coat attenuates the same way in both directions.
    bool refractOut(const V& n, F coatIor, const V& baseNormal, V& dir, F& transmittance,
                    F* cosineRatio) const override {
        return refractIn(n, coatIor, baseNormal, dir, transmittance, cosineRatio);
    }
    F twoWayTransmittance(const V& n, F coatIor, const V& /*baseNormal*/, V& dir1, V& dir2,
                          F& cosineRatio) const override {
        cosineRatio = F(1);
        return this->fresnelTransmittance(n, F(1), coatIor, dir1) * this->fresnelTransmittance(n, F(1), coatIor, dir2);
    }
};

}  // namespace transmission
}  // namespace common
}  // namespace plugins

extern template class plugins::common::transmission::CCTransmissionModelT<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
extern template class plugins::common::transmission::RefractiveCCTModel<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
extern template class plugins::common::transmission::RefractiveCCTModelOrv18<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
extern template class plugins::common::transmission::NonRefractiveCCTModel<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
