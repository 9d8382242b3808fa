// Small vector helpers the models need beyond the renderer's vector type; written
// against the x, y, z members so any three-component vector type works.
#pragma once

#include <cmath>

namespace MARVESK {
namespace brdf {

template <class V>
inline float dot3(const V& a, const V& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <class V>
inline V halfVectorSum(const V& wo, const V& wi) {
    return V(wo.x + wi.x, wo.y + wi.y, wo.z + wi.z);
}

// A direction given by its components, for functions that take angles.
struct Direction3 {
    float x, y, z;
};

// Rotation of the anisotropy axes about the normal by `anisoRotation`: a direction of
// the shading frame expressed in the lobe's own frame, and back.
struct LobeRotation {
    float cosR = 1.0f;
    float sinR = 0.0f;
    bool turns = false;  // false: the lobe's frame is the shading frame

    LobeRotation() = default;
    // No rotation, the common case, costs no cosine and sine.
    explicit LobeRotation(float angle) {
        if (angle != 0.0f) {
            cosR = std::cos(angle);
            sinR = std::sin(angle);
            turns = true;
        }
    }

    template <class V>
    V toLobe(const V& d) const {
        return V(d.x * cosR - d.y * sinR, d.y * cosR + d.x * sinR, d.z);
    }
    template <class V>
    V fromLobe(const V& d) const {
        return V(d.x * cosR + d.y * sinR, d.y * cosR - d.x * sinR, d.z);
    }
};

}  // namespace brdf
}  // namespace MARVESK
