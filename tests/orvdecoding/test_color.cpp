// The library's own colour handling: accepted names, matrix conversion of
// colour textures, and spectral data (to RGB and resampled to other bands).
#include "ColorMath.h"  // to run each resampling loop of the library
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace orvtest;
using namespace orv::decoding::v1_9;
using namespace orv::writer;

namespace {

// One representation whose only texture holds red, green, blue and white
// texels in `space`, and a spectral one.
File colorFile(const std::string& space) {
    Representation r;
    r.compatibilityClass = "OrvSvbrdfGGX";
    r.compatibilityVersion = 3;
    r.colorSpace = space;
    r.root.representationClass = "SVBRDF";
    Texture t = Texture::make("DiffuseColor", TextureKind::Color, 4, 1, 3, 1, 1);
    t.samples = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
    Texture normal = Texture::make("Normal", TextureKind::Data, 1, 1, 3, 1, 1);
    normal.samples = {0.2f, 0.3f, 0.9f};
    r.root.textures = {t, normal};

    Representation s;
    s.compatibilityClass = "OrvVolumetric";
    s.spectral = true;
    s.root.representationClass = "Volumetric";
    Texture flat = Texture::make("SigmaS", TextureKind::Spectral, 1, 1, 31, 1, 1);
    for (int i = 0; i < 31; ++i) flat.wavelengthsNm.push_back(400.0f + 10.0f * float(i));
    flat.samples.assign(31, 1.0f);
    Texture ramp = Texture::make("SigmaA", TextureKind::Spectral, 1, 1, 3, 1, 1);
    ramp.wavelengthsNm = {400, 500, 700};
    ramp.samples = {1, 2, 4};
    s.root.textures = {flat, ramp};

    Material m;
    m.representations = {r, s};
    return File{{m}, 0};
}

struct Decoded {
    std::vector<float> texels;
    bool ok = false;
};

Decoded decode(OrvRepresentationHandle rep, const char* space, int texture) {
    Decoded out;
    TextureDecoder* d = TextureDecoder::create(rep, space, 1, 0, nullptr, nullptr);
    if (!d) return out;
    int w = 0, h = 0, depth = 0, c = 0;
    d->getTextureSize(texture, 0, &w, &h, &depth, &c, nullptr);
    out.texels.resize(std::size_t(w * h * depth * c));
    out.ok = d->getTextureData(texture, 0, 4, out.texels.data());
    d->destroy();
    return out;
}

class ColorTest : public ::testing::Test {
protected:
    void open(const std::string& space) {
        file_.write(colorFile(space));
        handle_.file = orvOpenFileW(file_.widePath().c_str(), false, true);
        ASSERT_NE(handle_.file, nullptr);
    }
    OrvRepresentationHandle rep(int i) { return orvGetRepresentation(orvGetMaterial(handle_.file, 0), i); }
    TempFile file_{"color.orv"};
    FileCloser handle_;
};

}  // namespace

