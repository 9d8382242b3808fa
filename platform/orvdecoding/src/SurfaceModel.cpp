/*
 * Builds the read-only surface model that a CPU decoder evaluates, and answers per-coordinate
 * lookups of paint parameters. buildSurfaceModel rejects representations that lack CPU evaluation,
 * are spectral or are volumetric. For car paint it then reads uniform parameters from the root's
 * float properties; for other classes it loads up to three parameter textures, searched for by
 * name over the whole node tree. Untextured models compute their paint terms and a settled paint
 * once, with colours already in the requested space. Textured models go through paramsAt, which
 * overrides the grey defaults texel by texel and sanitises the result.
 */
#include "SurfaceModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orv {
namespace detail {
namespace {

// Only the two exact names count; an absent class is never car paint.
bool isCarPaintClass(const std::optional<std::string>& cls) {
    return cls && (*cls == "CarPaint" || *cls == "CarPaint2");
}

// Returns the fallback when the property is missing or not float-typed; otherwise the stored four
// bytes are taken as they are, so NaN or infinity can come back to the caller.
float floatProperty(const NodeData& node, const char* name, float fallback) {
    const PropertyEntry* p = node.findProperty(name);
    if (!p || p->type != format::kPropFloat) return fallback;
    float v;
    std::memcpy(&v, p->value.data(), 4);
    return v;
}

// Leaves out untouched when the property is missing or of another type, so callers must preset
// their defaults first.
void colorProperty(const NodeData& node, const char* name, float out[3]) {
    const PropertyEntry* p = node.findProperty(name);
    if (!p || p->type != format::kPropFloat3) return;
    std::memcpy(out, p->value.data(), 12);
}

// Depth-first: the root first, then its layers.
const TextureEntry* findTextureInTree(const NodeData& node, const char* name) {
    // A texture on this node wins over one of the same name in any layer, and among layers the
    // earliest subtree that holds the name wins.
    if (const TextureEntry* t = node.findTexture(name)) return t;
    for (const auto& layer : node.layers)
        if (const TextureEntry* t = findTextureInTree(layer, name)) return t;
    return nullptr;
}

ParamTexture loadParamTexture(const FileModel& file, const TextureEntry* t) {
    ParamTexture p;
    // Spectral textures and volumes (depth other than 1) come back empty, and paramsAt then keeps
    // the uniform default for that parameter.
    if (!t || t->kind == format::kTextureSpectral || t->depth != 1) return p;
    p.width = t->width;
    p.height = t->height;
    p.channels = t->channels;
    p.samples.resize(std::size_t(t->sampleCount()));  // disjoint blobs: bounded by the file size
    readTextureSamples(file, *t, p.samples.data(), file.verifyChecksums);
    return p;
}

// Maps any finite x into [0, 1) and non-finite x to 0. The f < 1 test catches rounding: for x =
// -1e-8f, x - floor(x) = 1 - 1e-8, which rounds to 1.0f, so the answer is 0.
float wrap01(float x) {
    if (!std::isfinite(x)) return 0.0f;
    const float f = x - std::floor(x);
    return f < 1.0f ? f : 0.0f;
}

}  // namespace

float ParamTexture::at(float u, float v, std::uint32_t c) const {
    // Needs a non-empty texture. Example: width 4 and u = 0.99 give 3.96, so x = 3; the min keeps
    // the index in range if the product rounds up to width. Clamping the channel lets a
    // one-channel texture answer all three colour channels with the same value.
    const std::uint32_t x = std::min(width - 1, std::uint32_t(wrap01(u) * float(width)));
    const std::uint32_t y = std::min(height - 1, std::uint32_t(wrap01(v) * float(height)));
    return samples[(std::size_t(y) * width + x) * channels + std::min(c, channels - 1)];
}

paint::PaintParams SurfaceModel::paramsAt(const float* uv) const {
    // The uniform parameters were sanitised at build time, so they are returned as they are.
    if (!textured) return uniform;
    paint::PaintParams p = uniform;
    const float u = uv[0], v = uv[1];
    if (!diffuse.empty())
        for (std::uint32_t k = 0; k < 3; ++k) p.baseColor[k] = diffuse.at(u, v, k);
    if (!specular.empty())
        for (std::uint32_t k = 0; k < 3; ++k) p.flakeColor[k] = specular.at(u, v, k);
    if (!roughness.empty()) p.flakeAlpha = roughness.at(u, v, 0);
    // Texel values come unchecked from the file, so every textured answer is sanitised again.
    return paint::sanitize(p);
}

std::shared_ptr<const SurfaceModel> buildSurfaceModel(const decoding::v1_9::OrvRepresentation& rep,
                                                      const std::string& colorSpace) {
    if (!rep.has(format::kRepCpuEvaluable)) throw FormatError("the representation offers no CPU evaluation");
    if (rep.has(format::kRepSpectral)) throw FormatError("spectral representations are not evaluated on the CPU");
    const NodeData& root = rep.root;
    if (!root.has(format::kNodeDecodable)) throw FormatError("this node cannot be decoded");
    // Checked on the root node only; an absent class passes.
    if (root.representationClass && *root.representationClass == "Volumetric")
        throw FormatError("volumetric representations are not evaluated on the CPU");

    auto model = std::make_shared<SurfaceModel>();
    model->representation = &rep;
    // When the matrix is identity to within 1e-7, the untextured path below skips converting the
    // colours.
    model->toOutput = color::conversion(rep.colorSpace, colorSpace);
    model->outputIsIdentity = color::isIdentity(model->toOutput, 1e-7);
    model->widthMM = rep.widthMM;
    model->heightMM = rep.heightMM;
    // Clamped so that extents above INT32_MAX do not wrap to negative ints.
    model->widthPixel = int(std::min<std::uint32_t>(rep.widthPixel, INT32_MAX));
    model->heightPixel = int(std::min<std::uint32_t>(rep.heightPixel, INT32_MAX));

    paint::PaintParams p;
    // Car paint always gets a coat; other classes get one only when the root is flagged. Every
    // class reads the coat IOR, with 1.5 when the property is absent.
    p.hasCoat = isCarPaintClass(root.representationClass) || root.has(format::kNodeHasClearCoat);
    p.coatIor = floatProperty(root, "ClearcoatIOR", 1.5f);
    if (isCarPaintClass(root.representationClass)) {
        float base[3] = {0.05f, 0.05f, 0.05f}, flake[3] = {0.5f, 0.5f, 0.5f};
        colorProperty(root, "BaseColor", base);
        colorProperty(root, "FlakeColor", flake);
        float w = floatProperty(root, "FlakeWeight", 0.5f);
        // A non-finite weight falls back to 0.5, and a finite one is clamped to [0, 1]. The weight
        // splits the colours: with the defaults and w = 0.5, the base becomes 0.025 and the flake
        // 0.25 per channel.
        w = std::isfinite(w) ? std::min(std::max(w, 0.0f), 1.0f) : 0.5f;
        for (int k = 0; k < 3; ++k) {
            p.baseColor[k] = base[k] * (1.0f - w);
            p.flakeColor[k] = flake[k] * w;
        }
        p.flakeAlpha = floatProperty(root, "FlakeRoughness", 0.3f);
    } else {
        // SVBRDF kinds: a grey default, replaced per texel by the textures.
        const FileModel& file = *rep.file;
        // A texture that is missing by name, spectral or volumetric stays empty, and the default
        // below applies for that parameter.
        model->diffuse = loadParamTexture(file, findTextureInTree(root, "DiffuseColor"));
        model->specular = loadParamTexture(file, findTextureInTree(root, "SpecularColor"));
        model->roughness = loadParamTexture(file, findTextureInTree(root, "SpecularLobe"));
        // Set even when all three textures are empty, so withParamsAt always takes the per-texel
        // path for these classes and `settled` keeps its defaults.
        model->textured = true;
        for (int k = 0; k < 3; ++k) {
            p.baseColor[k] = 0.5f;
            p.flakeColor[k] = 0.04f;
        }
        p.flakeAlpha = 0.3f;
    }
    model->uniform = paint::sanitize(p);
    model->uniformTerms = paint::paintTerms(model->uniform);
    if (!model->textured) {
        // The evaluation is linear in the colours: converting them once converts every answer.
        float flake[3], base[3];
        const auto& t = model->toOutput;
        for (int k = 0; k < 3; ++k) {
            const paint::PaintParams& u = model->uniform;
            // Output channel k is the sum over j of colour[j] times t[3j + k].
            flake[k] = float(u.flakeColor[0] * t[k] + u.flakeColor[1] * t[3 + k] + u.flakeColor[2] * t[6 + k]);
            base[k] = float(u.baseColor[0] * t[k] + u.baseColor[1] * t[3 + k] + u.baseColor[2] * t[6 + k]);
        }
        // The identity case passes no colours, so settlePaint uses the parameters' own and avoids
        // rounding through a near-identity matrix.
        model->settled = model->outputIsIdentity ? paint::settlePaint(model->uniform, model->uniformTerms)
                                                 : paint::settlePaint(model->uniform, model->uniformTerms, flake, base);
    }
    return model;
}

}  // namespace detail
}  // namespace orv
