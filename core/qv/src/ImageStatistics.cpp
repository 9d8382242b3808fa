#include <qv/ImageStatistics.h>

#include <qv/ImageView.h>

namespace qv {

PixelValue channelSums(const Image<float>& image) {
    if (image.empty()) return PixelValue();
    const std::uint64_t channels = image.channels();
    PixelValue sums(channels, 0.0f);
    const float* value = image.data();
    const std::uint64_t texels = image.valueCount() / channels;
    for (std::uint64_t t = 0; t < texels; ++t)
        for (std::uint64_t c = 0; c < channels; ++c) sums[c] += *value++;
    return sums;
}

double meanValue(const Image<float>& image) {
    // No values, no mean: answer 0 rather than 0 / 0.
    if (image.empty()) return 0.0;
    const ImageView<double, float> view(image);
    double sum = 0.0;
    for (const double value : view) sum += value;
    return sum / static_cast<double>(image.valueCount());
}

} // namespace qv