TEST_F(ColorTest, AcceptsTheCanonicalNamesAndRefusesUnknownOnes) {
    open("Rec709,E");
    for (const char* name : {"sRGB,E", "AdobeRGB,E", "WideGamutRGB,E", "P3,E", "ProPhotoRGB,E", "Rec2020,E", "ACEScg,E",
                             "XYZ", "Rec709,E", "srgb,d65", "ACEScg"}) {
        TextureDecoder* d = TextureDecoder::create(rep(0), name, 1, 0, nullptr, nullptr);
        EXPECT_NE(d, nullptr) << name << ": " << orvGetLastErrorText();
        if (d) d->destroy();
    }
    struct {
        const char* name;
        const char* reason;
    } bad[] = {
        {"Bogus,E", "unknown colour space \"Bogus\""},
        {"sRGB,Z9", "unknown white point \"Z9\""},
        {"", "unknown colour space \"\""},
        {" sRGB,E", "unknown colour space \" sRGB\""},
        {"XYZ,D65", "XYZ takes only the equal-energy white point"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(TextureDecoder::create(rep(0), b.name, 1, 0, nullptr, nullptr), nullptr) << b.name;
        EXPECT_NE(std::string(orvGetLastErrorText()).find(b.reason), std::string::npos) << orvGetLastErrorText();
        EXPECT_EQ(CPUDecoder::create(rep(0), b.name, 1, nullptr, nullptr), nullptr) << b.name;
    }
}

TEST_F(ColorTest, PrimariesLandOnTheirChromaticitiesInXyz) {
    open("Rec709,E");
    const Decoded xyz = decode(rep(0), "XYZ", 0);
    ASSERT_TRUE(xyz.ok);
    const double expected[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    for (int p = 0; p < 3; ++p) {
        const float* v = &xyz.texels[std::size_t(3 * p)];
        const double sum = double(v[0]) + v[1] + v[2];
        EXPECT_NEAR(v[0] / sum, expected[p][0], 1e-5) << "primary " << p;
        EXPECT_NEAR(v[1] / sum, expected[p][1], 1e-5) << "primary " << p;
    }
    // Equal-energy white: RGB (1, 1, 1) is XYZ (1, 1, 1).
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(xyz.texels[std::size_t(9 + k)], 1.0f, 1e-5f);
    // Luminances of the primaries add up to the white's.
    EXPECT_NEAR(xyz.texels[1] + xyz.texels[4] + xyz.texels[7], 1.0f, 1e-5f);
}

TEST_F(ColorTest, ConversionRoundTripsAndLeavesDataTexturesAlone) {
    open("ACEScg,E");
    const Decoded own = decode(rep(0), "ACEScg,E", 0);
    const Decoded rec709 = decode(rep(0), "Rec709,E", 0);
    ASSERT_TRUE(own.ok && rec709.ok);
    EXPECT_EQ(own.texels, (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1})) << "own space: unchanged";
    // ACEScg red is outside Rec.709: it needs a negative component there.
    EXPECT_LT(std::min(rec709.texels[1], rec709.texels[2]), 0.0f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(rec709.texels[std::size_t(9 + k)], 1.0f, 1e-5f) << "E white stays white";

    const Decoded normal = decode(rep(0), "Rec709,E", 1);
    EXPECT_EQ(normal.texels, (std::vector<float>{0.2f, 0.3f, 0.9f})) << "normals are not colours";
}

TEST_F(ColorTest, FlatSpectrumIsWhiteInEveryEqualEnergySpace) {
    open("Rec709,E");
    for (const char* space : {"sRGB,E", "ACEScg,E", "Rec2020,E", "XYZ"}) {
        const Decoded rgb = decode(rep(1), space, 0);
        ASSERT_TRUE(rgb.ok) << space;
        ASSERT_EQ(rgb.texels.size(), 3u);
        for (float v : rgb.texels) EXPECT_NEAR(v, 1.0f, 1e-4f) << space;
    }
}

TEST_F(ColorTest, SpectralBandsAreResampledLinearlyAndHeldAtTheEnds) {
    open("Rec709,E");
    const float wavelengths[] = {350, 400, 450, 600, 700, 800};
    TextureDecoder* d = TextureDecoder::createSpectral(rep(1), wavelengths, 6, 1, 0, nullptr, nullptr);
    ASSERT_NE(d, nullptr) << orvGetLastErrorText();
    int c = 0;
    ASSERT_TRUE(d->getTextureSize(1, 0, nullptr, nullptr, nullptr, &c, nullptr));
    ASSERT_EQ(c, 6);
    std::vector<float> v(6);
    ASSERT_TRUE(d->getTextureData(1, 0, 4, v.data()));
    EXPECT_EQ(v, (std::vector<float>{1, 1, 1.5f, 3, 4, 4}));
    d->destroy();

    EXPECT_EQ(TextureDecoder::createSpectral(rep(0), wavelengths, 6, 1, 0, nullptr, nullptr), nullptr)
        << "an RGB representation has no bands";
    EXPECT_EQ(TextureDecoder::createSpectral(rep(1), wavelengths, 0, 1, 0, nullptr, nullptr), nullptr);
    const float bad[] = {500, NAN};
    EXPECT_EQ(TextureDecoder::createSpectral(rep(1), bad, 2, 1, 0, nullptr, nullptr), nullptr);
}

// Large textures are read and converted a piece at a time; every texel of a
// texture of several pieces must be converted exactly once.
TEST(ColorPieces, EveryTexelOfALargeTextureIsConvertedOnce) {
    constexpr std::uint32_t kEdge = 300;  // 90000 texels, about 1 MiB: several pieces
    Representation r;
    r.compatibilityClass = "OrvSvbrdfGGX";
    r.compatibilityVersion = 3;
    r.colorSpace = "Rec709,E";
    r.root.representationClass = "SVBRDF";
    Texture red = Texture::make("DiffuseColor", TextureKind::Color, kEdge, kEdge, 3, 1, 1);
    for (std::size_t i = 0; i < std::size_t(kEdge) * kEdge; ++i) red.samples[3 * i] = 0.01f + float(i % 97) * 0.01f;
    r.root.textures = {red};
    Material m;
    m.representations = {r};
    TempFile file("pieces.orv");
    file.write(File{{m}, 0});
    FileCloser handle;
    handle.file = orvOpenFileW(file.widePath().c_str(), false, true);
    ASSERT_NE(handle.file, nullptr) << orvGetLastErrorText();
    const Decoded xyz = decode(orvGetRepresentation(orvGetMaterial(handle.file, 0), 0), "XYZ", 0);
    ASSERT_TRUE(xyz.ok) << orvGetLastErrorText();
    ASSERT_EQ(xyz.texels.size(), std::size_t(kEdge) * kEdge * 3);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < std::size_t(kEdge) * kEdge; ++i) {
        const float* v = &xyz.texels[3 * i];
        const double sum = double(v[0]) + v[1] + v[2];
        // The Rec.709 red primary's chromaticity, scaled by the texel's level.
        if (std::abs(v[0] / sum - 0.64) > 1e-5 || std::abs(v[1] / sum - 0.33) > 1e-5 ||
            std::abs(sum / (0.01 + double(i % 97) * 0.01) - (double(xyz.texels[0]) + xyz.texels[1] + xyz.texels[2]) / 0.01) >
                1e-3)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
}

// Resampling of spectral textures of several pieces, checked against linear
// interpolation in double precision. Stored values are integers and every
// interpolation weight a multiple of 1/16, so the float result is exact and
// must equal the double one bit for bit. Each loop this processor has runs.
namespace {

using orv::color::ResamplePath;

struct NamedPath {
    ResamplePath path;
    const char* name;
};
const NamedPath kResamplePaths[] = {
    {ResamplePath::Scalar, "scalar"}, {ResamplePath::Avx2, "AVX2"}, {ResamplePath::Avx512, "AVX-512"}};

// Makes the library take one resampling loop while it lives.
struct ResamplePathChoice {
    explicit ResamplePathChoice(ResamplePath path) { orv::color::useResamplePath(path); }
    ~ResamplePathChoice() { orv::color::useBestResamplePath(); }
};

struct ResampleCase {
    const char* what;
    std::vector<float> stored;     // wavelengths of the file's bands
    std::vector<float> requested;  // wavelengths asked for
};

std::vector<float> evenlySpaced(float first, float step, int count) {
    std::vector<float> v;
    for (int i = 0; i < count; ++i) v.push_back(first + step * float(i));
    return v;
}

// Linear interpolation held constant beyond the ends.
double interpolated(const std::vector<float>& wavelengths, const float* values, double l) {
    if (l <= wavelengths.front()) return values[0];
    if (l >= wavelengths.back()) return values[wavelengths.size() - 1];
    std::size_t k = 0;
    while (wavelengths[k + 1] < l) ++k;
    const double t = (l - wavelengths[k]) / (double(wavelengths[k + 1]) - wavelengths[k]);
    return values[k] + t * (double(values[k + 1]) - values[k]);
}

}  // namespace

TEST(ColorPieces, SpectralTexturesAreResampledTexelByTexelAcrossPieces) {
    std::vector<float> descending = evenlySpaced(700.0f, -5.0f, 16);
    const ResampleCase cases[] = {
        {"17 bands to the material layer's 31", evenlySpaced(400, 20, 17), evenlySpaced(400, 10, 31)},
        {"17 bands to 60, past both ends", evenlySpaced(400, 20, 17), evenlySpaced(385, 6.25f, 60)},
        {"40 bands to 3 far apart", evenlySpaced(400, 20, 40), {400, 790, 1180}},
        {"40 bands to 33 in the middle", evenlySpaced(400, 20, 40), evenlySpaced(600, 5, 33)},
        {"20 bands to 16 in descending order", evenlySpaced(400, 20, 20), descending},
        {"1 band to 2", {550}, {500, 600}},
        // Eight outputs apart over 17 to 32 bands: read from four registers.
        {"24 bands to 8 over all of them", evenlySpaced(400, 20, 24), evenlySpaced(400, 65, 8)},
        {"40 bands to 11 over 26 of them", evenlySpaced(400, 20, 40), evenlySpaced(400, 70, 11)},
        {"16 bands to 31, held past the end", evenlySpaced(380, 20, 16), evenlySpaced(400, 10, 31)},
    };
    constexpr std::uint32_t kWidth = 70, kHeight = 60;  // 4200 texels: two pieces or more
    std::size_t pathsRun = 0;
    for (const NamedPath& p : kResamplePaths) {
        if (!orv::color::resamplePathAvailable(p.path)) continue;
        ++pathsRun;
        const ResamplePathChoice choice(p.path);
        for (const ResampleCase& c : cases) {
            SCOPED_TRACE(std::string(p.name) + ": " + c.what);
            const auto bands = std::uint32_t(c.stored.size());
            Representation r;
            r.compatibilityClass = "OrvVolumetric";
            r.spectral = true;
            r.root.representationClass = "Volumetric";
            Texture t = Texture::make("SigmaA", TextureKind::Spectral, kWidth, kHeight, bands, 1, 1);
            t.wavelengthsNm = c.stored;
            for (std::size_t i = 0; i < t.samples.size(); ++i)
                t.samples[i] = float(int((i * 7919u) % 2001u) - 1000);
            r.root.textures = {t};
            Material m;
            m.representations = {r};
            TempFile file("resample.orv");
            file.write(File{{m}, 0});
            FileCloser handle;
            handle.file = orvOpenFileW(file.widePath().c_str(), false, true);
            ASSERT_NE(handle.file, nullptr) << orvGetLastErrorText();
            TextureDecoder* d = TextureDecoder::createSpectral(orvGetRepresentation(orvGetMaterial(handle.file, 0), 0),
                                                               c.requested.data(), int(c.requested.size()), 1, 0, nullptr,
                                                               nullptr);
            ASSERT_NE(d, nullptr) << orvGetLastErrorText();
            const std::size_t outputs = c.requested.size(), texels = std::size_t(kWidth) * kHeight;
            std::vector<float> out(texels * outputs + 1, -12345.0f);
            const bool ok = d->getTextureData(0, 0, 4, out.data());
            d->destroy();
            ASSERT_TRUE(ok) << orvGetLastErrorText();
            std::size_t wrong = 0;
            for (std::size_t x = 0; x < texels; ++x)
                for (std::size_t j = 0; j < outputs; ++j) {
                    const double expected = interpolated(c.stored, &t.samples[x * bands], c.requested[j]);
                    if (double(out[x * outputs + j]) != expected && wrong++ < 5)
                        ADD_FAILURE() << "texel " << x << " output " << j << ": " << out[x * outputs + j] << ", expected "
                                      << expected;
                }
            EXPECT_EQ(wrong, 0u);
            EXPECT_EQ(out.back(), -12345.0f) << "written past the texture";
        }
    }
    EXPECT_GE(pathsRun, 1u);
}

// A Rec.709 representation of two colour textures: identity texels (3 x 1), whose decoded
// values are the rows of the conversion matrix, and the texture under test.
namespace {

Material identityAndColor(const Texture& color) {
    Representation r;
    r.compatibilityClass = "OrvSvbrdfGGX";
    r.compatibilityVersion = 3;
    r.colorSpace = "Rec709,E";
    r.root.representationClass = "SVBRDF";
    Texture identity = Texture::make("SpecularColor", TextureKind::Color, 3, 1, 3, 1, 1);
    identity.samples = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    r.root.textures = {identity, color};
    Material m;
    m.representations = {r};
    return m;
}

// The identity texels (the matrix rows) and the texture under test of `m`, written to a file
// and decoded into ACEScg.
struct Converted {
    Decoded rows, out;
};

Converted writeAndConvert(const Material& m, const char* fileName) {
    TempFile f(fileName);
    f.write(File{{m}, 0});
    FileCloser h;
    h.file = orvOpenFileW(f.widePath().c_str(), false, true);
    Converted c;
    if (!h.file) return c;
    const OrvRepresentationHandle rep = orvGetRepresentation(orvGetMaterial(h.file, 0), 0);
    c.rows = decode(rep, "ACEScg,E", 0);
    c.out = decode(rep, "ACEScg,E", 1);
    return c;
}

}  // namespace

// Long textures are converted many texels at a time; every texel, in any position of a run and
// in the texels left over, must get the documented row-vector product. The matrix comes from
// identity texels (its rows), the expected values from the product in the same float order.
TEST(ColorConversion, EveryTexelOfALongTextureGetsTheMatrixProduct) {
    constexpr std::uint32_t kWidth = 7, kHeight = 9;  // 63 texels: whole runs and a remainder
    Texture ramp = Texture::make("DiffuseColor", TextureKind::Color, kWidth, kHeight, 3, 1, 1);
    for (std::size_t i = 0; i < ramp.samples.size(); ++i) ramp.samples[i] = 0.01f * float(i) - 0.3f * float(i % 3);
    const Material m = identityAndColor(ramp);
    const Converted c = writeAndConvert(m, "long-color.orv");
    ASSERT_TRUE(c.rows.ok && c.out.ok) << orvGetLastErrorText();
    const Decoded& rows = c.rows;
    const Decoded& out = c.out;
    ASSERT_EQ(out.texels.size(), ramp.samples.size());
    const float* mr = rows.texels.data();
    for (std::size_t t = 0; t < std::size_t(kWidth) * kHeight; ++t) {
        const float* in = &ramp.samples[3 * t];
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(out.texels[3 * t + k], in[0] * mr[k] + in[1] * mr[3 + k] + in[2] * mr[6 + k])
                << "texel " << t << " channel " << k;
    }
}

// Converted colour textures are checked over their bytes as read, in the same
// pass as the conversion: over pieces of the texture, whole runs of texels and
// the few left after the last run of a piece. Every texel must still get the
// product, and damage anywhere (a bit of one sample) must fail the read and
// leave the destination cleared.
TEST(ColorConversion, ChecksumOfAConvertedTextureCoversEveryByte) {
    constexpr std::uint32_t kWidth = 301, kHeight = 300;  // 90300 texels, 1.03 MiB: two pieces, runs and leftovers
    constexpr std::size_t kTexels = std::size_t(kWidth) * kHeight;
    Texture noise = Texture::make("DiffuseColor", TextureKind::Color, kWidth, kHeight, 3, 1, 1);
    std::uint32_t state = 12345;
    for (float& v : noise.samples) {
        state = state * 1664525u + 1013904223u;
        v = float(state >> 8) / float(1u << 24) * 2.0f - 0.5f;
    }
    const Material m = identityAndColor(noise);
    const std::vector<std::uint8_t> intact = orv::writer::serialize(File{{m}, 0});
    // The blob is where the samples' bytes are.
    const auto* firstSamples = reinterpret_cast<const std::uint8_t*>(noise.samples.data());
    const auto blob = std::search(intact.begin(), intact.end(), firstSamples, firstSamples + 64);
    ASSERT_NE(blob, intact.end());
    const std::size_t blobOffset = std::size_t(blob - intact.begin());

    TempFile f("checked-color.orv");
    f.write(intact);
    {
        FileCloser h;
        h.file = orvOpenFileW(f.widePath().c_str(), false, true);
        ASSERT_NE(h.file, nullptr) << orvGetLastErrorText();
        const Decoded rows = decode(orvGetRepresentation(orvGetMaterial(h.file, 0), 0), "ACEScg,E", 0);
        const Decoded out = decode(orvGetRepresentation(orvGetMaterial(h.file, 0), 0), "ACEScg,E", 1);
        ASSERT_TRUE(rows.ok && out.ok) << orvGetLastErrorText();
        ASSERT_EQ(out.texels.size(), 3 * kTexels);
        const float* mr = rows.texels.data();
        std::size_t wrong = 0;
        for (std::size_t t = 0; t < kTexels; ++t)
            for (std::size_t k = 0; k < 3; ++k) {
                const float* in = &noise.samples[3 * t];
                if (out.texels[3 * t + k] != in[0] * mr[k] + in[1] * mr[3 + k] + in[2] * mr[6 + k]) ++wrong;
            }
        EXPECT_EQ(wrong, 0u);
    }

    const std::size_t pieceTexels = (1u << 20) / 12;  // texels of a 1 MiB piece
    const struct {
        const char* where;
        std::size_t byte;  // within the blob
    } damages[] = {
        {"first byte", 0},
        {"inside the first run", 40},
        {"middle of the first piece", 6 * 1000 * 12 + 7},
        {"leftover texel at the end of the first piece", (pieceTexels - 1) * 12 + 5},
        {"first texel of the second piece", pieceTexels * 12 + 2},
        {"last byte", kTexels * 12 - 1},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.where);
        std::vector<std::uint8_t> bytes = intact;
        bytes[blobOffset + d.byte] ^= 0x01;
        f.write(bytes);
        FileCloser h;
        h.file = orvOpenFileW(f.widePath().c_str(), false, true);
        ASSERT_NE(h.file, nullptr) << orvGetLastErrorText();
        TextureDecoder* dec = TextureDecoder::create(orvGetRepresentation(orvGetMaterial(h.file, 0), 0), "ACEScg,E", 1, 0,
                                                     nullptr, nullptr);
        ASSERT_NE(dec, nullptr) << orvGetLastErrorText();
        std::vector<float> out(3 * kTexels, 7.0f);
        EXPECT_FALSE(dec->getTextureData(1, 0, 4, out.data()));
        EXPECT_NE(std::string(orvGetLastErrorText()).find("data checksum mismatch"), std::string::npos)
            << orvGetLastErrorText();
        EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), long(out.size())) << "cleared, not half-decoded";
        dec->destroy();
    }
}

