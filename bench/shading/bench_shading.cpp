// eval and sample of each BRDF model family against a textbook lobe that does the same
// work (Textbook.h), both called through OrvBRDFModelT* over the same pre-generated
// records (parameters, directions, random numbers).
//
// Every benchmark iteration times batches of model calls and of baseline calls over the
// same records, interleaved and in alternating order, and keeps the ratio of the two.
// Counters: ratio_min and ratio_median of those per-batch ratios (model time over
// baseline time), and the mean time per call of each side. A benchmark needs nothing
// but itself, so a filter selecting one benchmark reports the same ratio.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <benchmark/benchmark.h>
#include <vray/simd.h>

#include "Textbook.h"
#include "brdf/CharlieSheen.h"
#include "brdf/Diffuse.h"
#include "brdf/EPGGXInstances.h"
#include "brdf/GGXInstances.h"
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
using V = VUtils::simd::Vector3f;
using C = VUtils::simd::Color3f;
using Model = brdf::OrvBRDFModelT<V, C, float>;
using Params = brdf::ModelParamsT<V, C, float>;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- records

struct Record {
    // Per-record model inputs, drawn once from the fixed generator; eval reads params, wo and wi,
    // sample reads params, u and wo.
    Params params;
    // Both directions come from upperDirection, so each has z at least 0.05 and unit length.
    V wo, wi;
    // The three random numbers handed to sample; eval ignores them.
    float u[3];
};

// kRecords / kBatch = 4096 / 512 = 8 batches, which compare visits in turn, so an iteration's
// batch start cycles 0, 512, …, 3584 and back to 0.
constexpr std::size_t kRecords = 4096;
constexpr std::size_t kBatch = 512;
// compare advances by kBatch modulo kRecords, so a batch that ran past the end would read outside
// the vector without this.
static_assert(kRecords % kBatch == 0, "batches tile the records");

float uniform(std::uint64_t& state) {
    // A 64-bit linear congruential step; the unsigned multiply and add wrap modulo 2^64 by
    // definition.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The top 24 bits scaled by 2^-24, giving a float in [0, 1) whose steps are all exactly
    // representable, so the result never rounds up to 1.
    return float(state >> 40) * (1.0f / 16777216.0f);
}

V upperDirection(std::uint64_t& state) {
    // z uniform in [0.05, 1) makes the direction uniform over that spherical cap and keeps it 0.05
    // in cosine away from grazing.
    const float z = 0.05f + 0.95f * uniform(state);
    const float phi = 6.2831855f * uniform(state);
    // s is the sine matching z, so the returned vector has unit length, e.g. z = 0.6 gives s =
    // 0.8.
    const float s = std::sqrt(1.0f - z * z);
    return V(s * std::cos(phi), s * std::sin(phi), z);
}

