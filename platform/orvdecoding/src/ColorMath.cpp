#include "ColorMath.h"

#include "Crc32.h"
#include "Crc32Fold.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ORV_COLOR_AVX512 1
#define ORV_COLOR_AVX2 1
#endif

namespace orv {
namespace color {
namespace {

#if ORV_COLOR_AVX512
bool hasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

// Whole rounds of 16 texels (48 floats, three registers) through the row-vector matrix f;
// returns the texels done. Output float p of a round is texel i = p / 3, channel k = p % 3:
// r_i f[k] + g_i f[3 + k] + b_i f[6 + k]. Each register of r_i (g_i, b_i) per lane is a
// permutation of two neighbouring input registers, so a round is 9 permutations and 9
// multiplications and 6 additions, in the order the scalar loop takes them (same results).
#if defined(__clang__)
#define ORV_NO_CONTRACTION __attribute__((target("avx512f")))
#else
#define ORV_NO_CONTRACTION __attribute__((target("avx512f"), optimize("fp-contract=off")))
#endif
// r cr + g cg + b cb, products and sums separately rounded (no fused multiply-add) and summed
// in the order the scalar loop takes them.
ORV_NO_CONTRACTION inline __m512 mix(__m512 r, __m512 cr, __m512 g, __m512 cg, __m512 b, __m512 cb) {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
    return _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(r, cr), _mm512_mul_ps(g, cg)), _mm512_mul_ps(b, cb));
}

constexpr int kLanes = 16;
constexpr int kPrefetchRounds = 16;

// Output register q reads channel c from floats 3 floor(16 q / 3) + c to 3 floor((16 q + 15)
// / 3) + c: all within input registers kPair[q][c] and kPair[q][c] + 1 (only the last one
// for q = c = 2).
struct RoundTables {
    alignas(64) std::int32_t idx[3][3][kLanes];
    alignas(64) float coef[3][3][kLanes];

