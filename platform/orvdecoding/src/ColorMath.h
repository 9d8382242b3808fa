// Colour maths of the decoder: named RGB spaces, RGB<->XYZ matrices and the
// spectral weights. Matrices are row-vector: out = in · M, stored row by row.
#pragma once

#include <OrvDecoding/OrvDecoding.h>  // ORV_DECODING_API

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {
namespace color {

using Mat3 = std::array<double, 9>;

struct Chromaticities {
    double red[2], green[2], blue[2], white[2];
    bool isXyz = false;  // the XYZ "primaries": the matrix is the identity
};

// "<space>[,<white point>]", both names compared ignoring ASCII case.
// Throws std::invalid_argument naming the unknown part.
Chromaticities parseColorSpace(const std::string& name);

Mat3 identity();
Mat3 multiply(const Mat3& a, const Mat3& b);
// Throws std::invalid_argument for a singular matrix.
Mat3 invert(const Mat3& m);
bool isIdentity(const Mat3& m, double tolerance = 1e-9);

// XYZ = RGB · rgbToXyz(space); the space's white (1, 1, 1) maps to its white
// point's XYZ with Y = 1 (equal-energy white gives (1, 1, 1)).
Mat3 rgbToXyz(const Chromaticities& space);

// The matrix that converts linear RGB of `from` into linear RGB of `to`
// (through XYZ, no chromatic adaptation: white points are part of the spaces).
Mat3 conversion(const std::string& from, const std::string& to);

// Applies a row-vector matrix to `texels` RGB triples in place.
void applyToRgb(const Mat3& m, float* rgb, std::size_t texels);
// The same, returning the CRC-32C `crc` continued over the texels' bytes as
// they were before the conversion; one pass over them where it can.
std::uint32_t applyToRgbChecked(const Mat3& m, float* rgb, std::size_t texels, std::uint32_t crc);

// Weights w[b] (XYZ per band) with XYZ = sum_b s(b) · w[b] for a spectrum
// sampled at ascending `wavelengthsNm`; a flat spectrum of 1 gives (1, 1, 1).
std::vector<std::array<double, 3>> spectralToXyzWeights(const std::vector<float>& wavelengthsNm);

// Linear interpolation of a spectrum given at `from` (ascending) at the
// wavelengths `to`; outside the range the nearest end value holds.
struct ResampleTap {
    std::size_t lower;
    std::size_t upper;
    float t;  // weight of `upper`
};
std::vector<ResampleTap> resampleTaps(const std::vector<float>& from, const float* to, std::size_t count);

// The loops that resample spectra, slowest first; all give the same floats.
enum class ResamplePath {
    Scalar,  // any machine
    Avx2,    // 8 outputs per register, both ends permuted out of 16 or 32 neighbouring bands
    Avx512,  // 16 outputs per register, both ends permuted out of 32 neighbouring bands
};

ORV_DECODING_API bool resamplePathAvailable(ResamplePath path);
// The path a SpectralResampler made now takes: the machine's fastest unless
// one was forced.
ResamplePath currentResamplePath();
// Forces the path every SpectralResampler made from now on in this process
// takes (one that must be available), so that tests and benchmarks can run
// each through the decoder; useBestResamplePath returns to the fastest.
ORV_DECODING_API void useResamplePath(ResamplePath path);
ORV_DECODING_API void useBestResamplePath();

// resampleTaps applied to whole textures: each texel's stored values (one per
// wavelength of `from`) become outputs() values, in[lower] + t (in[upper] -
// in[lower]) rounded step by step, the same on every path.
class SpectralResampler {
public:
    SpectralResampler(const std::vector<float>& from, const float* to, std::size_t count);
    // The same on `path` (which must be available); too wide a spread of
    // outputs falls back to the scalar loop.
    SpectralResampler(const std::vector<float>& from, const float* to, std::size_t count, ResamplePath path);

    std::size_t outputs() const { return taps_.size(); }
    // `texels` spectra from `in` (from.size() floats each) to `out` (outputs() each).
    void apply(const float* in, std::size_t texels, float* out) const;

    // Sixteen neighbouring outputs that read only the 32 stored bands from
    // `first` on, so that vector registers hold their inputs.
    struct Group {
        std::uint32_t first = 0;
        std::uint16_t lowLanes = 0, highLanes = 0;  // bands first + i, first + 16 + i that exist
        std::uint16_t outLanes = 0;                 // outputs of this group that exist
        std::int32_t lower[16] = {}, upper[16] = {};  // 0..31 within the window
        float t[16] = {};
    };

    // Eight neighbouring outputs that read only the 8 R stored bands from
    // `first` on, R = 2 or 4 registers. Of an index within that window the low
    // three bits pick the lane, bits 3 and 4 (moved to the sign in `*Pick`)
    // the register.
    struct Group8 {
        std::uint32_t first = 0;
        std::int32_t lower[8] = {}, upper[8] = {};
        std::int32_t lowerPick[2][8] = {}, upperPick[2][8] = {};
        float t[8] = {};
    };

private:
    // Each leaves the scalar path where outputs read too widely apart.
    void buildAvx512Groups();
    void buildAvx2Groups();

    std::size_t bands_;
    std::vector<ResampleTap> taps_;
    ResamplePath path_ = ResamplePath::Scalar;
    std::vector<Group> groups_;    // AVX-512 path
    std::vector<Group8> groups8_;  // AVX2 path
    std::size_t registers8_ = 0;   // registers of an AVX2 window: 2 or 4
    bool wholeTexel8_ = false;     // every AVX2 window starts at band 0
};

}  // namespace color
}  // namespace orv
