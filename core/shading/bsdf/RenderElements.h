// Render elements of the BSDFs: the accumulators filled while the renderer evaluates lights,
// the record built in traceForward, and the writing of both into the context's render-element
// set by the renderer's alias ids. Also the per-light results of the diffuse albedo, which
// follow the context's own light-list tables whether or not there are render elements.
#pragma once

#include <cmath>

#include <vray/simd.h>

namespace VUtils {

class RenderElementSet;
class VRayContext;

// Alias ids, named by what they receive.
enum ElementAlias : int {
    kAliasRefraction = 100,
    kAliasDiffuseAlbedo = 101,
    kAliasSpecularReflection = 102,
    kAliasShadow = 105,
    kAliasSpecularDirect = 106,
    kAliasDiffuseDirect = 107,
    kAliasDiffuseIndirect = 108,
    kAliasDiffuseColorSum = 110,
    kAliasLighting = 111,
    kAliasShadowOverAlbedo = 112,
    kAliasSpecularFilter = 118,
    kAliasSpecularOverFilter = 119,
    kAliasMatteShadow = 128,
    kAliasDiffuseTotal = 129,
    kAliasLightingTotal = 130,
    kAliasNormals = 131,
    kAliasBumpNormal = 145,
    kAliasDiffuseAlbedoCopy = 150,
    kAliasSpecularColorSum = 151,
    kAliasSheenColorSum = 183,
    kAliasSheenOverFilter = 184,
    kAliasSheenFilter = 185,
    kAliasCoatColorSum = 189,
    kAliasCoatOverFilter = 190,
    kAliasCoatFilter = 191,
    kAliasSheenReflection = 194,
    kAliasCoatReflection = 195,
};

// Bit 1 of the renderer's render flags: the normal elements are wanted.
constexpr unsigned kRenderFlagNormalElements = 2u;
// Bit 38 of a context's ray flags: the screen normal looks along the surface normal.
constexpr unsigned long long kRayFlagNormalAsView = 1ull << 38;

// Four running sums and four per-sample values; light evaluations add to the samples, the
// renderer's flush folds them into the sums.
struct ElementAccumulators {
    simd::Color3f lightingSum, specularSum, diffuseSum, shadowSum;
    simd::Color3f lightingSample, specularSample, diffuseSample, shadowSample;

    void clear() { *this = ElementAccumulators(); }
    void scaleSamples(float factor) {
        lightingSample *= factor;
        specularSample *= factor;
        diffuseSample *= factor;
        shadowSample *= factor;
    }
    void flushSamples() {
        lightingSum += lightingSample;
        specularSum += specularSample;
        diffuseSum += diffuseSample;
        shadowSum += shadowSample;
        lightingSample = specularSample = diffuseSample = shadowSample = simd::Color3f(0.0f);
    }
};

// What traceForward collects for one shading point; entries a BSDF does not fill stay black.
struct ElementRecord {
    simd::Color3f lightingSum, specularSum, diffuseSum, shadowSum;
    simd::Color3f diffuseAlbedo;
    simd::Color3f specularColorSum, specularFilterSum, specularReflection;
    simd::Color3f coatColorSum, coatFilterSum, coatReflection;
    simd::Color3f sheenColorSum, sheenFilterSum, sheenReflection;
    simd::Color3f refraction;
    simd::Color3f diffuseIndirect, diffuseColorSum;

    // All black, then the four sums of the light evaluations.
    void start(const ElementAccumulators& acc) {
        *this = ElementRecord();
        lightingSum = acc.lightingSum;
        specularSum = acc.specularSum;
        diffuseSum = acc.diffuseSum;
        shadowSum = acc.shadowSum;
    }
};

// a / b per channel, 0 where b is too small beside a to divide by (b = 0 included).
inline simd::Color3f safeQuotient(const simd::Color3f& a, const simd::Color3f& b) {
    simd::Color3f q(0.0f);
    for (int i = 0; i < 4; ++i) q.f[i] = std::fabs(a.f[i]) < 1e18f * std::fabs(b.f[i]) ? a.f[i] / b.f[i] : 0.0f;
    return q;
}

// The normal n as the screen sees it, from the context's ray differentials.
simd::Vector3f screenNormal(const VRayContext& rc, const simd::Vector3f& n);

// Writes the record into `elements` (nothing without a set); n is the shading normal on the
// surface's own side (as the face normal the bump element compares it with) and coverage the
// factor on the normals element.
void writeElements(const ElementRecord& record, const VRayContext& rc, const RenderElementSet* elements,
                   const simd::Vector3f& n, float coverage);

// Per-light results of the diffuse albedo: for the context's current light-list entry, every
// light the parent wants receives albedo x the context's factor x the light's colour.
void addDiffuseAlbedoLightResults(VRayContext& rc, const simd::Color3f& diffuseAlbedo);

}  // namespace VUtils