    explicit RoundTables(const float f[9]) {
        constexpr int kPair[3][3] = {{0, 0, 0}, {0, 1, 1}, {1, 1, 2}};
        for (int q = 0; q < 3; ++q)
            for (int c = 0; c < 3; ++c)
                for (int l = 0; l < kLanes; ++l) {
                    const int p = kLanes * q + l;
                    idx[q][c][l] = 3 * (p / 3) + c - kLanes * kPair[q][c];  // 0..31 within the pair
                    coef[q][c][l] = f[3 * c + p % 3];
                }
    }
};

// One round of 16 texels in registers a, b, c, converted and stored at rgb.
#define ORV_CONVERT_ROUND(a, b, c, rgb)                                                                                \
    do {                                                                                                               \
        const __m512 out0 = mix(_mm512_permutex2var_ps(a, i00, b), c00, _mm512_permutex2var_ps(a, i01, b), c01,       \
                                _mm512_permutex2var_ps(a, i02, b), c02);                                               \
        const __m512 out1 = mix(_mm512_permutex2var_ps(a, i10, b), c10, _mm512_permutex2var_ps(b, i11, c), c11,       \
                                _mm512_permutex2var_ps(b, i12, c), c12);                                               \
        const __m512 out2 = mix(_mm512_permutex2var_ps(b, i20, c), c20, _mm512_permutex2var_ps(b, i21, c), c21,       \
                                _mm512_permutex2var_ps(c, i22, c), c22);                                               \
        _mm512_storeu_ps(rgb, out0);                                                                                   \
        _mm512_storeu_ps(rgb + kLanes, out1);                                                                          \
        _mm512_storeu_ps(rgb + 2 * kLanes, out2);                                                                      \
    } while (false)

#define ORV_ROUND_CONSTANTS(t)                                                                                         \
    const __m512i i00 = _mm512_load_si512(t.idx[0][0]), i01 = _mm512_load_si512(t.idx[0][1]),                          \
                  i02 = _mm512_load_si512(t.idx[0][2]), i10 = _mm512_load_si512(t.idx[1][0]),                          \
                  i11 = _mm512_load_si512(t.idx[1][1]), i12 = _mm512_load_si512(t.idx[1][2]),                          \
                  i20 = _mm512_load_si512(t.idx[2][0]), i21 = _mm512_load_si512(t.idx[2][1]),                          \
                  i22 = _mm512_load_si512(t.idx[2][2]);                                                                \
    const __m512 c00 = _mm512_load_ps(t.coef[0][0]), c01 = _mm512_load_ps(t.coef[0][1]),                               \
                 c02 = _mm512_load_ps(t.coef[0][2]), c10 = _mm512_load_ps(t.coef[1][0]),                               \
                 c11 = _mm512_load_ps(t.coef[1][1]), c12 = _mm512_load_ps(t.coef[1][2]),                               \
                 c20 = _mm512_load_ps(t.coef[2][0]), c21 = _mm512_load_ps(t.coef[2][1]),                               \
                 c22 = _mm512_load_ps(t.coef[2][2])

ORV_NO_CONTRACTION std::size_t applyToRgbAvx512(const float f[9], float* rgb, std::size_t texels) {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
    const RoundTables t(f);
    ORV_ROUND_CONSTANTS(t);
    const std::size_t rounds = texels / kLanes;
    for (std::size_t r = 0; r < rounds; ++r, rgb += 3 * kLanes) {
        // Nothing past the round is read.
        const __m512 a = _mm512_loadu_ps(rgb), b = _mm512_loadu_ps(rgb + kLanes), c = _mm512_loadu_ps(rgb + 2 * kLanes);
        ORV_CONVERT_ROUND(a, b, c, rgb);
    }
    return rounds * kLanes;
}

// The same, also folding the CRC-32C of the rounds as they were read into
// three accumulators, one per register: the checksum's multiplications and
// the conversion's permutations share the loads and overlap, where one after
// the other they cost twice. Continues the reflected state `crc`.
#if defined(__clang__)
#define ORV_CHECKED_CONVERSION __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.2")))
#else
#define ORV_CHECKED_CONVERSION \
    __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.2"), optimize("fp-contract=off")))
#endif
ORV_CHECKED_CONVERSION std::size_t applyToRgbCheckedAvx512(const float f[9], float* rgb, std::size_t texels,
                                                           std::uint32_t& crc) {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
    using namespace crcfold;
    const std::size_t rounds = texels / kLanes;
    if (rounds == 0) return 0;
    const RoundTables t(f);
    ORV_ROUND_CONSTANTS(t);
    const __m512i k192 = multipliers512(foldOver(3 * 64)), k64 = multipliers512(foldOver(64));
    __m512 a = _mm512_loadu_ps(rgb), b = _mm512_loadu_ps(rgb + kLanes), c = _mm512_loadu_ps(rgb + 2 * kLanes);
    __m512i x0 = withState(_mm512_castps_si512(a), crc), x1 = _mm512_castps_si512(b), x2 = _mm512_castps_si512(c);
    for (std::size_t r = 0;;) {
        ORV_CONVERT_ROUND(a, b, c, rgb);
        rgb += 3 * kLanes;
        if (++r == rounds) break;
        // A piece just read has partly left L2 (its source went through it too): fetch ahead,
        // by address (past the end of the texels there is nothing to fetch, and no fault).
        const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(rgb) + kPrefetchRounds * 3 * kLanes * sizeof(float);
        for (std::uintptr_t line = 0; line < 3; ++line)
            _mm_prefetch(reinterpret_cast<const char*>(ahead + 64 * line), _MM_HINT_T0);
        a = _mm512_loadu_ps(rgb);
        b = _mm512_loadu_ps(rgb + kLanes);
        c = _mm512_loadu_ps(rgb + 2 * kLanes);
        x0 = foldLanes(x0, k192, _mm512_castps_si512(a));
        x1 = foldLanes(x1, k192, _mm512_castps_si512(b));
        x2 = foldLanes(x2, k192, _mm512_castps_si512(c));
    }
    crc = reduceRegister(foldLanes(foldLanes(x0, k64, x1), k64, x2));
    return rounds * kLanes;
}

bool hasCheckedConversion() {
    static const bool has = crc32BestPath() == Crc32Path::Clmul512;  // implies AVX-512F
    return has;
}
#endif

struct NamedPrimaries {
    const char* name;
    double r[2], g[2], b[2];
    const char* defaultWhite;
};

// Primaries as the colour standards publish them.
const NamedPrimaries kPrimaries[] = {
    {"XYZ", {1, 0}, {0, 1}, {0, 0}, "E"},
    {"sRGB", {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, "D65"},
    {"Rec709", {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, "D65"},
    {"AdobeRGB", {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, "D65"},
    {"WideGamutRGB", {0.7347, 0.2653}, {0.1152, 0.8264}, {0.1566, 0.0177}, "D50"},
    {"ProPhotoRGB", {0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, "D50"},
    {"P3", {0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06}, "D65"},
    {"Rec2020", {0.708, 0.292}, {0.17, 0.797}, {0.131, 0.046}, "D65"},
    {"ACEScg", {0.713, 0.293}, {0.165, 0.83}, {0.128, 0.044}, "ACES"},
};

struct NamedWhite {
    const char* name;
    double xy[2];
};

const NamedWhite kWhites[] = {
    {"E", {1.0 / 3.0, 1.0 / 3.0}}, {"EE", {1.0 / 3.0, 1.0 / 3.0}}, {"EqualEnergy", {1.0 / 3.0, 1.0 / 3.0}},
    {"D65", {0.3127, 0.329}},      {"D55", {0.3324, 0.3474}},      {"D50", {0.3457, 0.3585}},
    {"D75", {0.299, 0.3149}},      {"A", {0.4476, 0.4074}},        {"F2", {0.3721, 0.3293}},
    {"F7", {0.3129, 0.3293}},      {"F11", {0.3805, 0.3771}},      {"DCI", {0.314, 0.351}},
    {"ACES", {0.32168, 0.33767}},
};

bool equalsIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return i == a.size() && b[i] == 0;
}

const NamedWhite* findWhite(const std::string& name) {
    for (const auto& w : kWhites)
        if (equalsIgnoringCase(name, w.name)) return &w;
    return nullptr;
}

bool isEqualEnergy(const double white[2]) {
    return std::abs(white[0] - 1.0 / 3.0) < 5e-5 && std::abs(white[1] - 1.0 / 3.0) < 5e-5;
}

// xyY with Y = 1 to XYZ.
std::array<double, 3> xyToXyz(const double xy[2]) { return {xy[0] / xy[1], 1.0, (1.0 - xy[0] - xy[1]) / xy[1]}; }

// Multi-lobe fit of the CIE 1931 2° observer (Wyman, Sloan, Shirley 2013):
// accurate to about 1 % without shipping the tables.
double piecewiseGaussian(double x, double mu, double sigmaLow, double sigmaHigh) {
    const double t = (x - mu) / (x < mu ? sigmaLow : sigmaHigh);
    return std::exp(-0.5 * t * t);
}
double cieX(double l) {
    return 1.056 * piecewiseGaussian(l, 599.8, 37.9, 31.0) + 0.362 * piecewiseGaussian(l, 442.0, 16.0, 26.7) -
           0.065 * piecewiseGaussian(l, 501.1, 20.4, 26.2);
}
double cieY(double l) { return 0.821 * piecewiseGaussian(l, 568.8, 46.9, 40.5) + 0.286 * piecewiseGaussian(l, 530.9, 16.3, 31.1); }
double cieZ(double l) { return 1.217 * piecewiseGaussian(l, 437.0, 11.8, 36.0) + 0.681 * piecewiseGaussian(l, 459.0, 26.0, 13.8); }

}  // namespace

Chromaticities parseColorSpace(const std::string& name) {
    const std::size_t comma = name.find(',');
    const std::string spaceName = name.substr(0, comma);
    const NamedPrimaries* primaries = nullptr;
    for (const auto& p : kPrimaries)
        if (equalsIgnoringCase(spaceName, p.name)) primaries = &p;
    if (!primaries) throw std::invalid_argument("unknown colour space \"" + spaceName + "\"");

    std::string whiteName = primaries->defaultWhite;
    if (comma != std::string::npos) {
        const std::size_t next = name.find(',', comma + 1);
        whiteName = name.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
    }
    const NamedWhite* white = findWhite(whiteName);
    if (!white) throw std::invalid_argument("unknown white point \"" + whiteName + "\"");

    Chromaticities c{};
    std::copy(primaries->r, primaries->r + 2, c.red);
    std::copy(primaries->g, primaries->g + 2, c.green);
    std::copy(primaries->b, primaries->b + 2, c.blue);
    std::copy(white->xy, white->xy + 2, c.white);
    c.isXyz = primaries == &kPrimaries[0];
    // The XYZ "primaries" have y = 0 for blue: only the identity makes sense.
    if (c.isXyz && !isEqualEnergy(c.white))
        throw std::invalid_argument("colour space \"" + name + "\": XYZ takes only the equal-energy white point");
    return c;
}

Mat3 identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[3 * i + j] += a[3 * i + k] * b[3 * k + j];
    return r;
}

Mat3 invert(const Mat3& m) {
    const double c0 = m[4] * m[8] - m[5] * m[7], c1 = m[2] * m[7] - m[1] * m[8], c2 = m[1] * m[5] - m[2] * m[4];
    const double c3 = m[5] * m[6] - m[3] * m[8], c4 = m[0] * m[8] - m[2] * m[6], c5 = m[2] * m[3] - m[0] * m[5];
    const double c6 = m[3] * m[7] - m[4] * m[6], c7 = m[1] * m[6] - m[0] * m[7], c8 = m[0] * m[4] - m[1] * m[3];
    const double det = m[0] * c0 + m[1] * c3 + m[2] * c6;
    if (!(std::abs(det) > 1e-12)) throw std::invalid_argument("singular colour matrix");
    const double s = 1.0 / det;
    return {c0 * s, c1 * s, c2 * s, c3 * s, c4 * s, c5 * s, c6 * s, c7 * s, c8 * s};
}

bool isIdentity(const Mat3& m, double tolerance) {
    const Mat3 id = identity();
    for (int i = 0; i < 9; ++i)
        if (std::abs(m[i] - id[i]) > tolerance) return false;
    return true;
}

Mat3 rgbToXyz(const Chromaticities& space) {
    if (space.isXyz) return identity();
    const auto pr = xyToXyz(space.red), pg = xyToXyz(space.green), pb = xyToXyz(space.blue);
    const std::array<double, 3> w = isEqualEnergy(space.white) ? std::array<double, 3>{1, 1, 1} : xyToXyz(space.white);
    // Scale each primary so that RGB (1, 1, 1) lands on the white point.
    const Mat3 columns{pr[0], pg[0], pb[0], pr[1], pg[1], pb[1], pr[2], pg[2], pb[2]};
    const Mat3 inv = invert(columns);
    double s[3];
    for (int k = 0; k < 3; ++k) s[k] = inv[3 * k] * w[0] + inv[3 * k + 1] * w[1] + inv[3 * k + 2] * w[2];
    return {s[0] * pr[0], s[0] * pr[1], s[0] * pr[2], s[1] * pg[0], s[1] * pg[1],
            s[1] * pg[2], s[2] * pb[0], s[2] * pb[1], s[2] * pb[2]};
}

Mat3 conversion(const std::string& from, const std::string& to) {
    return multiply(rgbToXyz(parseColorSpace(from)), invert(rgbToXyz(parseColorSpace(to))));
}

namespace {

void applyToRgbScalar(const float f[9], float* rgb, std::size_t texels) {
    for (std::size_t i = 0; i < texels; ++i, rgb += 3) {
        const float r = rgb[0], g = rgb[1], b = rgb[2];
        rgb[0] = r * f[0] + g * f[3] + b * f[6];
        rgb[1] = r * f[1] + g * f[4] + b * f[7];
        rgb[2] = r * f[2] + g * f[5] + b * f[8];
    }
}

}  // namespace

void applyToRgb(const Mat3& m, float* rgb, std::size_t texels) {
    float f[9];
    for (int i = 0; i < 9; ++i) f[i] = float(m[std::size_t(i)]);
#if ORV_COLOR_AVX512
    if (hasAvx512()) {
        const std::size_t done = applyToRgbAvx512(f, rgb, texels);
        rgb += 3 * done;
        texels -= done;
    }
#endif
    applyToRgbScalar(f, rgb, texels);
}

std::uint32_t applyToRgbChecked(const Mat3& m, float* rgb, std::size_t texels, std::uint32_t crc) {
#if ORV_COLOR_AVX512 && ORV_CRC_FOLDING
    if (hasCheckedConversion()) {
        float f[9];
        for (int i = 0; i < 9; ++i) f[i] = float(m[std::size_t(i)]);
        std::uint32_t state = ~crc;
        const std::size_t done = applyToRgbCheckedAvx512(f, rgb, texels, state);
        rgb += 3 * done;
        texels -= done;
        crc = crc32(rgb, texels * 3 * sizeof(float), ~state);
        applyToRgbScalar(f, rgb, texels);
        return crc;
    }
#endif
    crc = crc32(rgb, texels * 3 * sizeof(float), crc);
    applyToRgb(m, rgb, texels);
    return crc;
}

std::vector<std::array<double, 3>> spectralToXyzWeights(const std::vector<float>& wavelengthsNm) {
    const std::size_t n = wavelengthsNm.size();
    std::vector<std::array<double, 3>> w(n, {0, 0, 0});
    if (n == 0) return w;
    double sum[3] = {0, 0, 0};
    for (std::size_t b = 0; b < n; ++b) {
        // Trapezoid width of the band; a single band stands for the whole curve.
        const double lo = b > 0 ? wavelengthsNm[b - 1] : wavelengthsNm[b];
        const double hi = b + 1 < n ? wavelengthsNm[b + 1] : wavelengthsNm[b];
        const double width = n == 1 ? 1.0 : 0.5 * (hi - lo);
        const double l = wavelengthsNm[b];
        w[b] = {cieX(l) * width, cieY(l) * width, cieZ(l) * width};
        for (int k = 0; k < 3; ++k) sum[k] += w[b][k];
    }
    // Normalise each curve so a flat spectrum is the equal-energy white.
    for (auto& band : w)
        for (int k = 0; k < 3; ++k) band[k] = sum[k] > 0 ? band[k] / sum[k] : 0.0;
    return w;
}

std::vector<ResampleTap> resampleTaps(const std::vector<float>& from, const float* to, std::size_t count) {
    std::vector<ResampleTap> taps(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float l = to[i];
        auto it = std::lower_bound(from.begin(), from.end(), l);
        if (it == from.begin()) {
            taps[i] = {0, 0, 0.0f};
        } else if (it == from.end()) {
            taps[i] = {from.size() - 1, from.size() - 1, 0.0f};
        } else {
            const std::size_t hi = std::size_t(it - from.begin());
            const float t = (l - from[hi - 1]) / (from[hi] - from[hi - 1]);
            taps[i] = {hi - 1, hi, t};
        }
    }
    return taps;
}

namespace {

void resampleScalar(const ResampleTap* taps, std::size_t outputs, std::size_t bands, const float* in,
                    std::size_t texels, float* out) {
    for (std::size_t x = 0; x < texels; ++x, in += bands)
        for (std::size_t j = 0; j < outputs; ++j, ++out) {
            const float low = in[taps[j].lower], high = in[taps[j].upper];
            *out = low + taps[j].t * (high - low);
        }
}

#if ORV_COLOR_AVX512
// The texels, counted from the first, whose outputs can be stored as whole
// registers of 16 floats: the lanes past a texel's last output fall on the
// outputs of the texels after it, which are stored later, and stay inside
// `out`. Masked stores that miss the cache cost several times a whole one.
std::size_t texelsStoredWhole(std::size_t texels, std::size_t outputs, std::size_t groupCount) {
    const std::size_t total = texels * outputs, stored = 16 * groupCount;
    return total < stored ? 0 : (total - stored) / outputs + 1;
}

// Each group: its window in two registers (bands past the texel's last are
// not loaded), both ends of every output permuted out of them, and the
// interpolation in the scalar order of operations, without fused multiply-add.
ORV_NO_CONTRACTION inline __m512 resampledGroup(const SpectralResampler::Group& group, const float* in) {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
    const float* window = in + group.first;
    const __m512 a = _mm512_maskz_loadu_ps(group.lowLanes, window);
    const __m512 b = group.highLanes ? _mm512_maskz_loadu_ps(group.highLanes, window + 16) : _mm512_setzero_ps();
    const __m512 low = _mm512_permutex2var_ps(a, _mm512_loadu_si512(group.lower), b);
    const __m512 high = _mm512_permutex2var_ps(a, _mm512_loadu_si512(group.upper), b);
    return _mm512_add_ps(low, _mm512_mul_ps(_mm512_loadu_ps(group.t), _mm512_sub_ps(high, low)));
}

ORV_NO_CONTRACTION void resampleAvx512(const SpectralResampler::Group* groups, std::size_t groupCount,
                                       std::size_t bands, std::size_t outputs, const float* in, std::size_t texels,
                                       float* out) {
    const std::size_t whole = texelsStoredWhole(texels, outputs, groupCount);
    std::size_t x = 0;
    for (; x < whole; ++x, in += bands, out += outputs)
        for (std::size_t g = 0; g < groupCount; ++g) _mm512_storeu_ps(out + 16 * g, resampledGroup(groups[g], in));
    for (; x < texels; ++x, in += bands, out += outputs)
        for (std::size_t g = 0; g < groupCount; ++g)
            _mm512_mask_storeu_ps(out + 16 * g, groups[g].outLanes, resampledGroup(groups[g], in));
}

// The same for a texel of at most 32 bands (every window starts at band 0) and
// kGroups groups: the texel is loaded once, and the permutations and weights
// stay in registers.
template <std::size_t kGroups>
struct NarrowResampler {
    __m512i lower[kGroups], upper[kGroups];
    __m512 t[kGroups];
    __mmask16 lowLanes, highLanes;

    ORV_NO_CONTRACTION explicit NarrowResampler(const SpectralResampler::Group* groups)
        : lowLanes(groups[0].lowLanes), highLanes(groups[0].highLanes) {
        for (std::size_t g = 0; g < kGroups; ++g) {
            lower[g] = _mm512_loadu_si512(groups[g].lower);
            upper[g] = _mm512_loadu_si512(groups[g].upper);
            t[g] = _mm512_loadu_ps(groups[g].t);
        }
    }

    // Group g of the texel at `in`.
    ORV_NO_CONTRACTION __m512 group(std::size_t g, __m512 a, __m512 b) const {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
        const __m512 low = _mm512_permutex2var_ps(a, lower[g], b);
        const __m512 high = _mm512_permutex2var_ps(a, upper[g], b);
        return _mm512_add_ps(low, _mm512_mul_ps(t[g], _mm512_sub_ps(high, low)));
    }
};

template <std::size_t kGroups>
ORV_NO_CONTRACTION void resampleNarrowAvx512(const SpectralResampler::Group* groups, std::size_t bands,
                                             std::size_t outputs, const float* in, std::size_t texels, float* out) {
    const NarrowResampler<kGroups> r(groups);
    const std::size_t whole = texelsStoredWhole(texels, outputs, kGroups);
    std::size_t x = 0;
    for (; x < whole; ++x, in += bands, out += outputs) {
        const __m512 a = _mm512_maskz_loadu_ps(r.lowLanes, in);
        const __m512 b = r.highLanes ? _mm512_maskz_loadu_ps(r.highLanes, in + 16) : _mm512_setzero_ps();
        for (std::size_t g = 0; g < kGroups; ++g) _mm512_storeu_ps(out + 16 * g, r.group(g, a, b));
    }
    for (; x < texels; ++x, in += bands, out += outputs) {
        const __m512 a = _mm512_maskz_loadu_ps(r.lowLanes, in);
        const __m512 b = r.highLanes ? _mm512_maskz_loadu_ps(r.highLanes, in + 16) : _mm512_setzero_ps();
        for (std::size_t g = 0; g < kGroups; ++g) _mm512_mask_storeu_ps(out + 16 * g, groups[g].outLanes, r.group(g, a, b));
    }
}
#endif

#if ORV_COLOR_AVX2
bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#if defined(__clang__)
#define ORV_AVX2_NO_CONTRACTION __attribute__((target("avx2")))
#else
#define ORV_AVX2_NO_CONTRACTION __attribute__((target("avx2"), optimize("fp-contract=off")))
#endif

// Lane i: window[index[i]] of a window of R registers (see Group8).
template <std::size_t R>
ORV_AVX2_NO_CONTRACTION inline __m256 fromWindow(const __m256* window, const std::int32_t* index,
                                                 const std::int32_t (&pick)[2][8]) {
    const __m256i lane = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index));
    const __m256 bit3 = _mm256_loadu_ps(reinterpret_cast<const float*>(pick[0]));
    const __m256 lowPair = _mm256_blendv_ps(_mm256_permutevar8x32_ps(window[0], lane),
                                            _mm256_permutevar8x32_ps(window[1], lane), bit3);
    if constexpr (R == 2) {
        return lowPair;
    } else {
        const __m256 highPair = _mm256_blendv_ps(_mm256_permutevar8x32_ps(window[2], lane),
                                                 _mm256_permutevar8x32_ps(window[3], lane), bit3);
        return _mm256_blendv_ps(lowPair, highPair, _mm256_loadu_ps(reinterpret_cast<const float*>(pick[1])));
    }
}

// The interpolation in the scalar order of operations, without fused multiply-add.
template <std::size_t R>
ORV_AVX2_NO_CONTRACTION inline __m256 resampledGroup8(const SpectralResampler::Group8& group, const __m256* window) {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
    const __m256 low = fromWindow<R>(window, group.lower, group.lowerPick);
    const __m256 high = fromWindow<R>(window, group.upper, group.upperPick);
    return _mm256_add_ps(low, _mm256_mul_ps(_mm256_loadu_ps(group.t), _mm256_sub_ps(high, low)));
}

// Texels, counted from the first, that `need` floats from their start on stay
// within `texels` texels of `stride` floats each.
std::size_t texelsWithin(std::size_t texels, std::size_t stride, std::size_t need) {
    const std::size_t total = texels * stride;
    return total < need ? 0 : (total - need) / stride + 1;
}

// The texels whose windows and whole-register stores stay inside `in` and
// `out` (a window may run into the next texel's bands, a store into its
// outputs, which are written later); returns how many, the rest being left to
// the scalar loop. With kWholeTexel each texel is loaded once for all groups.
template <std::size_t R, bool kWholeTexel>
ORV_AVX2_NO_CONTRACTION std::size_t resampleAvx2(const SpectralResampler::Group8* groups, std::size_t groupCount,
                                                 std::size_t bands, std::size_t outputs, const float* in,
                                                 std::size_t texels, float* out) {
    std::size_t reach = 0;
    for (std::size_t g = 0; g < groupCount; ++g) reach = std::max<std::size_t>(reach, groups[g].first + 8 * R);
    const std::size_t done =
        std::min(texelsWithin(texels, bands, reach), texelsWithin(texels, outputs, 8 * groupCount));
    __m256 window[R];
    for (std::size_t x = 0; x < done; ++x, in += bands, out += outputs) {
        if (kWholeTexel)
            for (std::size_t r = 0; r < R; ++r) window[r] = _mm256_loadu_ps(in + 8 * r);
        for (std::size_t g = 0; g < groupCount; ++g) {
            if (!kWholeTexel)
                for (std::size_t r = 0; r < R; ++r) window[r] = _mm256_loadu_ps(in + groups[g].first + 8 * r);
            _mm256_storeu_ps(out + 8 * g, resampledGroup8<R>(groups[g], window));
        }
    }
    return done;
}
#endif

// -1 until a path is forced.
std::atomic<int> forcedResamplePath{-1};

}  // namespace

