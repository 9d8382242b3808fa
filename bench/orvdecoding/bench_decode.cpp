// Decode throughput of a 64 MB texture file against reading the same bytes
// with plain read() calls; and of a spectral file decoded to more bands than
// it stores against a plain read of the file plus a plain copy of the bytes
// the decode writes. Decoding = open (header and index checksums),
// create a texture decoder, write the samples into the caller's buffer while
// checking the texture's checksum (with a colour conversion in the second
// variant). The plain read puts the file's bytes into a caller's buffer of the
// same size.
//
// Both run in every iteration, in alternating order, each into its own buffer
// that lives across iterations (as a caller's would); the ratio of each
// iteration is kept, and its minimum and median are reported, with the ratio
// of the fastest decode to the fastest read.
#include <OrvDecoding/OrvDecoding.h>
#include <OrvDecoding/OrvWriter.h>

#include "ColorMath.h"  // the library's choice of resampling loop

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace orv::decoding::v1_9;

namespace {

constexpr std::uint32_t kEdge = 2048;  // 2048 x 2048 x 4 float32 = 64 MB

// The file is written once per process and removed at exit.
struct BenchFile {
    std::string path;
    std::wstring widePath;
    std::size_t size = 0;

    explicit BenchFile(bool color) {
        path = "/tmp/orv-bench-" + std::to_string(::getpid()) + (color ? "-color" : "-data") + ".orv";
        widePath.assign(path.begin(), path.end());
        orv::writer::Representation r;
        r.compatibilityClass = "OrvSvbrdfGGX";
        r.compatibilityVersion = 3;
        r.root.representationClass = "SVBRDF";
        // One 64 MB texture: 4 data channels, or 3 colour channels on a
        // taller image of the same byte size.
        auto t = color ? orv::writer::Texture::make("DiffuseColor", orv::writer::TextureKind::Color, kEdge,
                                                    kEdge * 4 / 3, 3, 100, 100)
                       : orv::writer::Texture::make("Data", orv::writer::TextureKind::Data, kEdge, kEdge, 4, 100, 100);
        for (std::size_t i = 0; i < t.samples.size(); ++i) t.samples[i] = float(i % 977) * 1e-3f;
        r.root.textures.push_back(std::move(t));
        orv::writer::Material m;
        m.representations.push_back(std::move(r));
        orv::writer::writeFile(orv::writer::File{{std::move(m)}, 0}, path);
        FILE* f = std::fopen(path.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        size = std::size_t(std::ftell(f));
        std::fclose(f);
    }
    ~BenchFile() { std::remove(path.c_str()); }
};

const BenchFile& benchFile(bool color) {
    static const BenchFile data(false), colour(true);
    return color ? colour : data;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Baseline: the whole file into the caller's buffer with read().
bool plainRead(const BenchFile& f, std::vector<std::uint8_t>& buffer) {
    const int fd = ::open(f.path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < f.size) {
        const ssize_t n = ::read(fd, buffer.data() + done, f.size - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
    return done == f.size;
}

bool decode(const BenchFile& f, const char* space, bool defer, std::vector<float>& out) {
    OrvFileHandle file = orvOpenFileW(f.widePath.c_str(), defer, true);
    if (!file) return false;
    TextureDecoder* d = TextureDecoder::create(orvGetRepresentation(orvGetMaterial(file, 0), 0), space, 1, 0, nullptr, nullptr);
    orvCloseFile(&file);
    if (!d) return false;
    const bool ok = d->getTextureData(0, 0, 4, out.data());
    d->destroy();
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    return ok;
}

// Arg 0: data texture passed through, file read at open (as the material
// layer opens it); 1: colour texture converted to ACEScg; 2: the data texture
// again, with the file read on demand.
void BM_DecodeVsPlainRead(benchmark::State& state) {
    const bool color = state.range(0) == 1;
    const bool defer = state.range(0) == 2;
    const BenchFile& f = benchFile(color);
    const char* space = color ? "ACEScg,E" : "Rec709,E";
    std::vector<std::uint8_t> raw(f.size);
    std::vector<float> out(std::size_t(kEdge) * kEdge * 4);
    std::vector<double> ratios;
    double decodeTime = 0, readTime = 0;
    double fastestDecode = 1e30, fastestRead = 1e30;
    bool decodeFirst = true;
    for (auto _ : state) {
        double decodeSeconds = 0, readSeconds = 0;
        for (int step = 0; step < 2; ++step) {
            const auto t0 = std::chrono::steady_clock::now();
            const bool ok = (step == 0) == decodeFirst ? decode(f, space, defer, out) : plainRead(f, raw);
            const auto t1 = std::chrono::steady_clock::now();
            if (!ok) {
                state.SkipWithError((step == 0) == decodeFirst ? orvGetLastErrorText() : "plain read failed");
                return;
            }
            ((step == 0) == decodeFirst ? decodeSeconds : readSeconds) = seconds(t0, t1);
        }
        decodeFirst = !decodeFirst;
        decodeTime += decodeSeconds;
        readTime += readSeconds;
        fastestDecode = std::min(fastestDecode, decodeSeconds);
        fastestRead = std::min(fastestRead, readSeconds);
        ratios.push_back(decodeSeconds / readSeconds);
        state.SetIterationTime(decodeSeconds);
    }
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(out.size() * sizeof(float)));
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    // On a loaded machine one side of an iteration is now and then preempted,
    // so the smallest ratio can be far below 1; the fastest of each side is
    // the steadier best case.
    state.counters["ratio_fastest"] = fastestDecode / fastestRead;
    state.counters["read_GBps"] = double(f.size) * double(ratios.size()) / readTime / 1e9;
    state.counters["decode_GBps"] = double(f.size) * double(ratios.size()) / decodeTime / 1e9;
    state.counters["file_MB"] = double(f.size) / (1 << 20);
}

BENCHMARK(BM_DecodeVsPlainRead)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A spectral volumetric file laid out as the sample milky wax: two textures of
// 16 bands (380 to 755 nm in steps of 25 nm) and one single-channel texture,
// decoded as the material layer decodes it, to the 31 bands of 400 to 700 nm.
// It writes 63 floats per texel out of 33 read.
struct SpectralFile {
    std::string path;
    std::wstring widePath;
    std::size_t size = 0;
    std::size_t decodedFloats = 0;

    explicit SpectralFile(std::uint32_t edge) {
        path = "/tmp/orv-bench-" + std::to_string(::getpid()) + "-spectral-" + std::to_string(edge) + ".orv";
        widePath.assign(path.begin(), path.end());
        std::vector<float> bands;
        for (float l = 380.0f; l <= 755.0f; l += 25.0f) bands.push_back(l);
        orv::writer::Representation r;
        r.compatibilityClass = "OrvVolumetric";
        r.compatibilityVersion = 1;
        r.spectral = true;
        r.cpuEvaluable = false;
        r.samplerAvailable = false;
        r.widthPixel = r.heightPixel = edge;
        r.root.representationClass = "Volumetric";
        for (const char* name : {"SigmaA", "SigmaS"}) {
            auto t = orv::writer::Texture::make(name, orv::writer::TextureKind::Spectral, edge, edge,
                                                std::uint32_t(bands.size()), 30, 30);
            t.wavelengthsNm = bands;
            for (std::size_t i = 0; i < t.samples.size(); ++i) t.samples[i] = 0.02f + float(i % 1009) * 1e-3f;
            r.root.textures.push_back(std::move(t));
            decodedFloats += std::size_t(edge) * edge * 31;
        }
        auto g = orv::writer::Texture::make("PhaseFuncG", orv::writer::TextureKind::Data, edge, edge, 1, 30, 30);
        std::fill(g.samples.begin(), g.samples.end(), 0.3f);
        r.root.textures.push_back(std::move(g));
        decodedFloats += std::size_t(edge) * edge;
        orv::writer::Material m;
        m.representations.push_back(std::move(r));
        orv::writer::writeFile(orv::writer::File{{std::move(m)}, 0}, path);
        FILE* f = std::fopen(path.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        size = std::size_t(std::ftell(f));
        std::fclose(f);
    }
    ~SpectralFile() { std::remove(path.c_str()); }
};

constexpr float kRequestedBandsNm[31] = {400, 410, 420, 430, 440, 450, 460, 470, 480, 490, 500,
                                         510, 520, 530, 540, 550, 560, 570, 580, 590, 600, 610,
                                         620, 630, 640, 650, 660, 670, 680, 690, 700};

// Open (the file read at open, checksums on), one spectral decoder, every
// texture into its place in `out`.
bool decodeSpectral(const SpectralFile& f, std::vector<float>& out) {
    OrvFileHandle file = orvOpenFileW(f.widePath.c_str(), false, true);
    if (!file) return false;
    TextureDecoder* d = TextureDecoder::createSpectral(orvGetRepresentation(orvGetMaterial(file, 0), 0),
                                                       kRequestedBandsNm, 31, 1, 0, nullptr, nullptr);
    orvCloseFile(&file);
    if (!d) return false;
    bool ok = true;
    float* next = out.data();
    for (int i = 0; ok && i < d->getNumTextures(); ++i) {
        int w = 0, h = 0, depth = 0, c = 0, bytes = 0;
        ok = d->getTextureSize(i, 0, &w, &h, &depth, &c, &bytes) && d->getTextureData(i, 0, 4, next);
        next += std::size_t(w) * std::size_t(h) * std::size_t(depth) * std::size_t(c);
    }
    d->destroy();
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    return ok && next == out.data() + out.size();
}

// Baseline: the whole file into a buffer with read(), then the decoded bytes
// copied into another with memcpy: what any decoder must at least do.
bool plainReadAndCopy(const SpectralFile& f, std::vector<std::uint8_t>& raw, const std::vector<float>& decoded,
                      std::vector<float>& copy) {
    const int fd = ::open(f.path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < f.size) {
        const ssize_t n = ::read(fd, raw.data() + done, f.size - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(raw.data());
    std::memcpy(copy.data(), decoded.data(), decoded.size() * sizeof(float));
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    return done == f.size;
}

// Arg: texture edge in pixels. Decode and baseline alternate which goes first;
// every buffer lives across iterations (as a caller's would) and is touched
// once before timing starts.
void spectralDecodeVsReadAndCopy(benchmark::State& state) {
    const SpectralFile f(std::uint32_t(state.range(0)));
    std::vector<std::uint8_t> raw(f.size, 1);
    std::vector<float> out(f.decodedFloats, 1.0f), copy(f.decodedFloats, 1.0f);
    if (!decodeSpectral(f, out) || !plainReadAndCopy(f, raw, out, copy)) {
        state.SkipWithError(orvGetLastErrorText());
        return;
    }
    std::vector<double> ratios;
    double fastestDecode = 1e30, fastestBaseline = 1e30;
    bool decodeFirst = true;
    for (auto _ : state) {
        double decodeSeconds = 0, baselineSeconds = 0;
        for (int step = 0; step < 2; ++step) {
            const bool decoding = (step == 0) == decodeFirst;
            const auto t0 = std::chrono::steady_clock::now();
            const bool ok = decoding ? decodeSpectral(f, out) : plainReadAndCopy(f, raw, out, copy);
            const auto t1 = std::chrono::steady_clock::now();
            if (!ok) {
                state.SkipWithError(decoding ? orvGetLastErrorText() : "plain read failed");
                return;
            }
            (decoding ? decodeSeconds : baselineSeconds) = seconds(t0, t1);
        }
        decodeFirst = !decodeFirst;
        fastestDecode = std::min(fastestDecode, decodeSeconds);
        fastestBaseline = std::min(fastestBaseline, baselineSeconds);
        ratios.push_back(decodeSeconds / baselineSeconds);
        state.SetIterationTime(decodeSeconds);
    }
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_fastest"] = fastestDecode / fastestBaseline;
    state.counters["decode_ms_min"] = fastestDecode * 1e3;
    state.counters["baseline_ms_min"] = fastestBaseline * 1e3;
    state.counters["file_MB"] = double(f.size) / (1 << 20);
    state.counters["decoded_MB"] = double(out.size() * sizeof(float)) / (1 << 20);
}

// The machine's fastest resampling loop, as a caller gets it.
void BM_SpectralDecodeVsReadAndCopy(benchmark::State& state) { spectralDecodeVsReadAndCopy(state); }

// Second arg: the resampling loop the decoder is made to take, as on a
// processor whose best it is (0 scalar, 1 AVX2, 2 AVX-512).
void BM_SpectralDecodeVsReadAndCopyOnPath(benchmark::State& state) {
    const auto path = orv::color::ResamplePath(state.range(1));
    if (!orv::color::resamplePathAvailable(path)) {
        state.SkipWithError("this processor lacks that resampling path");
        return;
    }
    orv::color::useResamplePath(path);
    spectralDecodeVsReadAndCopy(state);
    orv::color::useBestResamplePath();
}

BENCHMARK(BM_SpectralDecodeVsReadAndCopy)->Arg(512)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
// A fixed count: at 2048 px an iteration moves about 3 GB, and enough of them
// give a median whatever the decode's speed.
BENCHMARK(BM_SpectralDecodeVsReadAndCopy)->Arg(2048)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_SpectralDecodeVsReadAndCopyOnPath)
    ->ArgsProduct({{512}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_SpectralDecodeVsReadAndCopyOnPath)
    ->ArgsProduct({{2048}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
