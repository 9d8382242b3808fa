// The material's viewport texture: its UV matrix from the record's placement and the texture's
// physical size, and its wrapping bilinear lookups over the unit square.
#include <TextureColor.h>

#include <materialdata/OrvData.h>
#include <maxsdk/shadecontext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A placement as the record computes it.
struct Placement {
    // Aggregate initialisation fills the fields in this order, so {10.0f, true} sets the unit size
    // and flip and leaves rotation at 0.
    float unitSizeMm = 1.0f;
    bool flip = false;
    float rotationDeg = 0.0f;
};

// updateUVTransform turns the placement into the record's uvTransform. viewportUVMatrix then
// scales that by the texture's physical size.
Matrix3 uvMatrixFor(const Placement& p, float widthMm, float heightMm) {
    OrvData record;
    record.uvUnitSize = p.unitSizeMm;
    record.flipV = p.flip;
    record.rotationDeg = p.rotationDeg;
    record.updateUVTransform();
    return viewportUVMatrix(record.uvTransform, widthMm, heightMm);
}

// A slot of w x h pixels whose channel c of pixel (x, y) is `value(x, y, c)`.
template <class F>
void fillSlot(TextureSlot& slot, int w, int h, int channels, float widthMm, float heightMm, F value) {
    // The slot's image is marked as the slot's own through ownsImage. Pixels are row-major with
    // interleaved channels: pixel (1, 1), channel 2 of a 4 x 2 x 3 slot is at (1 * 4 + 1) * 3 + 2
    // = 17.
    slot.image = new MARVESK::utils::Texture<float>(
        qv::ImageSize{std::uint64_t(w), std::uint64_t(h), 1, std::uint64_t(channels)});
    slot.ownsImage = true;
    slot.widthMm = widthMm;
    slot.heightMm = heightMm;
    float* data = slot.image->data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) data[(y * w + x) * channels + c] = value(x, y, c);
}

// Only the first UVW channel of the shade context is set, and that is the one ColorAt is asked
// through.
AColor colorAt(TextureColor& map, float u, float v) {
    BasicShadeContext sc;
    sc.uvw[0] = Point3(u, v, 0.0f);
    return map.ColorAt(sc);
}

