// Whether two sets of renders show the same image within their noise. The image is cut into
// square blocks; each path renders K independent seeds, giving per block the mean m of the summed
// RGB over seeds and the variance of that mean s^2 / K. Then
// z = (m_a - m_b) / sqrt(s_a^2 / K + s_b^2 / K), about t-distributed where the two estimate the
// same image (E[z^2] about 1.5 for K = 4).
#pragma once

#include <vrayhost/image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace imageagreement {

struct Blocks {
    std::vector<double> mean, varianceOfMean;
    double imageMean = 0.0;
};

// Block statistics over renders of one path (at least two, all of one size).
inline Blocks blocksOf(const std::vector<vrayhost::Image>& images, int block) {
    Blocks b;
    if (images.size() < 2) return b;
    const int nx = images.front().width / block, ny = images.front().height / block;
    for (int by = 0; by < ny; ++by) {
        for (int bx = 0; bx < nx; ++bx) {
            std::vector<double> values;
            for (const vrayhost::Image& image : images) {
                double sum = 0.0;
                for (int c = 0; c < 3; ++c)
                    sum += image.blockMean(bx * block, by * block, (bx + 1) * block, (by + 1) * block, c);
                values.push_back(sum);
            }
            double mean = 0.0, var = 0.0;
            for (double x : values) mean += x;
            mean /= double(values.size());
            for (double x : values) var += (x - mean) * (x - mean);
            var /= double(values.size() - 1);
            b.mean.push_back(mean);
            b.varianceOfMean.push_back(var / double(values.size()));
        }
    }
    for (const vrayhost::Image& image : images) b.imageMean += image.mean() / double(images.size());
    return b;
}

struct Agreement {
    double meanZ2 = 0.0, maxAbsZ = 0.0;
    int blocks = 0;   // blocks with noise; noiseless ones must agree exactly
};

inline Agreement compare(const Blocks& a, const Blocks& b) {
    Agreement r;
    for (std::size_t i = 0; i < a.mean.size() && i < b.mean.size(); ++i) {
        const double d = a.mean[i] - b.mean[i];
        const double s2 = a.varianceOfMean[i] + b.varianceOfMean[i];
        if (s2 <= 0.0) {
            EXPECT_NEAR(d, 0.0, 1e-6) << "a noiseless block (background) is the same in both";
            continue;
        }
        const double z = d / std::sqrt(s2);
        r.meanZ2 += z * z;
        r.maxAbsZ = std::max(r.maxAbsZ, std::fabs(z));
        ++r.blocks;
    }
    if (r.blocks) r.meanZ2 /= r.blocks;
    return r;
}

} // namespace imageagreement
