// Scenes and helpers shared by the render tests.
#pragma once

#include "lambert.h"

#include <vrayhost/renderhost.h>

#include <algorithm>
#include <cmath>

namespace vraytest {

// Sphere on a plane with a large sphere light, a directional light and a gradient sky: every
// light kind, and indirect light between the two objects.
inline vrayhost::Scene litScene(VUtils::BSDFInterface* material) {
    vrayhost::Scene s = vrayhost::sphereOnPlaneScene(material, material);
    s.sphereLights[0].radius = 1.5f;
    s.sphereLights[0].radiance = Color3f(2.0f);
    for (vrayhost::Shape& shape : s.shapes)
        if (shape.light == 0) shape.radius = 1.5f;
    return s;
}

inline vrayhost::RenderResult renderLambert(const vrayhost::Scene& scene, LambertMaterial& material,
                                            const vrayhost::RenderOptions& options) {
    vrayhost::RenderHost host(scene, options);
    return host.render({&material});
}

inline float maxAbsDifference(const vrayhost::Image& a, const vrayhost::Image& b) {
    float d = 0.0f;
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) d = std::max(d, std::fabs(a.rgb[i] - b.rgb[i]));
    return d;
}

} // namespace vraytest