bool resamplePathAvailable(ResamplePath path) {
    switch (path) {
    case ResamplePath::Scalar: return true;
#if ORV_COLOR_AVX2
    case ResamplePath::Avx2: return hasAvx2();
#else
    case ResamplePath::Avx2: return false;
#endif
#if ORV_COLOR_AVX512
    case ResamplePath::Avx512: return hasAvx512();
#else
    case ResamplePath::Avx512: return false;
#endif
    }
    return false;
}

ResamplePath currentResamplePath() {
    const int forced = forcedResamplePath.load(std::memory_order_relaxed);
    if (forced >= 0) return ResamplePath(forced);
    for (ResamplePath path : {ResamplePath::Avx512, ResamplePath::Avx2})
        if (resamplePathAvailable(path)) return path;
    return ResamplePath::Scalar;
}

void useResamplePath(ResamplePath path) {
    if (!resamplePathAvailable(path)) throw std::invalid_argument("this processor cannot take that resampling path");
    forcedResamplePath.store(int(path), std::memory_order_relaxed);
}

void useBestResamplePath() { forcedResamplePath.store(-1, std::memory_order_relaxed); }

SpectralResampler::SpectralResampler(const std::vector<float>& from, const float* to, std::size_t count)
    : SpectralResampler(from, to, count, currentResamplePath()) {}

