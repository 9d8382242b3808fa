#pragma once

#include <qv/Image.h>
#include <qv/PixelValue.h>

namespace qv {

// Per-channel sum over every texel of every layer, accumulated in double precision and rounded
// once; empty for an image without data.
PixelValue channelSums(const Image<float>& image);

// Per-channel mean over every texel of every layer, accumulated in double precision. Samples that
// are not finite are left out, so the means of finite samples are always finite; a channel
// without a finite sample has mean 0. Empty for an image without data.
PixelValue channelMeans(const Image<float>& image);

// Mean of all finite values, accumulated in double precision; 0 when there is none.
double meanValue(const Image<float>& image);

} // namespace qv