// Texels are converted many at a time; an infinity or NaN in one texel, or a signed zero, must
// reach only that texel's own outputs, and exactly as the product gives it, wherever the texel
// sits: at the edges of a run of texels, of a piece read from the file, or in the texels left
// over at the end. Expected values: the row-vector product in float, in the documented order.
TEST(ColorConversion, SpecialValuesStayInTheirOwnTexel) {
    constexpr std::size_t kPieceTexels = (1u << 20) / 12;  // texels of a 1 MiB piece
    constexpr std::uint32_t kWidth = 301, kHeight = 291;  // 87591 texels: a piece and 210 more, 2 after whole runs
    constexpr std::size_t kTexels = std::size_t(kWidth) * kHeight;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* why;
        std::size_t texel;
        float rgb[3];
    } specials[] = {
        {"infinite red in the first texel", 0, {inf, 0.5f, 0.25f}},
        {"NaN blue at the end of a run of 16", 15, {0.5f, 0.25f, nan}},
        {"negative infinity at the start of the next run", 16, {0.1f, -inf, 0.3f}},
        {"negative zeros in the middle of a run", 21, {-0.0f, -0.0f, -0.0f}},
        {"mixed zeros", 22, {-0.0f, 0.0f, -0.0f}},
        {"NaN red in the middle of a register", 40, {nan, 0.2f, 0.3f}},
        {"infinity last in the first piece", kPieceTexels - 1, {0.2f, 0.3f, inf}},
        {"NaN first in the second piece", kPieceTexels, {nan, nan, nan}},
        {"negative zeros left over after the last run", kTexels - 2, {-0.0f, -0.0f, -0.0f}},
        {"infinity in the last texel", kTexels - 1, {inf, -inf, 1.0f}},
    };
    Texture special = Texture::make("DiffuseColor", TextureKind::Color, kWidth, kHeight, 3, 1, 1);
    for (std::size_t i = 0; i < special.samples.size(); ++i) special.samples[i] = 0.25f + 0.001f * float(i % 389);
    for (const auto& s : specials) std::copy(s.rgb, s.rgb + 3, &special.samples[3 * s.texel]);
    const Material m = identityAndColor(special);
    const Converted c = writeAndConvert(m, "special-color.orv");
    ASSERT_TRUE(c.rows.ok && c.out.ok) << orvGetLastErrorText();
    const Decoded& rows = c.rows;
    const Decoded& out = c.out;
    ASSERT_EQ(out.texels.size(), 3 * kTexels);
    const float* mr = rows.texels.data();
    const auto expected = [&](std::size_t t, std::size_t k) {
        const float* in = &special.samples[3 * t];
        return in[0] * mr[k] + in[1] * mr[3 + k] + in[2] * mr[6 + k];
    };
    // Same value, NaN for NaN, and the same sign of zero.
    const auto same = [](float a, float b) {
        return std::isnan(a) ? std::isnan(b) : !std::isnan(b) && a == b && std::signbit(a) == std::signbit(b);
    };
    for (const auto& s : specials) {
        SCOPED_TRACE(s.why);
        // The texel itself and both neighbours.
        for (std::size_t t = s.texel == 0 ? 0 : s.texel - 1; t <= std::min(s.texel + 1, kTexels - 1); ++t)
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_TRUE(same(out.texels[3 * t + k], expected(t, k)))
                    << "texel " << t << " channel " << k << ": " << out.texels[3 * t + k] << " for " << expected(t, k);
    }
    std::size_t wrong = 0;
    for (std::size_t t = 0; t < kTexels; ++t)
        for (std::size_t k = 0; k < 3; ++k)
            if (!same(out.texels[3 * t + k], expected(t, k))) ++wrong;
    EXPECT_EQ(wrong, 0u);
}