SpectralResampler::SpectralResampler(const std::vector<float>& from, const float* to, std::size_t count,
                                     ResamplePath path)
    : bands_(from.size()), taps_(resampleTaps(from, to, count)) {
    if (!resamplePathAvailable(path)) throw std::invalid_argument("this processor cannot take that resampling path");
    if (bands_ == 0) return;
#if ORV_COLOR_AVX512
    if (path == ResamplePath::Avx512) buildAvx512Groups();
#endif
#if ORV_COLOR_AVX2
    if (path == ResamplePath::Avx2) buildAvx2Groups();
#endif
}

void SpectralResampler::buildAvx2Groups() {
    const std::size_t count = taps_.size();
    if (count == 0) return;
    std::vector<Group8> groups((count + 7) / 8);
    std::size_t widest = 0;  // bands spanned by the outputs of one group
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::size_t begin = 8 * g, end = std::min(count, begin + 8);
        std::size_t first = taps_[begin].lower, last = taps_[begin].upper;
        for (std::size_t j = begin; j < end; ++j) {
            first = std::min(first, taps_[j].lower);
            last = std::max(last, taps_[j].upper);
        }
        groups[g].first = std::uint32_t(first);
        widest = std::max(widest, last - first + 1);
    }
    if (widest > 32) return;  // too wide for four registers: every output the scalar way
    registers8_ = widest <= 16 ? 2 : 4;
    // A texel that fits the window is loaded once, every window from band 0.
    wholeTexel8_ = bands_ <= 8 * registers8_;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        Group8& group = groups[g];
        if (wholeTexel8_) group.first = 0;
        for (std::size_t j = 8 * g; j < std::min(count, 8 * g + 8); ++j) {
            const std::size_t lane = j - 8 * g;
            const auto lower = std::int32_t(taps_[j].lower - group.first);
            const auto upper = std::int32_t(taps_[j].upper - group.first);
            group.lower[lane] = lower;
            group.upper[lane] = upper;
            for (int bit = 0; bit < 2; ++bit) {
                group.lowerPick[bit][lane] = (lower >> (3 + bit)) & 1 ? -1 : 0;
                group.upperPick[bit][lane] = (upper >> (3 + bit)) & 1 ? -1 : 0;
            }
            group.t[lane] = taps_[j].t;
        }
    }
    groups8_ = std::move(groups);
    path_ = ResamplePath::Avx2;
}

