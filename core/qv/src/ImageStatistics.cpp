#include <qv/ImageStatistics.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace qv {
namespace {

// Sums and counts per channel; with finiteOnly, samples that are not finite are skipped.
struct ChannelTotals {
    std::vector<double> sums;
    std::vector<std::uint64_t> counts;
};

ChannelTotals channelTotals(const Image<float>& image, bool finiteOnly) {
    const std::uint64_t channels = image.channels();
    ChannelTotals totals{std::vector<double>(channels, 0.0), std::vector<std::uint64_t>(channels, 0)};
    const float* value = image.data();
    const std::uint64_t texels = image.valueCount() / channels;
    for (std::uint64_t t = 0; t < texels; ++t) {
        for (std::uint64_t c = 0; c < channels; ++c, ++value) {
            if (finiteOnly && !std::isfinite(*value)) continue;
            totals.sums[c] += *value;
            ++totals.counts[c];
        }
    }
    return totals;
}

} // namespace

PixelValue channelSums(const Image<float>& image) {
    if (image.empty()) return PixelValue();
    const ChannelTotals totals = channelTotals(image, false);
    PixelValue sums(totals.sums.size(), 0.0f);
    for (std::size_t c = 0; c < totals.sums.size(); ++c) sums[c] = static_cast<float>(totals.sums[c]);
    return sums;
}

PixelValue channelMeans(const Image<float>& image) {
    if (image.empty()) return PixelValue();
    const ChannelTotals totals = channelTotals(image, true);
    PixelValue means(totals.sums.size(), 0.0f);
    for (std::size_t c = 0; c < totals.sums.size(); ++c) {
        // A mean of finite floats lies between two of them, so it is a finite float too.
        if (totals.counts[c] > 0) means[c] = static_cast<float>(totals.sums[c] / static_cast<double>(totals.counts[c]));
    }
    return means;
}

double meanValue(const Image<float>& image) {
    if (image.empty()) return 0.0;
    double sum = 0.0;
    std::uint64_t count = 0;
    const float* value = image.data();
    for (std::uint64_t i = 0; i < image.valueCount(); ++i) {
        if (!std::isfinite(value[i])) continue;
        sum += value[i];
        ++count;
    }
    // No finite value, no mean: answer 0 rather than 0 / 0.
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

} // namespace qv
