// The model parameter record: the per-shading-point values every BRDF model reads.
// It is a contiguous sub-record of SvbrdfBSDFParams, so a BSDF hands its models the
// address of that member and the models never see the rest of the block.
#pragma once

namespace plugins {
namespace common {
namespace brdf {

template <class V, class C, class F>
struct ModelParamsT {
    F uv[4] = {0, 0, 0, 0};  // transformed UVW; the car-paint model reads the first two
    C diffuseColor;
    C specularColor;
    F alpha = 1;   // isotropic roughness; sqrt(alphaX * alphaY) for an anisotropic lobe
    F alphaX = 1;
    F alphaY = 1;
    F f0 = 1;      // Fresnel reflectance at normal incidence
    F ior = 1;     // derived from f0 when the block is filled; no model reads it
    F anisoRotation = 0;  // radians
    F specularAmount = 1;
    C sheenColor;
    F sheenRoughness = F(0.5);
};

}  // namespace brdf
}  // namespace common
}  // namespace plugins
