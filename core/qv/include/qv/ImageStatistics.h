#pragma once

#include <qv/Image.h>
#include <qv/PixelValue.h>

namespace qv {

// Per-channel sum over every texel of every layer, in single precision; empty for an image without data.
PixelValue channelSums(const Image<float>& image);

// Mean of all values, summed in double precision; 0 for an image without data.
double meanValue(const Image<float>& image);

} // namespace qv
