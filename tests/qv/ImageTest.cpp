/*
 * Tests Image, Texture and ImageView through their observable results: extents, data pointers and
 * values. countingImage gives every stored value a distinct number, so a lost, moved or reset
 * value shows up in valuesOf comparisons. Resize keeps data for identical extents and otherwise
 * zero-fills. Any zero extent empties the image, and resize refuses sizes past inclusive limits
 * while leaving the image unchanged. Copies get separate storage, and moves hand storage over and
 * empty the source. Byte images convert to float by cast type, and a view refuses access after its
 * image is resized.
 */
#include <qv/Image.h>
#include <qv/ImageView.h>
#include <qv/Texture.h>

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qv::Image;
using qv::ImageSize;

// Values 1, 2, 3, ... in storage order, so any misplaced or lost value shows.
Image<float> countingImage(const ImageSize& size) {
    Image<float> image;
    image.resize(size);
    // Values start at 1, not 0, so a zero-filled region can never pass for counted data.
    for (std::uint64_t i = 0; i < image.valueCount(); ++i) image.data()[i] = static_cast<float>(i + 1);
    return image;
}

std::vector<float> valuesOf(const Image<float>& image) {
    return std::vector<float>(image.data(), image.data() + image.valueCount());
}

void expectExtents(const Image<float>& image, const ImageSize& expected) {
    EXPECT_EQ(image.width(), expected.width);
    EXPECT_EQ(image.height(), expected.height);
    EXPECT_EQ(image.depth(), expected.depth);
    EXPECT_EQ(image.channels(), expected.channels);
}

