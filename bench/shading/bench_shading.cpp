// eval and sample of each BRDF model family, called through OrvBRDFModelT* over
// pre-generated random records (parameters, directions, random numbers). Every
// benchmark reports `vs_textbook_ggx`: its time per call over the time of a textbook
// isotropic GGX eval (plain inline code, no virtual call) measured in the same run.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <vray/simd.h>

#include "brdf/CharlieSheen.h"
#include "brdf/Diffuse.h"
#include "brdf/EPGGXInstances.h"
#include "brdf/GGX.h"
#include "brdf/Ward.h"

#ifdef ORV_BENCH_CAR_PAINT
#include <unistd.h>

#include <OrvDecoding/OrvDecoding.h>
#include <OrvDecoding/OrvWriter.h>
#include <SampleMaterials.h>

#include "brdf/CarPaint.h"
#endif

namespace {

namespace brdf = plugins::common::brdf;
namespace mb = MARVESK::brdf;
using V = VUtils::simd::Vector3f;
using C = VUtils::simd::Color3f;
using Model = brdf::OrvBRDFModelT<V, C, float>;
using Params = brdf::ModelParamsT<V, C, float>;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- records

struct Record {
    Params params;
    V wo, wi;
    float u[3];
};

float uniform(std::uint64_t& state) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return float(state >> 40) * (1.0f / 16777216.0f);
}

V upperDirection(std::uint64_t& state) {
    const float z = 0.05f + 0.95f * uniform(state);
    const float phi = 6.2831855f * uniform(state);
    const float s = std::sqrt(1.0f - z * z);
    return V(s * std::cos(phi), s * std::sin(phi), z);
}

const std::vector<Record>& records() {
    static const std::vector<Record> all = [] {
        std::vector<Record> r(4096);
        std::uint64_t state = 12345;
        for (Record& rec : r) {
            Params& p = rec.params;
            p.diffuseColor = C(uniform(state), uniform(state), uniform(state));
            p.specularColor = C(uniform(state), uniform(state), uniform(state));
            p.sheenColor = C(uniform(state), uniform(state), uniform(state));
            p.alphaX = 0.05f + 0.9f * uniform(state);
            p.alphaY = 0.05f + 0.9f * uniform(state);
            p.alpha = std::sqrt(p.alphaX * p.alphaY);
            p.f0 = uniform(state);
            p.anisoRotation = 6.2831855f * uniform(state);
            p.specularAmount = uniform(state);
            p.sheenRoughness = 0.05f + 0.95f * uniform(state);
            p.uv[0] = 100.0f * uniform(state);
            p.uv[1] = 100.0f * uniform(state);
            rec.wo = upperDirection(state);
            rec.wi = upperDirection(state);
            for (float& x : rec.u) x = uniform(state);
        }
        return r;
    }();
    return all;
}

// ---------------------------------------------------------------- baseline

// Textbook isotropic GGX: F G D / (4 cos_o cos_i) * cos_i with Schlick's Fresnel and
// the separable Smith term, written plainly.
inline C textbookGGXEval(const Params& p, const V& wo, const V& wi) {
    if (wi.z <= 0.0f || wo.z <= 0.0f) return C(0.0f);
    V h(wo.x + wi.x, wo.y + wi.y, wo.z + wi.z);
    const float len = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
    h = V(h.x / len, h.y / len, h.z / len);
    const float a2 = p.alpha * p.alpha;
    const float d0 = h.z * h.z * (a2 - 1.0f) + 1.0f;
    const float d = a2 / (3.1415927f * d0 * d0);
    auto g1 = [a2](float mu) { return 2.0f * mu / (mu + std::sqrt(a2 + (1.0f - a2) * mu * mu)); };
    const float c = wo.x * h.x + wo.y * h.y + wo.z * h.z;
    const float f = p.f0 + (1.0f - p.f0) * std::pow(1.0f - c, 5.0f);
    return p.specularColor * (f * g1(wo.z) * g1(wi.z) * d / (4.0f * wo.z));
}

double textbookNanoseconds() {
    static const double ns = [] {
        const std::vector<Record>& r = records();
        const std::size_t calls = 4u << 20;
        const auto start = Clock::now();
        for (std::size_t i = 0; i < calls; ++i) {
            const Record& rec = r[i & (r.size() - 1)];
            C value = textbookGGXEval(rec.params, rec.wo, rec.wi);
            benchmark::DoNotOptimize(value);
        }
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(calls);
    }();
    return ns;
}

void reportRatio(benchmark::State& state, Clock::time_point start) {
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                      double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["vs_textbook_ggx"] = ns / textbookNanoseconds();
}

void BM_TextbookGGXEval(benchmark::State& state) {
    const std::vector<Record>& r = records();
    textbookNanoseconds();
    std::size_t i = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        const Record& rec = r[i++ & (r.size() - 1)];
        C value = textbookGGXEval(rec.params, rec.wo, rec.wi);
        benchmark::DoNotOptimize(value);
    }
    reportRatio(state, start);
}
BENCHMARK(BM_TextbookGGXEval);

