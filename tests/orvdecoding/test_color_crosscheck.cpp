// The decoding library does its own colour maths; the project's core computes
// the same conversions independently. Both must agree for every space a host
// can ask for.
#include "Fixtures.h"

#include <qv/ColorSpace.h>

#include <gtest/gtest.h>

using namespace orvtest;
using namespace orv::decoding::v1_9;
using namespace orv::writer;

namespace {

// Row-vector product a · b of two 3 x 3 matrices.
std::array<float, 9> multiply(const std::array<float, 9>& a, const std::array<float, 9>& b) {
    std::array<float, 9> r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[std::size_t(3 * i + j)] += a[std::size_t(3 * i + k)] * b[std::size_t(3 * k + j)];
    return r;
}

}  // namespace

TEST(ColorCrossCheck, TextureConversionMatchesTheCoreMatrices) {
    // Identity rows in the file's space: the decoded texels are the rows of
    // the library's conversion matrix.
    for (const char* fileSpace : {"Rec709,E", "ACEScg,E"}) {
        Representation r;
        r.compatibilityClass = "OrvSvbrdfGGX";
        r.colorSpace = fileSpace;
        r.root.representationClass = "SVBRDF";
        Texture t = Texture::make("DiffuseColor", TextureKind::Color, 3, 1, 3, 1, 1);
        t.samples = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        r.root.textures = {t};
        Material m;
        m.representations = {r};
        TempFile f("crosscheck.orv");
        f.write(File{{m}, 0});
        FileCloser h;
        h.file = orvOpenFileW(f.widePath().c_str(), false, true);
        ASSERT_NE(h.file, nullptr);
        OrvRepresentationHandle rep = orvGetRepresentation(orvGetMaterial(h.file, 0), 0);

        const qv::ColorSpace from = qv::parseColorSpace(fileSpace);
        for (const char* target : {"sRGB,E", "AdobeRGB,E", "WideGamutRGB,E", "P3,E", "ProPhotoRGB,E", "Rec2020,E",
                                   "ACEScg,E", "XYZ", "Rec709,E", "sRGB,D65", "ACEScg,ACES"}) {
            SCOPED_TRACE(std::string(fileSpace) + " -> " + target);
            const qv::ColorSpace to = qv::parseColorSpace(target);
            const auto expected = multiply(qv::rgbToXyzMatrix(from), qv::xyzToRgbMatrix(to));
            TextureDecoder* d = TextureDecoder::create(rep, target, 1, 0, nullptr, nullptr);
            ASSERT_NE(d, nullptr) << orvGetLastErrorText();
            float got[9];
            ASSERT_TRUE(d->getTextureData(0, 0, 4, got));
            d->destroy();
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(got[i], expected[std::size_t(i)], 2e-4f * std::max(1.0f, std::abs(expected[std::size_t(i)])))
                    << "element " << i;
        }
    }
}
