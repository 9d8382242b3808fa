/*
 * Implements the Orv Texture map on top of MaxOrvBase: the block's texture_id is read along with
 * the shared parameters, the texture copy is sampled at the shade context's channel-0 UVW after
 * the record's UV transform, and the colour and perturbation lookups fall back to black or (0, 0,
 * 1) when the copy holds no data. Cloning copies the MtlBase state and the output amount, and
 * clones the block into reference 0.
 */
#include "MaxOrvTexture.h"

#include "MaxOrvParamDlg.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr std::size_t kColorChannels = 3;

// At most three channels are written, so rgb and n, three floats each, are never overrun; a
// one-channel image fills only the first and leaves the other two at zero.
std::size_t filledChannels(const TextureSlot& slot) {
    return std::min<std::size_t>(kColorChannels, static_cast<std::size_t>(slot.image->channels()));
}

} // namespace

Matrix3 uvTransformMatrix(const VUtils::simd::Vector3f uvTransform[4]) {
    Matrix3 m;
    for (int row = 0; row < 4; ++row) m.SetRow(row, Point3(uvTransform[row].x, uvTransform[row].y, uvTransform[row].z));
    return m;
}

MaxOrvTexture::MaxOrvTexture(ClassDesc2* desc) : MaxOrvBase(desc) {}

MaxOrvTexture::~MaxOrvTexture() = default;

void MaxOrvTexture::readParamBlock(TimeValue t) {
    // Reads texture_id before the base reads the shared parameters; without a block textureId is
    // left as it was.
    if (pblock) pblock->GetValue(kTextureId, t, textureId, validity);
    MaxOrvBase::readParamBlock(t);
}

ReferenceTarget* MaxOrvTexture::Clone(RemapDir& remap) {
    auto* copy = new MaxOrvTexture(descriptor);
    copy->MtlBase::operator=(*this);
    copy->outputAmount = outputAmount;
    BaseClone(this, copy, remap);
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    // The copy starts with an empty validity interval, which holds no time, so none of its values
    // counts as valid yet.
    copy->validity.SetEmpty();
    return copy;
}

void MaxOrvTexture::UpdateAtTime(TimeValue t, Interval& valid) {
    MaxOrvBase::UpdateAtTime(t, valid);
    // Keeps its copy of the texture and lets the decoded material go at once.
    load(nullptr);
    unload(nullptr);
}

ParamDlg* MaxOrvTexture::CreateParamDialog(HWND editorWindow, IMtlParams* editor) {
    return new MaxOrvTexParamDlg<MaxOrvTexture>(this, editorWindow, editor);
}

VUtils::simd::Vector3f MaxOrvTexture::mappedUV(ShadeContext& sc) const {
    const Point3 uvw = sc.UVW(0);
    return transformUVW(VUtils::simd::Vector3f(uvw.x, uvw.y, uvw.z, uvw.z));
}

AColor MaxOrvTexture::ColorAt(ShadeContext& sc) {
    const VUtils::simd::Vector3f uv = mappedUV(sc);
    float rgb[kColorChannels] = {0.0f, 0.0f, 0.0f};
    if (texture.hasData()) texture.sampleChannels(uv.x, uv.y, rgb, filledChannels(texture));
    return AColor(rgb[0], rgb[1], rgb[2], 1.0f);
}

float MaxOrvTexture::ValueAt(ShadeContext& sc) {
    const VUtils::simd::Vector3f uv = mappedUV(sc);
    float value = 0.0f;
    texture.sampleScalar(uv.x, uv.y, value);
    return value;
}

Point3 MaxOrvTexture::PerturbationAt(ShadeContext& sc) {
    const VUtils::simd::Vector3f uv = mappedUV(sc);
    if (!texture.hasData()) return Point3(0.0f, 0.0f, 1.0f);
    float n[kColorChannels] = {0.0f, 0.0f, 0.0f};
    texture.sampleChannels(uv.x, uv.y, n, filledChannels(texture));
    return Point3(n[0], n[1], n[2]);
}

void MaxOrvTexture::UVTransformMatrix(Matrix3& m) { m = uvTransformMatrix(uvTransform); }
