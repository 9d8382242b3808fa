/*
 * Converts float images to the 8-bit RGBA preview. Each texel's colour is clamped, square-rooted
 * and scaled to a byte, with alpha fixed at 255. Grey, RGB and spectral inputs are told apart by
 * their channel count.
 */
#include "PreviewTexture.h"

#include <cmath>
#include <cstdint>

namespace orvmaya {

namespace {

// Written so that the compiler can keep it branch-free: the comparisons give 0 for NaN.
inline unsigned char encodeOne(float value) {
    float v = value > 0.0f ? value : 0.0f;
    v = v < 1.0f ? v : 1.0f;
    // This truncates rather than rounds: 0.25 gives sqrt 0.5, then 127.5, stored as 127; 1 gives
    // 255.
    return static_cast<unsigned char>(std::sqrt(v) * 255.0f);
}

inline void encodeTexel(float r, float g, float b, unsigned char* out) {
    out[0] = encodeOne(r);
    out[1] = encodeOne(g);
    out[2] = encodeOne(b);
    out[3] = 255;
}

} // namespace

// Writes three bytes only; the caller's alpha byte is left as it was.
void encodePreviewChannel(const float rgb[3], unsigned char out[3]) {
    out[0] = encodeOne(rgb[0]);
    out[1] = encodeOne(rgb[1]);
    out[2] = encodeOne(rgb[2]);
}

void makePreviewTexture(const MARVESK::utils::Texture<float>& image, MARVESK::utils::Texture<unsigned char>& preview,
                        const qv::RowMatrix& spectralToRgb) {
    preview.resize({image.width(), image.height(), 1, 4});
    unsigned char* out = preview.data();
    const float* in = image.data();
    // With no input or output data, the preview keeps its new size but is not filled.
    if (out == nullptr || in == nullptr) return;

    const std::uint64_t pixels = image.width() * image.height();
    const std::uint64_t channels = image.channels();
    // Spectral input needs a matrix with exactly one row per channel and three columns. For
    // example, 8 bands need an 8×3 matrix; otherwise the texture is black.
    const bool spectral = channels != 1 && channels != 3 && spectralToRgb.cols() == 3
        && static_cast<std::uint64_t>(spectralToRgb.rows()) == channels;

    if (channels == 1) {
        for (std::uint64_t p = 0; p < pixels; ++p) encodeTexel(in[p], in[p], in[p], out + 4 * p);
    } else if (channels == 3) {
        for (std::uint64_t p = 0; p < pixels; ++p) {
            const float* c = in + 3 * p;
            encodeTexel(c[0], c[1], c[2], out + 4 * p);
        }
    } else if (spectral) {
        const float* m = spectralToRgb.data();  // row-major, three columns
        for (std::uint64_t p = 0; p < pixels; ++p) {
            const float* c = in + channels * p;
            float r = 0.0f, g = 0.0f, b = 0.0f;
            for (std::uint64_t j = 0; j < channels; ++j) {
                // Row j of the matrix weighs band j into r, g and b.
                r += c[j] * m[3 * j];
                g += c[j] * m[3 * j + 1];
                b += c[j] * m[3 * j + 2];
            }
            encodeTexel(r, g, b, out + 4 * p);
        }
    } else {
        for (std::uint64_t p = 0; p < pixels; ++p) encodeTexel(0.0f, 0.0f, 0.0f, out + 4 * p);
    }
}

} // namespace orvmaya