template <typename Fn>
void expectRuntimeError(Fn&& fn, const std::string& message) {
    try {
        fn();
        ADD_FAILURE() << "expected std::runtime_error \"" << message << "\"";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

template <typename Fn>
void expectInvalidArgument(Fn&& fn, const std::string& message) {
    try {
        fn();
        ADD_FAILURE() << "expected std::invalid_argument \"" << message << "\"";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

TEST(ImageResize, NewImageIsEmptyWithZeroExtents) {
    const Image<float> image;
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(image.data(), nullptr);
    expectExtents(image, {0, 0, 0, 0});
}

// Resizing to the current extents keeps the same buffer and its values.
TEST(ImageResize, SameExtentsKeepDataAndValues) {
    Image<float> image = countingImage({4, 2, 1, 3});
    const float* before = image.data();
    image.resize({4, 2, 1, 3});
    EXPECT_EQ(image.data(), before);
    EXPECT_EQ(valuesOf(image), valuesOf(countingImage({4, 2, 1, 3})));
}

// Both shapes hold 24 values, but the new extents must still zero-fill rather than reinterpret the
// old values.
TEST(ImageResize, OtherExtentsZeroFillEvenWithTheSameValueCount) {
    Image<float> image = countingImage({4, 2, 1, 3});
    image.resize({2, 4, 1, 3});
    expectExtents(image, {2, 4, 1, 3});
    EXPECT_EQ(valuesOf(image), std::vector<float>(24, 0.0f));
}

// Zeroing one extent resets all four to 0, not just the one that was zero.
TEST(ImageResize, AnyZeroExtentEmptiesTheImageWithAllExtentsZero) {
    const ImageSize zeroSizes[] = {{5, 0, 1, 3}, {0, 5, 1, 3}, {5, 1, 0, 3}, {5, 1, 1, 0}};
    for (const ImageSize& size : zeroSizes) {
        Image<float> image = countingImage({2, 2, 1, 1});
        image.resize(size);
        EXPECT_TRUE(image.empty());
        expectExtents(image, {0, 0, 0, 0});
    }
}

// The width, height and depth limits are 65536 and the channel limit is 1024, all inclusive. The
// first case allocates 2^26 floats (256 MiB). The last case shows that a zero height does not skip
// the width check.
TEST(ImageResize, LimitsAreInclusiveAndRefusalLeavesTheImageAsItWas) {
    struct Case {
        ImageSize size;
        bool accepted;
        const char* reason;
    };
    const Case cases[] = {
        {{65536, 1, 1, 1024}, true, "every limit reached exactly"},
        {{1, 65536, 1, 1}, true, "height at its limit"},
        {{1, 1, 65536, 1}, true, "depth at its limit"},
        {{65537, 1, 1, 1}, false, "width one past the limit"},
        {{1, 65537, 1, 1}, false, "height one past the limit"},
        {{1, 1, 65537, 1}, false, "depth one past the limit"},
        {{1, 1, 1, 1025}, false, "channels one past the limit"},
        {{65537, 0, 1, 1}, false, "the limit is checked before a zero extent empties the image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Image<float> image = countingImage({3, 2, 1, 2});
        if (c.accepted) {
            EXPECT_NO_THROW(image.resize(c.size));
            expectExtents(image, c.size);
        } else {
            // A refusal throws before anything changes, so the old extents and counted values
            // remain.
            expectRuntimeError([&] { image.resize(c.size); }, "Invalid size parameters");
            expectExtents(image, {3, 2, 1, 2});
            EXPECT_EQ(valuesOf(image), valuesOf(countingImage({3, 2, 1, 2})));
        }
    }
}

TEST(ImageResize, FailedAllocationLeavesTheImageAsItWas) {
    // 2^48 floats: within the extent limits, far beyond any memory.
    Image<float> image = countingImage({3, 2, 1, 2});
    // Under AddressSanitizer this depends on the options in SanitizerOptions.cpp, so the failure
    // arrives as std::bad_alloc.
    EXPECT_THROW(image.resize({65536, 65536, 65536, 1}), std::bad_alloc);
    expectExtents(image, {3, 2, 1, 2});
    EXPECT_EQ(valuesOf(image), valuesOf(countingImage({3, 2, 1, 2})));
}

// The copy must own separate storage: writing to it leaves the original's first value at 1.
TEST(ImageCopy, CopyConstructionDuplicatesExtentsAndValuesIntoNewStorage) {
    const Image<float> original = countingImage({3, 2, 2, 2});
    Image<float> copy(original);
    expectExtents(copy, original.size());
    EXPECT_NE(copy.data(), original.data());
    EXPECT_EQ(valuesOf(copy), valuesOf(original));
    copy.data()[0] = -1.0f;
    EXPECT_EQ(original.data()[0], 1.0f);

    const Image<float> empty;
    const Image<float> emptyCopy(empty);
    EXPECT_TRUE(emptyCopy.empty());
}

// The target starts with a different shape and value count, so assignment has to replace its
// extents as well as its values.
TEST(ImageCopy, CopyAssignmentReplacesValuesAndSurvivesSelfAssignment) {
    const Image<float> source = countingImage({2, 2, 1, 1});
    Image<float> target = countingImage({5, 1, 1, 3});
    target = source;
    expectExtents(target, source.size());
    EXPECT_EQ(valuesOf(target), valuesOf(source));

    const Image<float>& alias = target;
    target = alias;
    EXPECT_EQ(valuesOf(target), valuesOf(source));

    // Assigning a temporary copy of an empty image has to empty the target and zero its extents.
    target = Image<float>(Image<float>());
    EXPECT_TRUE(target.empty());
    expectExtents(target, {0, 0, 0, 0});
}

// The moved-to image keeps the exact buffer pointer, and the source is left empty with all extents
// zero.
TEST(ImageCopy, MoveHandsOverStorageAndEmptiesTheSource) {
    Image<float> source = countingImage({2, 3, 1, 2});
    const float* storage = source.data();
    Image<float> moved(std::move(source));
    EXPECT_EQ(moved.data(), storage);
    expectExtents(moved, {2, 3, 1, 2});
    EXPECT_TRUE(source.empty()); // NOLINT(bugprone-use-after-move): the moved-from state is part of the contract
    expectExtents(source, {0, 0, 0, 0});

    Image<float> target = countingImage({1, 1, 1, 1});
    target = std::move(moved);
    EXPECT_EQ(target.data(), storage);
    EXPECT_TRUE(moved.empty()); // NOLINT(bugprone-use-after-move)
}

TEST(ImageCopy, DeletingThroughTheBaseReleasesTheData) {
    // Under the leak checker a missing virtual destructor would show here.
    std::unique_ptr<qv::ImageBase> image = std::make_unique<MARVESK::utils::Texture<float>>(ImageSize{8, 8, 1, 3});
    EXPECT_FALSE(image->empty());
    image.reset();
}

// Construction from a size gives zeros. Construction from an Image copies into new storage.
TEST(Texture, SizeConstructionIsZeroFilledAndImageConstructionCopies) {
    const MARVESK::utils::Texture<float> sized(ImageSize{2, 2, 1, 3});
    expectExtents(sized, {2, 2, 1, 3});
    EXPECT_EQ(valuesOf(sized), std::vector<float>(12, 0.0f));

    const Image<float> image = countingImage({2, 1, 1, 2});
    const MARVESK::utils::Texture<float> copy(image);
    EXPECT_NE(copy.data(), image.data());
    EXPECT_EQ(valuesOf(copy), valuesOf(image));
}

// For float data the cast type is ignored, even 7, which byte images reject. Each call still
// returns fresh storage. elementSize is sizeof(float).
TEST(ImageToFloat, FloatImagesCopyWhateverTheCastType) {
    const MARVESK::utils::Texture<float> texture(countingImage({2, 2, 1, 1}));
    for (const int castType : {0, 1, 7}) {
        const Image<float> converted = texture.toFloatImage(castType);
        EXPECT_EQ(valuesOf(converted), valuesOf(texture));
        EXPECT_NE(converted.data(), texture.data());
    }
    EXPECT_EQ(texture.elementSize(), 4u);
}

// Cast type 0 keeps raw byte values and cast type 1 divides by 255. The expected 51/255 is
// computed in double and then narrowed, as a float conversion of the quotient would be.
TEST(ImageToFloat, BytesConvertByCastType) {
    MARVESK::utils::Texture<unsigned char> bytes(ImageSize{3, 1, 1, 1});
    bytes.data()[0] = 0;
    bytes.data()[1] = 51;
    bytes.data()[2] = 255;
    EXPECT_EQ(bytes.elementSize(), 1u);

    struct Case {
        int castType;
        std::vector<float> expected;
        const char* reason;
    };
    const Case cases[] = {
        {0, {0.0f, 51.0f, 255.0f}, "cast type 0 keeps the byte value"},
        {1, {0.0f, static_cast<float>(51.0 / 255.0), 1.0f}, "cast type 1 maps 0..255 onto 0..1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const Image<float> converted = bytes.toFloatImage(c.castType);
        expectExtents(converted, {3, 1, 1, 1});
        EXPECT_EQ(valuesOf(converted), c.expected);
    }
    // Cast types other than 0 and 1 throw invalid_argument with this exact message.
    for (const int bad : {2, -1}) {
        SCOPED_TRACE(bad);
        expectInvalidArgument([&] { (void)bytes.toFloatImage(bad); }, "invalid value cast type");
    }
}

// The view reads the float image as doubles in storage order, so the values run 1 to 12. Its
// element size is that of the viewed float.
TEST(ImageView, ReadsTheViewedValuesWidened) {
    const Image<float> image = countingImage({2, 2, 1, 3});
    const qv::ImageView<double, float> view(image);
    std::vector<double> read(view.begin(), view.end());
    ASSERT_EQ(read.size(), 12u);
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], static_cast<double>(i + 1));
    EXPECT_EQ(valuesOf(view.toFloatImage(0)), valuesOf(image));
    EXPECT_EQ(view.elementSize(), 4u);
    EXPECT_FALSE(view.empty());
}

// The view applies its read conversion to every value, halving 1 and 2. An unknown cast type is
// still rejected.
TEST(ImageView, UsesItsReadConversion) {
    const Image<float> image = countingImage({2, 1, 1, 1});
    const qv::ImageView<double, float> halved(image, [](float v) { return v * 0.5; });
    EXPECT_EQ(valuesOf(halved.toFloatImage(1)), (std::vector<float>{0.5f, 1.0f}));
    expectInvalidArgument([&] { (void)halved.toFloatImage(2); }, "invalid value cast type");
}

// The view remembers its image's extents when it is made. After a resize, even one that empties
// the image, every access throws.
TEST(ImageView, RefusesAnImageResizedAfterTheViewWasMade) {
    struct Case {
        ImageSize newSize;
        const char* reason;
    };
    const Case cases[] = {
        {{3, 2, 1, 1}, "other extents"},
        {{0, 0, 0, 0}, "image emptied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Image<float> image = countingImage({2, 2, 1, 1});
        const qv::ImageView<double, float> view(image);
        image.resize(c.newSize);
        const std::string message = "Image of current view must not be resized.";
        expectRuntimeError([&] { (void)view.begin(); }, message);
        expectRuntimeError([&] { (void)view.end(); }, message);
        expectRuntimeError([&] { (void)view.toFloatImage(0); }, message);
    }
}

// A view made of an already-empty image is valid, because its extents never changed. It iterates
// nothing and converts to an empty image.
TEST(ImageView, OfAnEmptyImageIsEmpty) {
    const Image<float> image;
    const qv::ImageView<double, float> view(image);
    EXPECT_TRUE(view.empty());
    EXPECT_TRUE(view.begin() == view.end());
    EXPECT_TRUE(view.toFloatImage(0).empty());
}

} // namespace
