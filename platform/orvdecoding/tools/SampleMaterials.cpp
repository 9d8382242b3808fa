// Procedural sample materials, one of each representation kind. The patterns
// only need to look like measured data (structure at several scales), not to
// be any particular real material.
#include "SampleMaterials.h"

#include <cmath>
#include <cstdint>

namespace orv {
namespace samples {
namespace {

using writer::Material;
using writer::Node;
using writer::Property;
using writer::Representation;
using writer::Texture;
using writer::TextureKind;

constexpr float kPi = 3.14159265358979323846f;

// Mixes the coordinates and seed with wrapping unsigned arithmetic and keeps 24 bits. 24 bits fit
// a float mantissa exactly, and dividing by 0xFFFFFF maps them onto [0, 1] with both ends
// reachable.
float hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFFFFu) / float(0xFFFFFF);
}

// Smooth value noise with `cells` cells across the (tileable) texture.
float noise(float u, float v, std::uint32_t cells, std::uint32_t seed) {
    // Wrap first: normals sample just outside [0, 1) and the pattern tiles.
    const float x = (u - std::floor(u)) * float(cells), y = (v - std::floor(v)) * float(cells);
    // After wrapping, x and y lie in [0, cells), so the floors are non-negative and the casts to
    // unsigned are sound.
    const std::uint32_t x0 = std::uint32_t(std::floor(x)), y0 = std::uint32_t(std::floor(y));
    const float fx = x - std::floor(x), fy = y - std::floor(y);
    // The smoothstep weight 3t^2 - 2t^3 has zero slope at cell edges, so the noise shows no
    // creases; t = 0.5 still gives 0.5.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    // The modulo folds x0 + 1 of the last cell back to cell 0, which makes the pattern tile
    // seamlessly.
    auto h = [&](std::uint32_t i, std::uint32_t j) { return hash(i % cells, j % cells, seed); };
    // Bilinear blend of the four corner hashes: a along the lower edge, b along the upper edge,
    // then between them by sy.
    const float a = h(x0, y0) + sx * (h(x0 + 1, y0) - h(x0, y0));
    const float b = h(x0, y0 + 1) + sx * (h(x0 + 1, y0 + 1) - h(x0, y0 + 1));
    return a + sy * (b - a);
}

// Four octaves with 4, 8, 16 and 32 cells and amplitudes 0.5, 0.25, 0.125 and 0.0625. These sum to
// 0.9375, so the division brings the result back to [0, 1]. Each octave uses seed + o so the
// octaves are uncorrelated.
float fbm(float u, float v, std::uint32_t seed) {
    float sum = 0, amp = 0.5f;
    for (std::uint32_t o = 0; o < 4; ++o, amp *= 0.5f) sum += amp * noise(u, v, 4u << o, seed + o);
    return sum / 0.9375f;
}

template <class F>
Texture fill(const std::string& name, TextureKind kind, std::uint32_t res, std::uint32_t channels, float mm, F&& f) {
    // Square texture: width and height are both res, and its physical size is mm by mm.
    Texture t = Texture::make(name, kind, res, res, channels, mm, mm);
    std::vector<float> px(channels);
    for (std::uint32_t y = 0; y < res; ++y)
        for (std::uint32_t x = 0; x < res; ++x) {
            // Each pixel is sampled at its centre; with res 4, x = 0 gives u = 0.125. The callback
            // must write channels values into px.
            f((float(x) + 0.5f) / float(res), (float(y) + 0.5f) / float(res), px.data());
            for (std::uint32_t c = 0; c < channels; ++c) t.at(x, y, c) = px[c];
        }
    return t;
}

// Tangent-space normals from the gradient of a height function.
template <class H>
Texture normalsFrom(const std::string& name, std::uint32_t res, float mm, float strength, H&& height) {
    // e is one pixel, so each central difference spans two pixels.
    const float e = 1.0f / float(res);
    return fill(name, TextureKind::Data, res, 3, mm, [&](float u, float v, float* n) {
        // The difference is not divided by 2e; strength alone scales the slope, so a larger
        // strength gives steeper normals.
        const float dx = (height(u + e, v) - height(u - e, v)) * strength;
        const float dy = (height(u, v + e) - height(u, v - e)) * strength;
        // Normalises (-dx, -dy, 1), so a flat height yields (0, 0, 1) and z is always positive.
        const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
        n[0] = -dx / len;
        n[1] = -dy / len;
        n[2] = 1.0f / len;
    });
}

Texture constant(const std::string& name, std::uint32_t res, float mm, float value) {
    return fill(name, TextureKind::Data, res, 1, mm, [&](float, float, float* p) { p[0] = value; });
}

// Shared setup for the SVBRDF samples: compatibility version 3, square extents and root class
// SVBRDF. Callers add models and textures.
Representation svbrdfBase(const std::wstring& description, const std::string& compatClass, std::uint32_t res, float mm) {
    Representation r;
    r.description = description;
    r.compatibilityClass = compatClass;
    r.compatibilityVersion = 3;
    r.widthPixel = r.heightPixel = res;
    r.widthMM = r.heightMM = mm;
    r.root.representationClass = "SVBRDF";
    return r;
}

// Woven fabric: two thread directions, each with its own colour and sheen.
Sample wardFabric(std::uint32_t res) {
    const float mm = 40.0f;
    auto weave = [](float u, float v) {
        // 24 sine periods across the tile in each direction.
        const float warp = 0.5f + 0.5f * std::sin(2 * kPi * 24 * u), weft = 0.5f + 0.5f * std::sin(2 * kPi * 24 * v);
        // The parity of the 48 x 48 cell indices forms a checkerboard that picks warp or weft for
        // each cell.
        return (int(u * 48) + int(v * 48)) % 2 ? warp : weft;
    };
    Representation r = svbrdfBase(L"Ward SVBRDF, woven fabric", "OrvSvbrdfWard", res, mm);
    r.root.specularModelType = "com.lumeq.WardSpecularModel";
    r.root.specularModelVariant = "Ward1992";
    auto& tex = r.root.textures;
    tex.push_back(fill("DiffuseColor", TextureKind::Color, res, 3, mm, [&](float u, float v, float* c) {
        const float w = weave(u, v), n = fbm(u, v, 1);
        c[0] = 0.35f * w + 0.1f * n;
        c[1] = 0.08f + 0.05f * n;
        c[2] = 0.12f + 0.1f * (1 - w);
    }));
    tex.push_back(fill("SpecularColor", TextureKind::Color, res, 3, mm, [&](float u, float v, float* c) {
        c[0] = c[1] = c[2] = 0.04f + 0.03f * weave(u, v);
    }));
    tex.push_back(fill("SpecularLobe", TextureKind::Data, res, 2, mm, [&](float u, float v, float* c) {
        // Uses the same parity as weave, so the lobe's anisotropy follows the thread shown in that
        // cell.
        const bool warp = (int(u * 48) + int(v * 48)) % 2;
        c[0] = warp ? 0.15f : 0.45f;  // anisotropic along the thread
        c[1] = warp ? 0.45f : 0.15f;
    }));
    // The weave function itself serves as the height, so the normals follow the threads.
    tex.push_back(normalsFrom("Normal", res, mm, 2.0f, weave));
    tex.push_back(constant("AnisoRotation", res, mm, 0.0f));
    tex.push_back(fill("Height", TextureKind::Data, res, 1, mm, [&](float u, float v, float* h) { h[0] = 0.2f * weave(u, v); }));
    Material m;
    m.displayName = L"Woven Fabric (Ward)";
    m.representations.push_back(std::move(r));
    // One material, and the default material index 0 points at it.
    return {"ward_fabric.orv", writer::File{{std::move(m)}, 0}};
}

// Tinted pane: a glossy Ward surface that lets most of the light straight through (a
// non-refractive transmission), faintly streaked.
Sample wardPane(std::uint32_t res) {
    const float mm = 60.0f;
    Representation r = svbrdfBase(L"Ward SVBRDF, tinted pane with transmission", "OrvSvbrdfWard", res, mm);
    r.root.specularModelType = "com.lumeq.WardSpecularModel";
    r.root.specularModelVariant = "Ward1992";
    r.root.transmissionModelType = "com.lumeq.NonRefractiveDiracTransmissionModel";
    r.root.hasTransmission = true;
    auto& tex = r.root.textures;
    tex.push_back(fill("DiffuseColor", TextureKind::Color, res, 3, mm, [&](float u, float v, float* c) {
        const float n = fbm(u, v, 21);
        c[0] = 0.03f + 0.02f * n;
        c[1] = 0.05f + 0.02f * n;
        c[2] = 0.04f + 0.02f * n;
    }));
    tex.push_back(fill("SpecularColor", TextureKind::Color, res, 3, mm, [](float, float, float* c) {
        c[0] = c[1] = c[2] = 0.04f;
    }));
    tex.push_back(fill("SpecularLobe", TextureKind::Data, res, 2, mm, [](float, float, float* c) {
        c[0] = c[1] = 0.08f;
    }));
    tex.push_back(fill("TransmissionColor", TextureKind::Color, res, 3, mm, [&](float u, float v, float* c) {
        // Scaling u by 0.25 stretches the noise four times along u. Subtracting 0.5 centres it, so
        // the streak stays within about ±0.02.
        const float streak = 0.04f * (fbm(u * 0.25f, v, 23) - 0.5f);
        c[0] = 0.78f + streak;
        c[1] = 0.85f + streak;
        c[2] = 0.8f + streak;
    }));
    Material m;
    m.displayName = L"Tinted Pane (Ward, transmission)";
    m.representations.push_back(std::move(r));
    return {"ward_pane.orv", writer::File{{std::move(m)}, 0}};
}

// Perforated sheet: a GGX metal with round holes cut out by its alpha.
Sample perforatedSheet(std::uint32_t res) {
    const float mm = 50.0f;
    Representation r = svbrdfBase(L"GGX SVBRDF, perforated sheet with an alpha cut-out", "OrvSvbrdfGGX", res, mm);
    r.root.specularModelType = "com.lumeq.GGXSpecularModel";
    r.root.specularModelVariant = "Walter2007";
    r.root.hasFresnelVariant = true;
    r.root.specularFresnelVariant = "Schlick1994";
    auto& tex = r.root.textures;
    tex.push_back(fill("DiffuseColor", TextureKind::Color, res, 3, mm, [&](float u, float v, float* c) {
        const float n = fbm(u, v, 31);
        c[0] = 0.2f + 0.05f * n;
        c[1] = 0.08f + 0.03f * n;
        c[2] = 0.05f + 0.02f * n;
    }));
    tex.push_back(fill("SpecularColor", TextureKind::Color, res, 3, mm, [](float, float, float* c) {
        c[0] = 0.6f;
        c[1] = 0.45f;
        c[2] = 0.3f;
    }));
    tex.push_back(fill("SpecularLobe", TextureKind::Data, res, 2, mm, [&](float u, float v, float* c) {
        c[0] = c[1] = 0.25f + 0.1f * fbm(u, v, 33);
    }));
    // Four holes across the tile, each a disc of radius 0.3 cells.
    tex.push_back(fill("Alpha", TextureKind::Data, res, 1, mm, [](float u, float v, float* a) {
        // Fractional position within a 4 x 4 grid of cells, shifted so the cell centre is (0, 0)
        // and coordinates run over [-0.5, 0.5).
        const float x = u * 4.0f - std::floor(u * 4.0f) - 0.5f, y = v * 4.0f - std::floor(v * 4.0f) - 0.5f;
        // 0.09 is 0.3 squared: alpha is 0 inside the disc and 1 elsewhere.
        a[0] = x * x + y * y < 0.09f ? 0.0f : 1.0f;
    }));
    Material m;
    m.displayName = L"Perforated Sheet (GGX, alpha cut-out)";
    m.representations.push_back(std::move(r));
    return {"ggx_perforated.orv", writer::File{{std::move(m)}, 0}};
}

// Lacquered leather: GGX with a Charlie sheen and a refractive clear coat.
Sample ggxSheenCoat(std::uint32_t res) {
    const float mm = 80.0f;
    // A single fbm seed drives colour, lobe, normal and sheen, so all of them vary together.
    auto grain = [](float u, float v) { return fbm(u, v, 7); };
    Representation r = svbrdfBase(L"GGX SVBRDF with sheen and clear coat, lacquered leather", "OrvSvbrdfGGX", res, mm);
    // Declares the CCRefract feature at version 1 as required for this representation.
    r.requiredFeatures.push_back({"CCRefract", 1});
    Node& n = r.root;
    n.specularModelType = "com.lumeq.GGXSpecularModel";
    n.specularModelVariant = "Walter2007";
    n.hasFresnelVariant = true;
    n.specularFresnelVariant = "Schlick1994Colored";
    n.hasSheen = true;
    n.sheenModelType = "com.lumeq.CharlieSheenModel";
    n.hasClearCoat = true;
    n.clearCoatTransmissionModelType = "com.lumeq.RefractiveDiracTransmissionModel";
    n.clearCoatTransmissionModelVariant = "DSPBR2020x";
    n.properties.push_back(Property::makeFloat("ClearcoatIOR", 1.49f));
    auto& tex = n.textures;
    tex.push_back(fill("DiffuseColor", TextureKind::Color, res, 3, mm, [&](float u, float v, float* c) {
        const float g = grain(u, v);
        c[0] = 0.25f + 0.1f * g;
        c[1] = 0.1f + 0.05f * g;
        c[2] = 0.05f + 0.02f * g;
    }));
    tex.push_back(fill("SpecularColor", TextureKind::Color, res, 3, mm, [&](float, float, float* c) { c[0] = c[1] = c[2] = 0.05f; }));
    tex.push_back(fill("SpecularLobe", TextureKind::Data, res, 2, mm, [&](float u, float v, float* c) {
        c[0] = c[1] = 0.25f + 0.2f * grain(u, v);
    }));
    tex.push_back(fill("Fresnel", TextureKind::Data, res, 1, mm, [&](float, float, float* c) { c[0] = 0.04f; }));
    tex.push_back(normalsFrom("Normal", res, mm, 3.0f, grain));
    tex.push_back(fill("SheenColor", TextureKind::Color, res, 3, mm, [&](float u, float v, float* c) {
        c[0] = c[1] = c[2] = 0.1f + 0.1f * grain(u, v);
    }));
    tex.push_back(constant("SheenLobe", res, mm, 0.4f));
    tex.push_back(normalsFrom("ClearcoatNormal", res, mm, 0.3f, [](float u, float v) { return fbm(u, v, 11); }));
    Material m;
    m.displayName = L"Lacquered Leather (GGX, sheen, clear coat)";
    m.representations.push_back(std::move(r));
    return {"ggx_sheen_clearcoat.orv", writer::File{{std::move(m)}, 0}};
}

// Brushed metal with energy compensation; `variant` names the method and `smithVariant` the
// masking term ("Ross2005" height-correlated, "Walter2007" separable).
Sample energyPreserving(std::uint32_t res, const std::string& variant, const std::string& smithVariant,
                        const std::string& fileName) {
    const float mm = 60.0f;
    // With 256 cells and u scaled by 0.05, the noise crosses about 12.8 cells along u but 256
    // along v, giving fine streaks that run along u.
    auto brush = [](float u, float v) { return noise(u * 0.05f, v, 256, 3); };
    // Widens the string byte by byte into the wstring.
    Representation r = svbrdfBase(L"Energy-preserving GGX SVBRDF (" + std::wstring(variant.begin(), variant.end()) +
                                      L"), brushed metal",
                                  "OrvEPSvbrdfGGX", res, mm);
    Node& n = r.root;
    n.specularModelType = "com.lumeq.GGXSpecularModel";
    // The masking choice is stored as the specular model variant.
    n.specularModelVariant = smithVariant;
    n.hasFresnelVariant = true;
    n.specularFresnelVariant = "Schlick1994Colored";
    n.energyCompensationVariant = variant;
    auto& tex = n.textures;
    tex.push_back(fill("DiffuseColor", TextureKind::Color, res, 3, mm, [&](float, float, float* c) { c[0] = c[1] = c[2] = 0.01f; }));
    tex.push_back(fill("SpecularColor", TextureKind::Color, res, 3, mm, [&](float u, float v, float* c) {
        const float b = brush(u, v);
        c[0] = 0.9f - 0.1f * b;
        c[1] = 0.88f - 0.1f * b;
        c[2] = 0.85f - 0.1f * b;
    }));
    tex.push_back(fill("SpecularLobe", TextureKind::Data, res, 2, mm, [&](float u, float v, float* c) {
        c[0] = 0.08f + 0.05f * brush(u, v);
        c[1] = 0.35f;
    }));
    tex.push_back(fill("Fresnel", TextureKind::Data, res, 1, mm, [&](float, float, float* c) { c[0] = 0.9f; }));
    tex.push_back(normalsFrom("Normal", res, mm, 0.5f, brush));
    Material m;
    m.displayName = L"Brushed Aluminium (" + std::wstring(variant.begin(), variant.end()) + L")";
    m.representations.push_back(std::move(r));
    return {fileName, writer::File{{std::move(m)}, 0}};
}

// Varnished wood: an SVBSDF coat layer (GGX transmission) over a GGX base.
Sample layeredCoat(std::uint32_t res) {
    const float mm = 120.0f;
    // 12 sine bands along u, with the phase bent by fbm so the grain lines wander.
    auto rings = [](float u, float v) { return 0.5f + 0.5f * std::sin(2 * kPi * (12 * u + 2 * fbm(u, v, 21))); };
    Representation r;
    r.description = L"Layered SVBSDF coat over GGX SVBRDF, varnished wood";
    r.compatibilityClass = "OrvSvbrdfGGX";
    r.compatibilityVersion = 3;
    r.requiredFeatures.push_back({"OrvSvbsdfGGX", 1});
    r.widthPixel = r.heightPixel = res;
    r.widthMM = r.heightMM = mm;
    // The root node holds only the shared Alpha and Height; the shading lives in the child layers
    // below.
    r.root.representationClass = "TransmissiveLayered";
    r.root.textures.push_back(constant("Alpha", res, mm, 1.0f));
    r.root.textures.push_back(fill("Height", TextureKind::Data, res, 1, mm, [&](float u, float v, float* h) { h[0] = 0.05f * rings(u, v); }));

    Node coat;
    coat.representationClass = "SVBSDF";
    coat.specularModelType = "com.lumeq.GGXSpecularModel";
    coat.transmissionModelType = "com.lumeq.GGXTransmissionModel";
    coat.textures.push_back(normalsFrom("Normal", res, mm, 0.2f, [](float u, float v) { return fbm(u, v, 31); }));
    coat.textures.push_back(constant("IOR", res, mm, 1.52f));
    coat.textures.push_back(constant("SpecularRoughness", res, mm, 0.05f));
    coat.textures.push_back(constant("TransmissionRoughness", res, mm, 0.08f));
    coat.textures.push_back(fill("TransmissionColor", TextureKind::Color, res, 3, mm, [&](float, float, float* c) {
        c[0] = 0.95f;
        c[1] = 0.9f;
        c[2] = 0.75f;
    }));
    coat.textures.push_back(constant("InternalReflectionAmount", res, mm, 0.1f));

    Node base;
    base.representationClass = "SVBRDF";
    base.specularModelType = "com.lumeq.GGXSpecularModel";
    base.specularModelVariant = "Walter2007";
    base.textures.push_back(fill("DiffuseColor", TextureKind::Color, res, 3, mm, [&](float u, float v, float* c) {
        const float k = rings(u, v);
        c[0] = 0.35f + 0.15f * k;
        c[1] = 0.2f + 0.08f * k;
        c[2] = 0.08f + 0.03f * k;
    }));
    base.textures.push_back(fill("SpecularColor", TextureKind::Color, res, 3, mm, [&](float, float, float* c) { c[0] = c[1] = c[2] = 0.03f; }));
    base.textures.push_back(fill("SpecularLobe", TextureKind::Data, res, 2, mm, [&](float, float, float* c) { c[0] = c[1] = 0.5f; }));
    base.textures.push_back(normalsFrom("Normal", res, mm, 1.0f, rings));
    // The writer emits layers in vector order, so the coat is written before the base.
    r.root.layers.push_back(std::move(coat));
    r.root.layers.push_back(std::move(base));

    Material m;
    m.displayName = L"Varnished Oak (layered coat)";
    m.representations.push_back(std::move(r));
    return {"layered_coat.orv", writer::File{{std::move(m)}, 0}};
}

// Metallic car paint, with a plain SVBRDF fallback representation for
// readers that do not evaluate car paint.
Sample carPaint(std::uint32_t res) {
    const float mm = 50.0f;
    Representation r;
    r.description = L"Car paint, metallic blue";
    r.compatibilityClass = "OrvCarPaint2";
    r.compatibilityVersion = 2;
    r.widthPixel = r.heightPixel = res;
    r.widthMM = r.heightMM = mm;
    Node& n = r.root;
    n.representationClass = "CarPaint2";
    n.hasClearCoat = true;
    n.clearCoatTransmissionModelType = "com.lumeq.RefractiveDiracTransmissionModel";
    // Parameters are properties keyed by the writer::carpaint names, not textures; only the
    // clear-coat normal is a texture.
    n.properties.push_back(Property::makeFloat3(writer::carpaint::kBaseColor, 0.02f, 0.05f, 0.25f));
    n.properties.push_back(Property::makeFloat3(writer::carpaint::kFlakeColor, 0.55f, 0.65f, 0.9f));
    n.properties.push_back(Property::makeFloat(writer::carpaint::kFlakeWeight, 0.6f));
    n.properties.push_back(Property::makeFloat(writer::carpaint::kFlakeRoughness, 0.25f));
    n.properties.push_back(Property::makeFloat(writer::carpaint::kClearcoatRoughness, 0.03f));
    n.properties.push_back(Property::makeFloat(writer::carpaint::kClearcoatIOR, 1.5f));
    n.textures.push_back(normalsFrom("ClearcoatNormal", res, mm, 0.05f, [](float u, float v) { return fbm(u, v, 41); }));
    Material m;
    m.displayName = L"Metallic Blue Car Paint";
    m.representations.push_back(std::move(r));
    return {"car_paint.orv", writer::File{{std::move(m)}, 0}};
}

// Milky wax: spectral absorption and scattering coefficients.
Sample volumetricSpectral(std::uint32_t res) {
    const float mm = 30.0f;
    std::vector<float> wavelengths;
    // 380 to 755 nm in 25 nm steps gives 16 bands. The float sums are exact, so 755 is included.
    for (float l = 380.0f; l <= 755.0f; l += 25.0f) wavelengths.push_back(l);
    const auto bands = std::uint32_t(wavelengths.size());
    Representation r;
    r.description = L"Volumetric, spectral, milky wax";
    r.compatibilityClass = "OrvVolumetric";
    r.compatibilityVersion = 1;
    r.spectral = true;
    r.cpuEvaluable = false;
    r.samplerAvailable = false;
    r.widthPixel = r.heightPixel = res;
    r.widthMM = r.heightMM = mm;
    r.root.representationClass = "Volumetric";
    // Each band is evaluated at its own wavelength. wavelengthsNm is set afterwards because
    // Texture::make leaves it empty, and the writer rejects a spectral texture without one
    // wavelength per channel.
    auto spectral = [&](const std::string& name, auto&& f) {
        Texture t = fill(name, TextureKind::Spectral, res, bands, mm, [&](float u, float v, float* p) {
            for (std::uint32_t b = 0; b < bands; ++b) p[b] = f(u, v, wavelengths[b]);
        });
        t.wavelengthsNm = wavelengths;
        return t;
    };
    // Absorption rising towards blue gives a warm tint; scattering varies slowly.
    r.root.textures.push_back(spectral("SigmaA", [](float u, float v, float l) {
        // The exponential is 1 at 400 nm and about 0.37 at 460 nm, so absorption is highest at
        // short wavelengths.
        return 0.02f + 0.3f * std::exp(-(l - 400.0f) / 60.0f) * (0.8f + 0.4f * fbm(u, v, 51));
    }));
    r.root.textures.push_back(spectral("SigmaS", [](float u, float v, float l) {
        // (550 / l)^1.5 is 1 at 550 nm and about 1.74 at 380 nm, so scattering grows towards short
        // wavelengths.
        return (2.0f + 0.5f * fbm(u, v, 61)) * std::pow(550.0f / l, 1.5f);
    }));
    r.root.textures.push_back(constant("PhaseFuncG", res, mm, 0.3f));
    Material m;
    m.displayName = L"Milky Wax (volumetric, spectral)";
    m.representations.push_back(std::move(r));
    return {"volumetric_spectral.orv", writer::File{{std::move(m)}, 0}};
}

}  // namespace

// Builds nine samples, two of them from energyPreserving with different variants and file names.
// Every texture is resolution x resolution; at 512 one 3-channel texture holds 512*512*3*4 bytes,
// or 3 MiB.
std::vector<Sample> makeSampleMaterials(std::uint32_t resolution) {
    std::vector<Sample> s;
    s.push_back(wardFabric(resolution));
    s.push_back(ggxSheenCoat(resolution));
    s.push_back(energyPreserving(resolution, "TabulatedAlbedos", "Ross2005", "ep_ggx_tabulated.orv"));
    s.push_back(energyPreserving(resolution, "Dassault2019", "Walter2007", "ep_ggx_dassault.orv"));
    s.push_back(layeredCoat(resolution));
    s.push_back(carPaint(resolution));
    s.push_back(volumetricSpectral(resolution));
    s.push_back(wardPane(resolution));
    s.push_back(perforatedSheet(resolution));
    return s;
}

}  // namespace samples
}  // namespace orv
