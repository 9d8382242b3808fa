/*
 * Writes a shading point's collected colours into the context's render-element set, and feeds
 * per-light diffuse-albedo results into the context's light-result array. writeElements copies
 * each ElementRecord field to its alias and derives the ratio elements with safeQuotient. It adds
 * the normal and bump elements only when they are asked for, using screenNormal for the
 * screen-space normal. addDiffuseAlbedoLightResults does not use the element set; it reads the
 * context's light-list tables.
 */
#include "bsdf/RenderElements.h"

#include <vray/context.h>
#include <vray/lightingresults.h>
#include <vray/renderelements.h>

#include "bsdf/ShadingFrame.h"

namespace VUtils {

// Builds screen axes x and y from the position and direction differentials, and takes r as the
// view direction. Without differentials, x and y stay zero, so xy and every component below are
// zero and the zero vector comes back unnormalised.
simd::Vector3f screenNormal(const VRayContext& rc, const simd::Vector3f& n) {
    const simd::Vector3f x = normalizeUnlessDegenerate(rc.ray.dPdx + rc.ray.dDdx);
    const simd::Vector3f y = normalizeUnlessDegenerate(rc.ray.dPdy + rc.ray.dDdy);
    const simd::Vector3f r = (rc.ray.rayFlags & kRayFlagNormalAsView) ? -rc.normal : rc.ray.dir;
    const simd::Vector3f xy = simd::cross(x, y);
    // n is negated whenever r has a positive component along x × y, so the result's sign follows
    // the orientation of the screen axes rather than the side n was given on.
    const simd::Vector3f m = simd::dot(r, xy) > 0.0f ? -n : n;
    // The first two components are the triple products r·(m×y) and r·(x×m), which measure m
    // against the x and y axes as seen along r; the third is m's component along x × y.
    return normalizeUnlessDegenerate(
        simd::Vector3f(simd::dot(r, simd::cross(m, y)), simd::dot(r, simd::cross(x, m)), simd::dot(m, xy)));
}

void writeElements(const ElementRecord& e, const VRayContext& rc, const RenderElementSet* elements,
                   const simd::Vector3f& n, float coverage) {
    // Nothing is written or computed without an element set.
    if (!elements) return;
    auto put = [&](int alias, const simd::Color3f& value) { elements->writeColor(rc, alias, value); };
    put(kAliasLighting, e.lightingSum);
    put(kAliasDiffuseDirect, e.diffuseSum);
    put(kAliasDiffuseAlbedo, e.diffuseAlbedo);
    put(kAliasDiffuseAlbedoCopy, e.diffuseAlbedo);
    put(kAliasSpecularDirect, e.specularSum);
    put(kAliasDiffuseIndirect, e.diffuseIndirect);
    put(kAliasDiffuseColorSum, e.diffuseColorSum);
    put(kAliasDiffuseTotal, e.diffuseSum);
    put(kAliasDiffuseTotal, e.diffuseIndirect);
    put(kAliasLightingTotal, e.lightingSum);
    put(kAliasLightingTotal, e.diffuseColorSum);
    put(kAliasSpecularReflection, e.specularReflection);
    put(kAliasSpecularFilter, e.specularFilterSum);
    put(kAliasSpecularColorSum, e.specularColorSum);
    // safeQuotient gives 0 in any channel whose filter is zero, so a point without a specular
    // filter leaves this element black instead of infinite.
    put(kAliasSpecularOverFilter, safeQuotient(e.specularReflection, e.specularFilterSum));
    put(kAliasCoatReflection, e.coatReflection);
    put(kAliasCoatFilter, e.coatFilterSum);
    put(kAliasCoatColorSum, e.coatColorSum);
    put(kAliasCoatOverFilter, safeQuotient(e.coatReflection, e.coatFilterSum));
    put(kAliasSheenReflection, e.sheenReflection);
    put(kAliasSheenFilter, e.sheenFilterSum);
    put(kAliasSheenColorSum, e.sheenColorSum);
    put(kAliasSheenOverFilter, safeQuotient(e.sheenReflection, e.sheenFilterSum));
    put(kAliasRefraction, e.refraction);
    const simd::Color3f shadowOverAlbedo = safeQuotient(e.shadowSum, e.diffuseAlbedo);
    put(kAliasShadowOverAlbedo, shadowOverAlbedo);
    // Computed only when the set has the element: shadow divided by lighting plus shadow, so a
    // shadow-over-albedo of 0.5 with lighting of 1.5 gives 0.25.
    if (elements->has(kAliasMatteShadow))
        put(kAliasMatteShadow, safeQuotient(shadowOverAlbedo, e.lightingSum + shadowOverAlbedo));
    put(kAliasShadow, e.shadowSum);
    // Six floats follow: the screen normal, then the viewer-side normal itself, both multiplied by
    // coverage, so a coverage of 0.5 halves every value.
    if (rc.vray && (rc.settings().renderFlags & kRenderFlagNormalElements)) {
        // The normals element shows the normal on the viewer's side.
        const simd::Vector3f viewerSide = rc.realBackside ? -n : n;
        const simd::Vector3f s = screenNormal(rc, viewerSide) * coverage;
        const simd::Vector3f nk = viewerSide * coverage;
        const float values[6] = {s.x, s.y, s.z, nk.x, nk.y, nk.z};
        elements->write(rc, kAliasNormals, values, 6);
    }
    if (elements->has(kAliasBumpNormal)) {
        // The bump element is the offset of the shading normal from the intersection's normal,
        // negated on a real backside like the normals element.
        const simd::Vector3f d = n - rc.isect.getNormal();
        const simd::Vector3f bump = rc.realBackside ? -d : d;
        put(kAliasBumpNormal, simd::Color3f(bump.x, bump.y, bump.z));
    }
}

// Does nothing without light lists, or when the selected entry's id is not the context's current
// id.
void addDiffuseAlbedoLightResults(VRayContext& rc, const simd::Color3f& diffuseAlbedo) {
    if (!rc.lightLists) return;
    // When the two low bits of flags2 equal 2, the first entry is read; otherwise the entry at
    // lightIndex is read.
    const LightListEntry& entry = (rc.isect.flags2 & 3u) == 2u ? rc.lightLists[0] : rc.lightLists[rc.lightIndex];
    if (entry.id != rc.currentId) return;
    const simd::Color3f scaled = diffuseAlbedo * rc.lightingResultFactor;
    // Visits the set bits of lightMask from the lowest up: lights &= lights - 1 clears the bit
    // just handled, so a mask of 0b1010 visits lights 1 then 3. Lights not in wantedMask are
    // skipped.
    for (uint64_t lights = entry.lightMask; lights; lights &= lights - 1) {
        const int i = __builtin_ctzll(lights);
        const uint64_t bit = uint64_t(1) << i;
        if (!(rc.wantedMask & bit)) continue;
        const simd::Color3f value = scaled * entry.colors[i];
        // A light already marked in lightingMask accumulates; any other light overwrites its slot
        // and is then marked.
        if ((rc.lightingMask & bit) && rc.lightingResults) {
            rc.lightingResults[i] += value;
            continue;
        }
        // The result array is allocated on first need and kept in the context. Without an
        // allocator the function stops, and lights already handled keep their values.
        if (!rc.lightingResults) {
            if (!rc.lightingAllocator) return;
            rc.lightingResults = rc.lightingAllocator->newLightingResults();
        }
        rc.lightingResults[i] = value;
        rc.lightingMask |= bit;
    }
}

}  // namespace VUtils
