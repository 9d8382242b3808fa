/*
 * Provides the viewport colour of an Orv texture. TextureColor copies the slot's image and
 * physical size, setUVTransform turns the record's UV transform into a matrix scaled from
 * millimetres by the image's size, and ColorAt samples the image at the context's channel-0 UVW,
 * converted to pixels.
 */
#include "TextureColor.h"

#include <cstdint>

namespace {

bool hasPhysicalSize(float sizeMm) { return sizeMm > 0.0f; }

// Spectral images have more bands than a viewport colour can show.
constexpr std::uint64_t kMaxShownChannels = 3;

} // namespace

Matrix3 viewportUVMatrix(const VUtils::simd::Vector3f uvTransform[4], float widthMm, float heightMm) {
    Matrix3 uv;
    // When neither size is positive, the default matrix comes back unchanged and the record's
    // transform is ignored.
    if (!hasPhysicalSize(widthMm) && !hasPhysicalSize(heightMm)) return uv;
    for (int row = 0; row < 4; ++row) {
        const VUtils::simd::Vector3f& c = uvTransform[row];
        uv.SetRow(row, Point3(c.x, c.y, c.z));
    }
    // Example: with widthMm 200, a point the transform puts at x = 100 mm comes out at 0.5.
    uv.Scale(Point3(hasPhysicalSize(widthMm) ? 1.0f / widthMm : 1.0f,
                    hasPhysicalSize(heightMm) ? 1.0f / heightMm : 1.0f, 1.0f));
    // An axis without a size passes the object's own coordinate through.
    const Matrix3 identity;
    // Axes whose size is zero or negative get the default matrix's column back, which undoes both
    // the record's transform and the 1.0 scale on that axis.
    for (int axis = 0; axis < 2; ++axis) {
        if (hasPhysicalSize(axis == 0 ? widthMm : heightMm)) continue;
        for (int row = 0; row < 4; ++row) {
            Point3 r = uv.GetRow(row);
            r[axis] = identity.GetRow(row)[axis];
            uv.SetRow(row, r);
        }
    }
    return uv;
}

TextureColor::TextureColor(const TextureSlot& slot) : widthMm(slot.widthMm), heightMm(slot.heightMm) {
    if (slot.hasData()) {
        image = MARVESK::utils::Texture<float>(static_cast<const qv::Image<float>&>(*slot.image));
        pixelWidth = static_cast<float>(image.width());
        pixelHeight = static_cast<float>(image.height());
    }
}

TextureColor::~TextureColor() = default;

AColor TextureColor::ColorAt(ShadeContext& sc) {
    const Point3 uvw = sc.UVW(0);
    if (image.data() == nullptr || image.channels() > kMaxShownChannels) return AColor(0.0f, 0.0f, 0.0f, 1.0f);
    float rgb[kMaxShownChannels] = {0.0f, 0.0f, 0.0f};
    // UVW is scaled to pixels: u = 0.5 on an image 1024 pixels wide looks up x = 512.
    image.lookup(uvw.x * pixelWidth, uvw.y * pixelHeight, rgb);
    return AColor(rgb[0], rgb[1], rgb[2], 1.0f);
}

void TextureColor::setUVTransform(const VUtils::simd::Vector3f uvTransform[4]) {
    uvMatrix = viewportUVMatrix(uvTransform, widthMm, heightMm);
}