void SpectralResampler::buildAvx512Groups() {
    const std::size_t count = taps_.size();
    std::vector<Group> groups((count + 15) / 16);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::size_t begin = 16 * g, end = std::min(count, begin + 16);
        // Texels of up to 32 bands are read whole, each window from band 0.
        std::size_t first = bands_ <= 32 ? 0 : taps_[begin].lower, last = taps_[begin].upper;
        for (std::size_t j = begin; j < end; ++j) {
            first = std::min(first, taps_[j].lower);
            last = std::max(last, taps_[j].upper);
        }
        if (last - first >= 32) return;  // too wide for two registers: every output the scalar way
        Group& group = groups[g];
        group.first = std::uint32_t(first);
        for (std::size_t i = 0; i < 16; ++i) {
            if (first + i < bands_) group.lowLanes |= std::uint16_t(1u << i);
            if (first + 16 + i < bands_) group.highLanes |= std::uint16_t(1u << i);
        }
        for (std::size_t j = begin; j < end; ++j) {
            const std::size_t lane = j - begin;
            group.outLanes |= std::uint16_t(1u << lane);
            group.lower[lane] = std::int32_t(taps_[j].lower - first);
            group.upper[lane] = std::int32_t(taps_[j].upper - first);
            group.t[lane] = taps_[j].t;
        }
    }
    groups_ = std::move(groups);
    path_ = ResamplePath::Avx512;
}

