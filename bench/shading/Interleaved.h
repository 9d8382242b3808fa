// The shading benchmarks' shared harness: reproducible random records and a subject timed in
// batches interleaved with its reference, so both see the same machine state.
#pragma once

#include <benchmark/benchmark.h>
#include <vray/simd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace benchshading {

inline float uniform(std::uint64_t& s) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return float(s >> 40) * (1.0f / 16777216.0f);
}

// A direction of the upper hemisphere with cosine at least minCos.
inline VUtils::simd::Vector3f upper(std::uint64_t& s, float minCos) {
    const float z = minCos + (1.0f - minCos) * uniform(s), phi = 6.2831855f * uniform(s);
    const float r = std::sqrt(1.0f - z * z);
    return VUtils::simd::Vector3f(r * std::cos(phi), r * std::sin(phi), z);
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

inline double fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

struct Pair {
    std::vector<double> subjectNs, referenceNs;
    // Preemption inflates single batches of either side on a busy machine, so the ratios are of
    // the fastest batches and of the median batches.
    void report(benchmark::State& state) const {
        state.counters["ratio_min"] = fastest(subjectNs) / fastest(referenceNs);
        state.counters["ratio_median"] = median(subjectNs) / median(referenceNs);
        state.counters["subject_ns"] = median(subjectNs);
        state.counters["reference_ns"] = median(referenceNs);
    }
};

// Times batches of `batch` calls of reference, then of subject, over record indices cycling
// through `records`.
template <int batch, int records, class Reference, class Subject>
void interleaved(benchmark::State& state, Reference reference, Subject subject) {
    using Clock = std::chrono::steady_clock;
    Pair p;
    int offset = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < batch; ++i) reference((offset + i) % records);
        const auto t1 = Clock::now();
        for (int i = 0; i < batch; ++i) subject((offset + i) % records);
        const auto t2 = Clock::now();
        offset = (offset + batch) % records;
        p.referenceNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / batch);
        p.subjectNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / batch);
    }
    p.report(state);
}

}  // namespace benchshading