const std::vector<Record>& records() {
    // A function-local static: the records are built on the first call only and shared by every
    // benchmark, so filtering one benchmark sees the same data.
    static const std::vector<Record> all = [] {
        std::vector<Record> r(kRecords);
        // Fixed seed, so every run gets identical records; reordering or adding any uniform() call
        // below shifts all later values.
        std::uint64_t state = 12345;
        for (Record& rec : r) {
            Params& p = rec.params;
            p.diffuseColor = C(uniform(state), uniform(state), uniform(state));
            p.specularColor = C(uniform(state), uniform(state), uniform(state));
            p.sheenColor = C(uniform(state), uniform(state), uniform(state));
            p.alphaX = 0.05f + 0.9f * uniform(state);
            p.alphaY = 0.05f + 0.9f * uniform(state);
            // alpha is the geometric mean of the two roughnesses, e.g. alphaX 0.1 and alphaY 0.4
            // give 0.2.
            p.alpha = std::sqrt(p.alphaX * p.alphaY);
            p.f0 = 0.02f + 0.98f * uniform(state);
            p.anisoRotation = 6.2831855f * uniform(state);
            p.specularAmount = uniform(state);
            p.sheenRoughness = 0.05f + 0.95f * uniform(state);
            // uv spans [0, 100); only RawCarPaint scales it, by the material's size in
            // millimetres.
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

// ---------------------------------------------------------------- interleaved timing

enum class Call { Eval, Sample };

template <Call call>
double batchNanoseconds(const Model& model, const Record* batch) {
    const auto start = Clock::now();
    for (std::size_t i = 0; i < kBatch; ++i) {
        const Record& rec = batch[i];
        C fresnel, out;
        float pdf = 0.0f;
        // call is a template argument, so this branch is fixed at compile time and costs nothing
        // inside the timed loop.
        if (call == Call::Eval) {
            model.eval(out, &rec.params, rec.wo, rec.wi, fresnel, pdf);
        } else {
            V wi;
            model.sample(wi, &rec.params, rec.u, rec.wo, fresnel, pdf, out);
            // DoNotOptimize on every output keeps the compiler from dropping the calls whose
            // results nothing else uses.
            benchmark::DoNotOptimize(wi);
        }
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(fresnel);
        benchmark::DoNotOptimize(pdf);
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// Each side of a batch is timed kRepeats times, alternating with the other side, and
// keeps its fastest time: a batch that the scheduler interrupts then spoils neither
// side's time, and the per-batch ratio stays meaningful on a busy machine.
constexpr int kRepeats = 3;

template <Call call>
void compare(benchmark::State& state, const Model* model, const Model* baseline, const std::string& label) {
    state.SetLabel(label);
    const std::vector<Record>& r = records();
    std::vector<double> ratios;
    // Reserving up front keeps reallocation out of the timing loop for the first 65536 iterations.
    ratios.reserve(1u << 16);
    double modelTotal = 0.0, baselineTotal = 0.0;
    std::size_t start = 0;
    // Starting false and flipping at the top of each iteration means the model runs first on odd
    // iterations and second on even ones.
    bool modelFirst = false;
    for (auto _ : state) {
        const Record* batch = r.data() + start;
        start = (start + kBatch) % kRecords;
        modelFirst = !modelFirst;
        // Start far above any measured time so the first std::min takes the first measurement.
        double m = 1e300, b = 1e300;
        for (int k = 0; k < kRepeats; ++k) {
            if (modelFirst) {
                m = std::min(m, batchNanoseconds<call>(*model, batch));
                b = std::min(b, batchNanoseconds<call>(*baseline, batch));
            } else {
                b = std::min(b, batchNanoseconds<call>(*baseline, batch));
                m = std::min(m, batchNanoseconds<call>(*model, batch));
            }
        }
        // One ratio per iteration, from the fastest of the kRepeats timings on each side.
        ratios.push_back(m / b);
        modelTotal += m;
        baselineTotal += b;
    }
    // With zero iterations there is nothing to sort or divide by, and no counters are set.
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    const double calls = double(ratios.size()) * double(kBatch);
    state.counters["ratio_min"] = ratios.front();
    // The element at size/2, i.e. the upper middle when the count is even: sorted {0.9, 1.0, 1.1,
    // 1.3} gives 1.1.
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    // The sum of per-batch minima over ratios.size() * kBatch calls, so this is the mean of the
    // fastest repeats, not of all calls made.
    state.counters["model_ns"] = modelTotal / calls;
    state.counters["baseline_ns"] = baselineTotal / calls;
}

// ---------------------------------------------------------------- registration

// Models and baselines live for the whole run; benchmarks hold plain pointers, as the
// BSDFs do.
std::vector<std::unique_ptr<Model>>& owned() {
    // unique_ptr targets stay put when the vector reallocates, so pointers handed out by keep stay
    // valid.
    static std::vector<std::unique_ptr<Model>> all;
    return all;
}

const Model* keep(std::unique_ptr<Model> m) {
    owned().push_back(std::move(m));
    return owned().back().get();
}

// Registers eval and sample of `model` against `baseline`. The labels name the baseline
// and the largest ratio aimed at, where there is one.
void registerPair(const std::string& name, std::unique_ptr<Model> model, std::unique_ptr<Model> baseline,
                  const std::string& evalLabel, const std::string& sampleLabel) {
    const Model* m = keep(std::move(model));
    const Model* b = keep(std::move(baseline));
    // m, b and the label are bound to this registration, so every run of the benchmark calls
    // compare with the same pair.
    benchmark::RegisterBenchmark(("BM_Eval/" + name).c_str(), compare<Call::Eval>, m, b, evalLabel);
    benchmark::RegisterBenchmark(("BM_Sample/" + name).c_str(), compare<Call::Sample>, m, b, sampleLabel);
}

template <class Policy>
constexpr int textbookPolicy() {
    // Maps the model's energy policy onto the textbook's integer policy; any type not listed,
    // PolicyNone included, falls through to kNone.
    if (std::is_same<Policy, brdf::PolicyTabulated>::value) return textbook::kTabulated;
    if (std::is_same<Policy, brdf::PolicyDassault>::value) return textbook::kDassault;
    if (std::is_same<Policy, brdf::PolicyKullaConty>::value) return textbook::kKullaConty;
    return textbook::kNone;
}

template <int FresnelMode, class Policy>
void registerEnergyPreserving(const std::string& policyName) {
    using Classes = brdf::EPGGXClasses<std::integral_constant<int, FresnelMode>,
                                       brdf::TypeTag<brdf::SmithHeightCorrelated>, brdf::TypeTag<Policy>>;
    constexpr int P = textbookPolicy<Policy>();
    // For example FresnelMode 1 with "KullaConty" gives "_Fresnel1_KullaConty"; the Fresnel digit
    // keeps names unique when a policy is registered under both modes.
    const std::string suffix = "_Fresnel" + std::to_string(FresnelMode) + "_" + policyName;
    const std::string lookups = " + " + policyName + " terms";
    // The textbook baseline takes the same policy (as P) and Fresnel mode as the model, so both
    // sides do the same kind of work.
    registerPair("IsotropicEPGGX" + suffix, std::make_unique<typename Classes::Isotropic>(),
                 std::make_unique<textbook::IsotropicEnergyPreservingGGX<P, FresnelMode>>(),
                 "vs textbook GGX" + lookups + ", target 1.5", "vs textbook VNDF GGX" + lookups + ", target 1.5");
    registerPair("AnisotropicEPGGX" + suffix, std::make_unique<typename Classes::Anisotropic>(),
                 std::make_unique<textbook::AnisotropicEnergyPreservingGGX<P, FresnelMode>>(),
                 "vs textbook anisotropic GGX" + lookups + ", target 1.5",
                 "vs textbook anisotropic VNDF GGX" + lookups + ", target 1.5");
    registerPair("EPGGXDiffuse" + suffix, std::make_unique<typename Classes::Diffuse>(),
                 std::make_unique<textbook::EnergyPreservingDiffuse<P, FresnelMode>>(),
                 "vs Lambert" + lookups + ", target 1.5", "vs Lambert" + lookups + ", target 1.5");
}

#ifdef ORV_BENCH_CAR_PAINT
namespace dec = orv::decoding::v1_9;

// The decoding library called directly, with the same coordinate scaling as the model:
// what the car-paint model adds over the library is its plumbing.
class RawCarPaint : public Model {
public:
    RawCarPaint(const dec::CPUDecoder* cpu, const dec::Sampler* sampler)
        : cpu(cpu), sampler(sampler), uScale(1.0f / cpu->getWidthMM()), vScale(1.0f / cpu->getHeightMM()) {}

    void eval(C& result, const Params* p, const V& wo, const V& wi, C& fresnel, float& pdf) const override {
        const float uv[2] = {uScale * p->uv[0], vScale * p->uv[1]};
        float values[4];
        // The components are passed as a pointer to each vector's x; only the first three of the
        // four returned values are used, as RGB.
        cpu->eval(values, nullptr, &wi.x, &wo.x, uv, nullptr, 0);
        pdf = sampler->pdf(&wi.x, &wo.x, uv);
        result = C(values[0], values[1], values[2]);
        fresnel = C(0.0f);
    }

    void sample(V& wi, const Params* p, const float* u, const V& wo, C& fresnel, float& pdf,
                C& weight) const override {
        const float uv[2] = {uScale * p->uv[0], vScale * p->uv[1]};
        // The sampler writes the direction into wi and returns its density; the value is then
        // evaluated at that sampled direction.
        pdf = sampler->sample(u, &wo.x, uv, &wi.x);
        float values[4];
        cpu->eval(values, nullptr, &wi.x, &wo.x, uv, nullptr, 0);
        // Weight is value over density; a non-positive density gives zero weight instead of a
        // division by zero or a negative weight.
        weight = pdf > 0.0f ? C(values[0], values[1], values[2]) * (1.0f / pdf) : C(0.0f);
        fresnel = C(0.0f);
    }

private:
    const dec::CPUDecoder* cpu;
    const dec::Sampler* sampler;
    float uScale, vScale;
};

// The decoding library's car-paint sample; its objects stay alive for the run.
void registerCarPaint() {
    // The process id in the name keeps concurrent runs from writing the same file.
    const std::string path = "/tmp/orv_bench_car_paint_" + std::to_string(::getpid()) + ".orv";
    for (orv::samples::Sample& s : orv::samples::makeSampleMaterials(16))
        if (s.fileName == "car_paint.orv") orv::writer::writeFile(s.file, path);
    // Widens byte by byte, which keeps this ASCII path unchanged.
    const std::wstring wide(path.begin(), path.end());
    dec::OrvFileHandle file = dec::orvOpenFileW(wide.c_str(), false, true);
    if (!file) {
        std::fprintf(stderr, "car paint skipped: %s\n", dec::orvGetLastErrorText());
        return;
    }
    dec::OrvRepresentationHandle rep = dec::orvGetRepresentation(dec::orvGetMaterial(file, 0), 0);
    dec::CPUDecoder* cpu = dec::CPUDecoder::create(rep, "sRGB,E", 1, nullptr, nullptr);
    // The sampler is built from the decoder, so it is only attempted when the decoder exists.
    dec::Sampler* sampler = cpu ? dec::Sampler::create(rep, cpu, nullptr, nullptr) : nullptr;
    dec::orvCloseFile(&file);  // the decoder objects own copies of what they need
    // The file is removed on both the failure path and the success path, once the decoder objects
    // exist.
    std::remove(path.c_str());
    if (!cpu || !sampler) {
        std::fprintf(stderr, "car paint skipped: %s\n", dec::orvGetLastErrorText());
        return;
    }
    using CarPaint = brdf::OrvDecoderBRDFT<V, C, float>;
    // Model and baseline share the same decoder and sampler, so the ratio measures only what the
    // model adds around them.
    registerPair("CarPaint", std::make_unique<CarPaint>(cpu, sampler, CarPaint::Matrix()),
                 std::make_unique<RawCarPaint>(cpu, sampler), "vs the decoding library called directly",
                 "vs the decoding library called directly");
}
#endif

// Registration order sets the order in which benchmarks run and are reported.
void registerAll() {
    registerPair("IsotropicGGX", std::make_unique<brdf::IsotropicGGXBRDF<V, C, float>>(),
                 std::make_unique<textbook::IsotropicGGX>(), "vs textbook GGX, target 1.0",
                 "vs textbook VNDF GGX, target 1.2");
    registerPair("AnisotropicGGX", std::make_unique<brdf::AnisotropicGGXBRDF<V, C, float>>(),
                 std::make_unique<textbook::AnisotropicGGX>(), "vs textbook anisotropic GGX, target 1.1",
                 "vs textbook anisotropic VNDF GGX, target 1.2");
    registerEnergyPreserving<1, brdf::PolicyNone>("None");
    registerEnergyPreserving<1, brdf::PolicyTabulated>("TabulatedAlbedos");
    registerEnergyPreserving<1, brdf::PolicyDassault>("Dassault2019");
    registerEnergyPreserving<1, brdf::PolicyKullaConty>("KullaConty");
    // Mode 0 is registered only with the tabulated and Kulla-Conty policies.
    registerEnergyPreserving<0, brdf::PolicyTabulated>("TabulatedAlbedos");
    registerEnergyPreserving<0, brdf::PolicyKullaConty>("KullaConty");
    // The argument true is passed to the CharlieSheenBRDF constructor, which the textbook side
    // does not receive.
    registerPair("CharlieSheen", std::make_unique<brdf::CharlieSheenBRDF<V, C, float>>(true),
                 std::make_unique<textbook::CharlieSheen>(), "vs textbook Charlie sheen, target 1.5",
                 "vs textbook Charlie sheen, target 1.5");
    registerPair("Diffuse", std::make_unique<brdf::OrvDiffuseBRDFT<V, C, float>>(),
                 std::make_unique<textbook::Lambert>(), "vs Lambert", "vs Lambert");
    registerPair("IsotropicWard", std::make_unique<brdf::OrvIsotropicWardBRDF<V, C, float>>(),
                 std::make_unique<textbook::IsotropicWard>(), "vs textbook Ward", "vs textbook Ward");
    registerPair("AnisotropicWard", std::make_unique<brdf::OrvAnisotropicWardBRDF<V, C, float>>(),
                 std::make_unique<textbook::AnisotropicWard>(), "vs textbook anisotropic Ward",
                 "vs textbook anisotropic Ward");
#ifdef ORV_BENCH_CAR_PAINT
    registerCarPaint();
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // Benchmarks must be registered before RunSpecifiedBenchmarks, which applies any filter from
    // the command line to what is registered.
    registerAll();
    benchmark::Initialize(&argc, argv);
    // Arguments the library did not consume are reported and make the program exit with 1 without
    // running anything.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