void SpectralResampler::apply(const float* in, std::size_t texels, float* out) const {
#if ORV_COLOR_AVX512
    if (path_ == ResamplePath::Avx512) {
        if (bands_ <= 32 && groups_.size() == 1) {
            resampleNarrowAvx512<1>(groups_.data(), bands_, taps_.size(), in, texels, out);
            return;
        }
        if (bands_ <= 32 && groups_.size() == 2) {
            resampleNarrowAvx512<2>(groups_.data(), bands_, taps_.size(), in, texels, out);
            return;
        }
        resampleAvx512(groups_.data(), groups_.size(), bands_, taps_.size(), in, texels, out);
        return;
    }
#endif
#if ORV_COLOR_AVX2
    if (path_ == ResamplePath::Avx2) {
        const std::size_t outputs = taps_.size(), groupCount = groups8_.size();
        const Group8* groups = groups8_.data();
        std::size_t done = 0;
        if (registers8_ == 2)
            done = wholeTexel8_ ? resampleAvx2<2, true>(groups, groupCount, bands_, outputs, in, texels, out)
                                : resampleAvx2<2, false>(groups, groupCount, bands_, outputs, in, texels, out);
        else
            done = wholeTexel8_ ? resampleAvx2<4, true>(groups, groupCount, bands_, outputs, in, texels, out)
                                : resampleAvx2<4, false>(groups, groupCount, bands_, outputs, in, texels, out);
        in += done * bands_;
        out += done * outputs;
        texels -= done;
    }
#endif
    resampleScalar(taps_.data(), taps_.size(), bands_, in, texels, out);
}

}  // namespace color
}  // namespace orv
