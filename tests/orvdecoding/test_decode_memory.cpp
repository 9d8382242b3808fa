// What decoding allocates: a texture may widen (few stored bands resampled to
// many wavelengths, or to RGB) to at most 4 times its stored bytes, or to
// 64 KiB when it is that small; anything wider is refused when the decoder is
// made, before its samples are allocated. Reading a texture holds no copy of
// its stored data beside the caller's destination.
#include "AllocationCounter.h"
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

using namespace orvtest;
using namespace orv::decoding::v1_9;
using namespace orv::writer;

namespace {

// Opening and making a decoder keeps the index, the error text and a few small
// objects.
constexpr std::int64_t kSetupBytes = 64 << 10;
// Checksums are checked, and spectral bands converted, through one piece of
// the stored data at a time, never the whole of it.
constexpr std::int64_t kPieceBytes = 1 << 20;

std::vector<float> requestedBands() {
    std::vector<float> nm;
    for (int i = 0; i < 31; ++i) nm.push_back(400.0f + 10.0f * float(i));
    return nm;
}

// Stored bands evenly spread over 400..700 nm; each sample is a texel term plus
// its band index, so the resampled value at a wavelength is the texel term
// plus the fractional band index there (a straight line, which linear
// interpolation reproduces exactly).
float texelTerm(std::size_t texel) { return float(texel % 1000) * 1e-3f; }

double storedWavelength(std::uint32_t band, std::uint32_t bands) {
    return bands == 1 ? 550.0 : 400.0 + 300.0 * band / (bands - 1);
}

File spectralFile(std::uint32_t edge, std::uint32_t bands) {
    Texture t = Texture::make("SigmaA", TextureKind::Spectral, edge, edge, bands, 10, 10);
    for (std::uint32_t b = 0; b < bands; ++b) t.wavelengthsNm.push_back(float(storedWavelength(b, bands)));
    for (std::size_t i = 0; i < t.samples.size(); ++i) t.samples[i] = texelTerm(i / bands) + float(i % bands);
    Representation r;
    r.compatibilityClass = "OrvVolumetric";
    r.spectral = true;
    r.cpuEvaluable = false;
    r.samplerAvailable = false;
    r.root.representationClass = "Volumetric";
    r.root.textures.push_back(std::move(t));
    Material m;
    m.representations.push_back(std::move(r));
    return File{{m}, 0};
}

struct DecoderDeleter {
    void operator()(TextureDecoder* d) const { d->destroy(); }
};
using DecoderPtr = std::unique_ptr<TextureDecoder, DecoderDeleter>;

struct Widening {
    const char* why;
    std::uint32_t edge, storedBands;
    bool rgb;  // decode to RGB instead of the 31 bands of 400..700 nm
    bool accepted;
};

const Widening kWidenings[] = {
    {"one band widened to 31: 31 times its data", 1024, 1, false, false},
    {"seven bands to 31: 4.4 times, just over the limit", 256, 7, false, false},
    {"a 64 x 64 texture of 3 bands to 31: 496 KiB, 10 times its data, no longer small", 64, 3, false, false},
    {"eight bands to 31: 3.9 times, within the limit", 256, 8, false, true},
    {"sixteen bands to 31, the layout of the sample volumetric material", 256, 16, false, true},
    {"31 bands as stored", 256, 31, false, true},
    {"one band to RGB: 3 times", 256, 1, true, true},
    {"a 16 x 16 texture of 3 bands to 31: 31 KiB, small enough to be exempt", 16, 3, false, true},
};

// The bounds below mean something only if the counter sees every way of
// allocating that the library and its callers use.
TEST(DecodeMemory, TheCounterSeesNewMallocAndCalloc) {
    constexpr std::size_t kBytes = 8 << 20;
    const AllocationWatch watch;
    std::unique_ptr<float[]> viaNew(new float[kBytes / 4]);
    void* viaMalloc = std::malloc(kBytes);
    void* viaCalloc = std::calloc(kBytes / 4, 4);
    for (void* p : {static_cast<void*>(viaNew.get()), viaMalloc, viaCalloc})
        asm volatile("" : : "g"(p) : "memory");  // keeps the optimiser from eliding the pairs
    EXPECT_GE(watch.heldBytes(), std::int64_t(3 * kBytes));
    std::free(viaCalloc);
    std::free(viaMalloc);
    viaNew.reset();
    EXPECT_GE(watch.peakBytes(), std::int64_t(3 * kBytes));
    EXPECT_LT(watch.heldBytes(), 4096);
}

TEST(DecodeMemory, WideningBeyondTheLimitIsRefusedBeforeAllocating) {
    const std::vector<float> nm = requestedBands();
    for (const Widening& c : kWidenings) {
        for (bool defer : {false, true}) {
            SCOPED_TRACE(std::string(c.why) + (defer ? ", read on demand" : ", read at open"));
            TempFile path("widening.orv");
            path.write(spectralFile(c.edge, c.storedBands));

            DecoderPtr decoder;
            {
                const AllocationWatch watch;
                FileCloser file{orvOpenFileW(path.widePath().c_str(), defer, true)};
                ASSERT_NE(file.file, nullptr) << orvGetLastErrorText();
                OrvRepresentationHandle rep = orvGetRepresentation(orvGetMaterial(file.file, 0), 0);
                decoder.reset(c.rgb ? TextureDecoder::create(rep, "sRGB,E", 1, 0, nullptr, nullptr)
                                    : TextureDecoder::createSpectral(rep, nm.data(), int(nm.size()), 1, 0, nullptr,
                                                                     nullptr));
                EXPECT_LE(watch.peakBytes(), kSetupBytes + kPieceBytes) << "checksums are checked piece by piece";
            }
            if (!c.accepted) {
                EXPECT_EQ(decoder, nullptr);
                const std::string error = orvGetLastErrorText();
                EXPECT_NE(error.find("texture 'SigmaA' would decode to"), std::string::npos) << error;
                EXPECT_NE(error.find("more than 4 times its"), std::string::npos) << error;
                continue;
            }
            ASSERT_NE(decoder, nullptr) << orvGetLastErrorText();

            int w = 0, h = 0, depth = 0, channels = 0;
            ASSERT_TRUE(decoder->getTextureSize(0, 0, &w, &h, &depth, &channels, nullptr));
            ASSERT_EQ(channels, c.rgb ? 3 : 31);
            const std::size_t texels = std::size_t(w) * std::size_t(h) * std::size_t(depth);
            std::unique_ptr<float[]> out(new float[texels * std::size_t(channels)]);
            {
                const AllocationWatch watch;
                ASSERT_TRUE(decoder->getTextureData(0, 0, 4, out.get())) << orvGetLastErrorText();
                EXPECT_LE(watch.peakBytes(), kSetupBytes + kPieceBytes) << "the stored bands are not copied whole";
            }
            if (c.rgb) continue;
            // First texel, one inside, and the last (past every piece boundary).
            for (std::size_t texel : {std::size_t(0), texels / 3 + 1, texels - 1}) {
                for (int k = 0; k < 31; ++k) {
                    const double bandIndex =
                        c.storedBands == 1 ? 0.0 : (double(nm[std::size_t(k)]) - 400.0) * (c.storedBands - 1) / 300.0;
                    const double expected = double(texelTerm(texel)) + bandIndex;
                    EXPECT_NEAR(out[texel * 31 + std::size_t(k)], expected, 1e-5 * (1 + expected))
                        << "texel " << texel << ", " << nm[std::size_t(k)] << " nm";
                }
            }
        }
    }
}

TEST(DecodeMemory, RefusalNamesTheTextureAndBothSizes) {
    TempFile path("one-band.orv");
    path.write(spectralFile(1024, 1));
    FileCloser file{orvOpenFileW(path.widePath().c_str(), false, true)};
    ASSERT_NE(file.file, nullptr) << orvGetLastErrorText();
    const std::vector<float> nm = requestedBands();
    EXPECT_EQ(TextureDecoder::createSpectral(orvGetRepresentation(orvGetMaterial(file.file, 0), 0), nm.data(), 31, 1, 0,
                                             nullptr, nullptr),
              nullptr);
    // 1024 x 1024 texels: 4 MiB stored, 124 MiB as 31 bands.
    EXPECT_STREQ(orvGetLastErrorText(),
                 "TextureDecoder::createSpectral: texture 'SigmaA' would decode to 124.0 MiB (31 channels from 1 "
                 "stored), more than 4 times its 4.0 MiB of stored data");
}

}  // namespace
