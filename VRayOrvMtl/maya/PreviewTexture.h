// The 8-bit RGBA texture that the viewport shows for a material's diffuse texture.
#pragma once

#include <qv/RowMatrix.h>
#include <qv/Texture.h>

namespace orvmaya {

// Each of three values to a byte: clamped to [0, 1] (NaN and negatives to 0), then the
// square root (a cheap gamma) times 255, truncated.
void encodePreviewChannel(const float rgb[3], unsigned char out[3]);

// Resizes `preview` to the image's width × height × 1 × 4 and fills it from the image's
// first layer, alpha 255. One channel is grey, three are RGB, as many as the matrix has
// rows are spectral bands taken to RGB through it (a row of bands times the matrix);
// any other channel count gives black.
void makePreviewTexture(const MARVESK::utils::Texture<float>& image, MARVESK::utils::Texture<unsigned char>& preview,
                        const qv::RowMatrix& spectralToRgb);

} // namespace orvmaya