// ---------------------------------------------------------------- models

void benchEval(benchmark::State& state, const Model* model) {
    const std::vector<Record>& r = records();
    textbookNanoseconds();
    std::size_t i = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        const Record& rec = r[i++ & (r.size() - 1)];
        C value, fresnel;
        float pdf = 0.0f;
        model->eval(value, &rec.params, rec.wo, rec.wi, fresnel, pdf);
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(pdf);
    }
    reportRatio(state, start);
}

void benchSample(benchmark::State& state, const Model* model) {
    const std::vector<Record>& r = records();
    textbookNanoseconds();
    std::size_t i = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        const Record& rec = r[i++ & (r.size() - 1)];
        V wi;
        C fresnel, weight;
        float pdf = 0.0f;
        model->sample(wi, &rec.params, rec.u, rec.wo, fresnel, pdf, weight);
        benchmark::DoNotOptimize(wi);
        benchmark::DoNotOptimize(weight);
    }
    reportRatio(state, start);
}

// Models live for the whole run; benchmarks hold plain pointers, as the BSDFs do.
std::vector<std::unique_ptr<Model>>& models() {
    static std::vector<std::unique_ptr<Model>> all;
    return all;
}

void registerModel(const std::string& name, std::unique_ptr<Model> model) {
    const Model* m = model.get();
    models().push_back(std::move(model));
    benchmark::RegisterBenchmark(("BM_Eval/" + name).c_str(), benchEval, m);
    benchmark::RegisterBenchmark(("BM_Sample/" + name).c_str(), benchSample, m);
}

template <class Policy>
void registerEnergyPreserving(const std::string& policyName) {
    using Classes = brdf::EPGGXClasses<std::integral_constant<int, 1>, brdf::TypeTag<brdf::SmithHeightCorrelated>,
                                       brdf::TypeTag<Policy>>;
    registerModel("IsotropicEPGGX_" + policyName, std::make_unique<typename Classes::Isotropic>());
    registerModel("AnisotropicEPGGX_" + policyName, std::make_unique<typename Classes::Anisotropic>());
    registerModel("EPGGXDiffuse_" + policyName, std::make_unique<typename Classes::Diffuse>());
}

#ifdef ORV_BENCH_CAR_PAINT
namespace dec = orv::decoding::v1_9;

// The decoding library's car-paint sample; its objects stay alive for the run.
void registerCarPaint() {
    const std::string path = "/tmp/orv_bench_car_paint_" + std::to_string(::getpid()) + ".orv";
    for (orv::samples::Sample& s : orv::samples::makeSampleMaterials(16))
        if (s.fileName == "car_paint.orv") orv::writer::writeFile(s.file, path);
    const std::wstring wide(path.begin(), path.end());
    dec::OrvFileHandle file = dec::orvOpenFileW(wide.c_str(), false, true);
    if (!file) {
        std::fprintf(stderr, "car paint skipped: %s\n", dec::orvGetLastErrorText());
        return;
    }
    dec::OrvRepresentationHandle rep = dec::orvGetRepresentation(dec::orvGetMaterial(file, 0), 0);
    dec::CPUDecoder* cpu = dec::CPUDecoder::create(rep, "sRGB,E", 1, nullptr, nullptr);
    dec::Sampler* sampler = cpu ? dec::Sampler::create(rep, cpu, nullptr, nullptr) : nullptr;
    dec::orvCloseFile(&file);  // the decoder objects own copies of what they need
    std::remove(path.c_str());
    if (!cpu || !sampler) {
        std::fprintf(stderr, "car paint skipped: %s\n", dec::orvGetLastErrorText());
        return;
    }
    using CarPaint = brdf::OrvDecoderBRDFT<V, C, float>;
    registerModel("CarPaint", std::make_unique<CarPaint>(cpu, sampler, CarPaint::Matrix()));
}
#endif

void registerAll() {
    registerModel("IsotropicGGX", std::make_unique<brdf::IsotropicGGXBRDF<V, C, float>>());
    registerModel("AnisotropicGGX", std::make_unique<brdf::AnisotropicGGXBRDF<V, C, float>>());
    registerModel("IsotropicWard", std::make_unique<brdf::OrvIsotropicWardBRDF<V, C, float>>());
    registerModel("AnisotropicWard", std::make_unique<brdf::OrvAnisotropicWardBRDF<V, C, float>>());
    registerModel("Diffuse", std::make_unique<brdf::OrvDiffuseBRDFT<V, C, float>>());
    registerModel("CharlieSheen", std::make_unique<brdf::CharlieSheenBRDF<V, C, float>>(true));
    registerEnergyPreserving<brdf::PolicyNone>("None");
    registerEnergyPreserving<brdf::PolicyTabulated>("TabulatedAlbedos");
    registerEnergyPreserving<brdf::PolicyDassault>("Dassault2019");
    registerEnergyPreserving<brdf::PolicyKullaConty>("KullaConty");
#ifdef ORV_BENCH_CAR_PAINT
    registerCarPaint();
#endif
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