TEST(TextureColorUV, MatrixMapsObjectUVsOntoTheImageSquare) {
    struct Case {
        const char* why;
        Placement placement;
        float widthMm, heightMm;
        Point3 uvw;
        Point3 expected;  // worked by hand from unit size, flip and size
    };
    // Each case scales by unit size over texture size. Case 1: 10 / 50 = 0.2, so (5, 2.5) maps to
    // (1, 0.5). Case 2: u is 1 * 10 / 50 = 0.2, and the flipped v is -1 * 10 / 20 = -0.5. Case 4:
    // v is 2 * 10 / 40 = 0.5.
    const Case cases[] = {
        {"10 mm units on a 50 mm texture repeat it every 5 UV units", {10.0f}, 50.0f, 50.0f, {5, 2.5f, 0}, {1.0f, 0.5f, 0}},
        {"a flipped v runs the other way", {10.0f, true}, 50.0f, 20.0f, {1, 1, 0}, {0.2f, -0.5f, 0}},
        {"no size on either axis: identity, whatever the placement", {10.0f, true, 30.0f}, 0.0f, 0.0f, {0.3f, 0.7f, 0.1f}, {0.3f, 0.7f, 0.1f}},
        {"no width: u passes through, v still maps", {10.0f}, 0.0f, 40.0f, {0.3f, 2.0f, 0}, {0.3f, 0.5f, 0}},
        {"no height: v passes through, u still maps", {10.0f}, 40.0f, 0.0f, {2.0f, 0.3f, 0}, {0.5f, 0.3f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Point3 times Matrix3 treats the point as a row vector, translation row included.
        const Point3 out = c.uvw * uvMatrixFor(c.placement, c.widthMm, c.heightMm);
        EXPECT_NEAR(out.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-6f);
    }
}

// A zero width combined with a rotation must not put an infinity or NaN into any of the four rows.
TEST(TextureColorUV, OneMissingAxisLeavesTheMatrixFinite) {
    const Matrix3 m = uvMatrixFor({10.0f, false, 30.0f}, 0.0f, 40.0f);
    for (int row = 0; row < 4; ++row)
        for (int axis = 0; axis < 3; ++axis) EXPECT_TRUE(std::isfinite(m.GetRow(row)[axis])) << row << "," << axis;
}

TEST(TextureColorUV, ZeroSizedSlotGivesTheIdentity) {
    TextureSlot slot;
    slot.widthMm = 0.0f;
    slot.heightMm = 0.0f;
    TextureColor map(slot);
    OrvData record;
    record.uvUnitSize = 7.0f;
    record.rotationDeg = 45.0f;
    record.updateUVTransform();
    map.setUVTransform(record.uvTransform);
    Matrix3 m;
    // m is given non-identity contents first, so the comparison proves UVTransformMatrix wrote the
    // identity instead of leaving m untouched.
    m.SetRow(0, Point3(9, 9, 9));
    map.UVTransformMatrix(m);
    EXPECT_EQ(m, Matrix3());
}

TEST(TextureColorLookup, WrapsAndFiltersBetweenPixelCentres) {
    // Four columns valued 0, 1, 2, 3, the same on every line.
    TextureSlot slot;
    // The red channel is the column index and the other channels are 0.5. Pixel centres sit at u =
    // (x + 0.5) / 4.
    fillSlot(slot, 4, 2, 3, 10.0f, 10.0f, [](int x, int, int c) { return c == 0 ? float(x) : 0.5f; });
    TextureColor map(slot);
    struct Case {
        const char* why;
        float u;
        float red;
    };
    // Lookup position is u * 4 - 0.5, wrapped modulo 4. For u = 0.6875 that gives 2.25, a quarter
    // from column 2 to 3, so red is 2.25. For u = -0.8125 it gives -3.75, which wraps to 0.25, so
    // red is 0.25.
    const Case cases[] = {
        {"u = 0 lies halfway between the last and the first column", 0.0f, 1.5f},
        {"the centre of column 0", 0.125f, 0.0f},
        {"halfway between columns 1 and 2", 0.5f, 1.5f},
        {"a quarter of the way from column 2 to 3", 0.6875f, 2.25f},
        {"u = 1 wraps onto u = 0", 1.0f, 1.5f},
        {"negative u wraps too", -0.8125f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // With two rows, v = 0.25 lands on row 0's centre, and the rows are equal anyway.
        const AColor out = colorAt(map, c.u, 0.25f);
        EXPECT_NEAR(out.r, c.red, 1e-5f);
        EXPECT_NEAR(out.g, 0.5f, 1e-6f);
        EXPECT_EQ(out.a, 1.0f);
    }
}

TEST(TextureColorLookup, ChannelCountDecidesWhatShows) {
    struct Case {
        const char* why;
        int channels;
        AColor expected;
    };
    const Case cases[] = {
        {"one channel shows in red", 1, AColor(0.25f, 0.0f, 0.0f, 1.0f)},
        {"three channels are the colour", 3, AColor(0.25f, 0.25f, 0.25f, 1.0f)},
        {"spectral bands are not shown", 4, AColor(0.0f, 0.0f, 0.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TextureSlot slot;
        // Every value is 0.25, so filtering cannot matter and only the channel count decides the
        // result.
        fillSlot(slot, 2, 2, c.channels, 10.0f, 10.0f, [](int, int, int) { return 0.25f; });
        TextureColor map(slot);
        EXPECT_EQ(colorAt(map, 0.3f, 0.6f), c.expected);
    }
}

TEST(TextureColorLookup, SlotWithoutImageGivesBlackAndKeepsItsSize) {
    TextureSlot slot;
    slot.widthMm = 12.0f;
    slot.heightMm = 8.0f;
    TextureColor map(slot);
    // Without an image the pixel size is 0, while the physical size is still taken from the slot
    // for the UV matrix.
    EXPECT_EQ(map.pixelWidth, 0.0f);
    EXPECT_EQ(map.widthMm, 12.0f);
    EXPECT_EQ(colorAt(map, 0.5f, 0.5f), AColor(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST(TextureColorLookup, CopiesTheSlotImage) {
    auto slot = std::make_unique<TextureSlot>();
    fillSlot(*slot, 2, 2, 3, 10.0f, 10.0f, [](int, int, int) { return 0.75f; });
    TextureColor map(*slot);
    // The slot is destroyed before the lookup, so the colour must come from pixels the map holds
    // itself.
    slot.reset();
    EXPECT_EQ(colorAt(map, 0.5f, 0.5f), AColor(0.75f, 0.75f, 0.75f, 1.0f));
    EXPECT_EQ(map.pixelWidth, 2.0f);
    EXPECT_EQ(map.pixelHeight, 2.0f);
}

} // namespace
