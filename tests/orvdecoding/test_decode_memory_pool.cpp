// The widening limit seen from the material layer: a small spectral file whose
// coefficient textures store one band each would need 31 times its size once
// the pool asks for its 31 bands. The load fails with the pool's message, the
// library names the reason, and nothing is allocated for the samples or left
// behind.
#include "AllocationCounter.h"
#include "Fixtures.h"

#include "materialdata/DecoderPool.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvtest;
using namespace orv::decoding::v1_9;
using namespace orv::writer;

namespace {

File oneBandCoefficients(std::uint32_t edge) {
    Representation r;
    r.compatibilityClass = "OrvVolumetric";
    r.spectral = true;
    r.cpuEvaluable = false;
    r.samplerAvailable = false;
    r.root.representationClass = "Volumetric";
    for (const char* name : {"SigmaA", "SigmaS"}) {
        Texture t = Texture::make(name, TextureKind::Spectral, edge, edge, 1, 10, 10);
        t.wavelengthsNm = {550.0f};
        for (std::size_t i = 0; i < t.samples.size(); ++i) t.samples[i] = float(i % 100) * 0.01f;
        r.root.textures.push_back(std::move(t));
    }
    Material m;
    m.displayName = L"one band per coefficient";
    m.representations.push_back(std::move(r));
    return File{{m}, 0};
}

TEST(DecodeMemoryThroughThePool, OneBandCoefficientsFailTheLoadWithoutAllocatingTheirBands) {
    // Two 2048 x 2048 textures of one band: a 32 MiB file, which as 31 bands
    // would take 992 MiB.
    TempFile path("one-band-coefficients.orv");
    path.write(oneBandCoefficients(2048));
    MaterialKey key;
    key.path = path.widePath();

    DecoderPool pool;
    orvResetCounters();
    const AllocationWatch watch;
    DecodedMaterial* record = pool.load(key, false, {RepresentationType::CarPaint});
    const std::int64_t peak = watch.peakBytes();
    const std::string reason = orvGetLastErrorText();

    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(pool.lastError(), "DecoderPool::load: Cannot create texture decoder for Orv file");
    EXPECT_NE(reason.find("texture 'SigmaA' would decode to 496.0 MiB (31 channels from 1 stored), more than 4 times"),
              std::string::npos)
        << reason;
    EXPECT_LE(peak, 1 << 20) << "nothing is allocated for the samples";

    EXPECT_EQ(pool.entryCount(), 0u);
    const OrvCounters c = orvGetCounters();
    EXPECT_EQ(c.filesOpened, 1);
    EXPECT_EQ(c.filesClosed, 1);
    EXPECT_EQ(c.textureDecodersCreated, c.textureDecodersDestroyed);
    // The pool keeps only its error text.
    EXPECT_LE(watch.heldBytes(), 1024);
}

}  // namespace
